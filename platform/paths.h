// Program folder and the mapping of the engine's Windows-style paths (Shift-JIS,
// backslashes, any letter case) onto the Linux file system.
#pragma once
#include <string>

// Records the program file as invoked (argv[0]); symlinks are not resolved, so a
// game folder may hold a link to the program.
void SetProgramPath(const char* argv0);
// Absolute folder of the program file, without a trailing slash.
const std::string& ProgramFolder();
// Absolute path of the program file (as invoked, made absolute).
const std::string& ProgramFile();
// File name of the program without folder and extension ("kaleno").
std::string ProgramBaseName();

// Turns an engine path (Shift-JIS, '\' or '/' separators) into a Linux path in
// UTF-8. Each existing component is matched case-insensitively, as Windows does;
// the first component that matches nothing is kept as written (for creating).
// Relative paths stay relative to the current folder.
std::string ResolvePath(const char* enginePath);

// True when a (resolved) path lies inside the program folder, both sides taken
// with their links followed. Writes and deletes of the engine are refused
// outside it.
bool PathInsideProgramFolder(const std::string& linuxPath);

// The Linux path of a file directly in the program folder, its name (UTF-8)
// matched in any letter case; as written when no file matches.
std::string ProgramFolderFile(const char* name);

// Makes the program folder the current folder; false on failure.
bool ChangeToProgramFolder();
