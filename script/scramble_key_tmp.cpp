// The data key, from the build setting KALENO_SCRAMBLE_KEY (14 hex digits).
// Temporary home: the archive code will own this definition.
#include <cstddef>

namespace {
constexpr int HexDigit(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}
constexpr unsigned char KeyByte(const char* hex, size_t i) {
  return static_cast<unsigned char>(HexDigit(hex[2 * i]) * 16 + HexDigit(hex[2 * i + 1]));
}
constexpr bool ValidKey(const char* hex) {
  for (size_t i = 0; i < 14; ++i)
    if (HexDigit(hex[i]) < 0) return false;
  return hex[14] == 0;
}
static_assert(ValidKey(KALENO_SCRAMBLE_KEY_HEX), "KALENO_SCRAMBLE_KEY must be 14 hex digits");
}  // namespace

extern const unsigned char ScrambleKey[7];
const unsigned char ScrambleKey[7] = {
    KeyByte(KALENO_SCRAMBLE_KEY_HEX, 0), KeyByte(KALENO_SCRAMBLE_KEY_HEX, 1), KeyByte(KALENO_SCRAMBLE_KEY_HEX, 2),
    KeyByte(KALENO_SCRAMBLE_KEY_HEX, 3), KeyByte(KALENO_SCRAMBLE_KEY_HEX, 4), KeyByte(KALENO_SCRAMBLE_KEY_HEX, 5),
    KeyByte(KALENO_SCRAMBLE_KEY_HEX, 6)};
