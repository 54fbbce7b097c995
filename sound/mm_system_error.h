// The error box of the WAVE reader and the converter.
#pragma once
#include <cstdint>
#include <string>

// The box text for a reporting site and a result code (Shift-JIS).
std::string FormatMmSystemError(int site, uint32_t code);
// Shows "MMSystem Error" with that text, no owner, OK; every time it is called.
void ShowMmSystemError(int site, uint32_t code);
