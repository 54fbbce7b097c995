/*
 * Keeps one 64-bit state that each draw advances and seeding replaces.
 */
#include "settings/random.h"

namespace {
uint64_t g_state = 0x853C49E6748FEA9Bull;
}

void SeedEngineRandom(uint32_t seed) { g_state = 0x9E3779B97F4A7C15ull ^ seed; }

int32_t EngineRandom() {
  // splitmix64: well spread even for neighbouring seeds.
  uint64_t z = (g_state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // Keeps the top 31 bits, so the result is never negative.
  return static_cast<int32_t>(z >> 33);
}
