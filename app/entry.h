#pragma once
// The program entry shared by both programs; `gdiBuild` is the second build's
// standing "GDIMode", `moduleFolder` the folder the build put the movie and
// MIDI modules in (platform/module.h).
int KalenoMain(int argc, char** argv, bool gdiBuild, const char* moduleFolder);
