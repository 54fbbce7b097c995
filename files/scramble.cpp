/*
 * XORs data with a repeating key, so a second pass restores it.
 */
#include "files/scramble.h"

void Scramble(void* data, size_t size) {
  auto* p = static_cast<uint8_t*>(data);
  size_t k = 0;
  for (size_t i = 0; i < size; ++i) {
    p[i] ^= ScrambleKey[k];
    if (++k == ScrambleKey.size()) k = 0;
  }
}

void DescrambleScript(uint8_t* data, size_t size) {
  if (size == 0 || data[0] != 'X') return;
  // Key byte 0 falls on data[1].
  Scramble(data + 1, size - 1);
  data[0] = 'N';
}
