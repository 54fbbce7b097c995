// Parts of the program that only some games use (the movie decoder, the MIDI
// synthesiser) live in modules beside the program file, opened on first use, so
// a game that never plays a movie never maps their libraries.
#pragma once
#include <cstdint>
#include <string>

// The folder the modules are looked for in: that of the real program file, links
// followed. A game folder that holds a link to the program cannot plant a
// module, and neither can the current folder or the library search path.
const std::string& ModuleFolder();
// Tests, whose program is not the game's, name the folder themselves.
void SetModuleFolder(const std::string& folder);

// Opens the module file `fileName` in ModuleFolder() once and for the rest of
// the run, and returns the table its entry function `entry` (no arguments)
// returns; a table starts with the uint32_t layout number `abi`. Null, with the
// reason in `error`, when the file is missing, cannot be loaded, has no such
// entry or a table of another layout; the same reason again on later calls.
const void* ModuleEntry(const char* fileName, const char* entry, uint32_t abi, std::string* error);
