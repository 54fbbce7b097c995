// The data key and the scrambler that hides archive indexes, picture heads and
// marked ('X') scripts.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace scramble_detail {
constexpr int HexDigit(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}
constexpr bool ValidKeyText(const char* hex) {
  for (int i = 0; i < 14; ++i)
    if (HexDigit(hex[i]) < 0) return false;
  return hex[14] == 0;
}
constexpr std::array<uint8_t, 7> ParseKey(const char* hex) {
  std::array<uint8_t, 7> key{};
  for (int i = 0; i < 7; ++i) key[i] = static_cast<uint8_t>(HexDigit(hex[2 * i]) * 16 + HexDigit(hex[2 * i + 1]));
  return key;
}
}  // namespace scramble_detail

// The installation's key, set when the program is built (KALENO_SCRAMBLE_KEY); it
// must match the data files.
static_assert(scramble_detail::ValidKeyText(KALENO_SCRAMBLE_KEY_HEX), "KALENO_SCRAMBLE_KEY must be 14 hex digits");
inline constexpr std::array<uint8_t, 7> ScrambleKey = scramble_detail::ParseKey(KALENO_SCRAMBLE_KEY_HEX);

// Scrambles or descrambles (the same operation) a run of bytes whose first byte
// takes key byte 0: byte i with key byte i mod 7.
void Scramble(void* data, size_t size);

// A script whose first byte is 'X' has the rest scrambled: descrambles it and
// marks it 'N'. Any other script is left as it is.
void DescrambleScript(uint8_t* data, size_t size);

// The first 32 bytes of a picture entry of the picture archive are scrambled.
constexpr size_t kPictureHeadSize = 32;
