// Parts of the program that only some games use (the movie decoder, the MIDI
// synthesiser) live in modules, opened on first use, so a game that never plays
// a movie never maps their libraries.
#pragma once
#include <cstdint>
#include <string>

// The folder the modules are looked for in: the one the program was built for
// (the build folder, or the installation's), which its entry names. Opening a
// module runs its code: neither a game folder (which may hold a copy of the
// program), the current folder nor the library search path can plant one.
const std::string& ModuleFolder();
// An absolute path; nothing is opened before it is set. Tests name their own.
void SetModuleFolder(const std::string& folder);

// Opens the module file `fileName` in ModuleFolder() once and for the rest of
// the run, and returns the table its entry function `entry` (no arguments)
// returns; a table starts with the uint32_t layout number `abi`. Null, with the
// reason in `error`, when the file is missing, cannot be loaded, has no such
// entry or a table of another layout; the same reason again on later calls.
const void* ModuleEntry(const char* fileName, const char* entry, uint32_t abi, std::string* error);
