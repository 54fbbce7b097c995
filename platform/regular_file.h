// Opening the files a game folder hands the program: only a regular file is
// read, and no open waits (a named pipe or a device in place of a picture would
// otherwise hold the program in open() for good).
#pragma once
#include <cstddef>
#include <string>

// A descriptor (close-on-exec, blocking reads) of a regular file, or -1 with
// errno set: ENOENT when nothing is there, EISDIR for a folder, EINVAL for
// anything else that is not a regular file. `flags` are open(2) access flags.
int OpenRegularFile(const char* linuxPath, int flags);
// Reads a regular file whole, at most `limit` bytes (a longer file gives
// `limit` + 1 bytes, so the caller can tell). False with errno as above, or the
// read's error.
bool ReadRegularFile(const std::string& linuxPath, std::string* bytes, size_t limit = static_cast<size_t>(-1) / 2);
