// Name comparisons of archives and registries fold the ASCII letters only, byte
// by byte, second bytes of two-byte characters included.
#pragma once

constexpr char FoldAsciiLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// True when the two NUL-terminated texts are equal with a-z and A-Z taken as equal.
constexpr bool EqualIgnoringAsciiCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (FoldAsciiLetter(*a) != FoldAsciiLetter(*b)) return false;
    if (*a == 0) return true;
  }
}
