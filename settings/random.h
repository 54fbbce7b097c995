// The engine's one pseudo-random generator: values 0..2^31-1.
#pragma once
#include <cstdint>

void SeedEngineRandom(uint32_t seed);
int32_t EngineRandom();
