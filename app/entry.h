#pragma once
// The program entry shared by both programs; `gdiBuild` is the second build's
// standing "GDIMode".
int KalenoMain(int argc, char** argv, bool gdiBuild);
