// Code page 932 conversions at the boundary (Qt, FreeType, file names).
#pragma once
#include <string>
#include <string_view>

// Undecodable bytes become U+FFFD; never fails.
std::string SjisToUtf8(std::string_view sjis);
// Characters without a CP932 form become '?'.
std::string Utf8ToSjis(std::string_view utf8);
// A UTF-8 literal as Shift-JIS, converted once and kept for the program's life.
const char* SJ(const char* utf8Literal);
// The text has a CP932 form for every character (a '?' of its own is fine).
bool FitsCp932(std::string_view utf8);
// The first whole CP932 characters of `sjis` that fit in `maxBytes`.
std::string CutSjis(std::string_view sjis, size_t maxBytes);
