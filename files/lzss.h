// LZSS with a 4096-byte ring, match lengths 3 to 18 and 12-bit ring positions:
// the packing of packed picture files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Unpacks one stream into `out`, which holds `outSize` bytes, and returns the
// number of bytes written. The stream has no end mark: decoding stops when the
// input runs out (an item cut short is dropped) or when `out` is full, so a
// malformed stream never writes past the unpacked size.
size_t DecodeLzss(uint8_t* out, size_t outSize, const uint8_t* in, size_t inSize);

// Packs bytes into a stream DecodeLzss reads back (greedy, for tools and tests).
std::vector<uint8_t> EncodeLzss(const uint8_t* in, size_t size);

// Packed file: a 4-byte little-endian unpacked size, then the stream.
constexpr size_t kPackedHeaderSize = 4;
// A stream can give at most 18 bytes per 2 input bytes plus one flag byte per
// 8 items; anything promising more than this is not a packed file.
constexpr uint64_t MaxLzssOutput(uint64_t streamSize) { return streamSize * 9; }
