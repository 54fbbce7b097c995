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
// Reads a regular file whole. `limit` is the most a file of its kind can hold:
// a longer one is not read (it would take the memory of the machine) and gives
// false with errno EFBIG. Otherwise false with errno as above, or the read's
// error.
bool ReadRegularFile(const std::string& linuxPath, std::string* bytes, size_t limit);
