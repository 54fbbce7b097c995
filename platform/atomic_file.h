// Whole-file replacement for the files the program keeps for the player (save
// slots, the flag file, the read registry, the settings file): written to a
// temporary file "NAME.tmpPID" in the same folder, flushed, synced and renamed
// into place, so a failed write leaves the old file whole.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// `enginePath` is an engine path (Shift-JIS, backslashes). Refuses paths outside
// the program folder. Returns false on any failure; the old file is then intact.
bool ReplaceFileAtomically(const char* enginePath, const void* data, size_t size);
// Same for an already resolved Linux path.
bool ReplaceLinuxFileAtomically(const std::string& linuxPath, const void* data, size_t size);

// Removes the temporary files "NAME.tmpPID" that a write killed before its
// rename left in `folder`, for the NAMEs `ours` accepts and only where process
// PID no longer runs. Returns how many were removed.
int RemoveStaleTemporaryFiles(const std::string& folder, const std::function<bool(std::string_view name)>& ours);
