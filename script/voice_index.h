// The voice index: every voiced message of a script gets a read-id, its number
// in the order of the voice commands, tied to the byte offset of its command.
#pragma once
#include <cstdint>
#include <vector>

// The read-ids a script can hold; later voice commands get none.
constexpr int32_t VOICE_ID_LIMIT = 4096;

// Offsets of the voiced messages in `data` (size bytes, NUL bytes following),
// element i for read-id i; at most VOICE_ID_LIMIT of them.
std::vector<int32_t> BuildVoiceIndex(const uint8_t* data, int32_t size);
