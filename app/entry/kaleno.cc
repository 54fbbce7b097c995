/*
 * Runs the shared entry with `gdiBuild` off.
 */
#include "app/entry.h"

// Exits with 1 when the instance mutex cannot be acquired.
int main(int argc, char** argv) { return KalenoMain(argc, argv, false, KALENO_MODULE_FOLDER); }
