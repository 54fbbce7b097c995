#include "app/entry.h"

// The GDI build: drawing in software unless nothing else is possible.
int main(int argc, char** argv) { return KalenoMain(argc, argv, true, KALENO_MODULE_FOLDER); }
