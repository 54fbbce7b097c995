// The shared error box of the picture loaders, the display and the save files.
#pragma once
#include <string>

// Text "%s (%d)\n%s %s": the tag's last backslash component, the place number,
// the message and the detail (Shift-JIS). Caption "System Error", OK only.
int ShowSystemError(const char* module, int place, const char* message, const char* detail);
// The composed text, for callers and tests.
std::string FormatSystemError(const char* module, int place, const char* message, const char* detail);
