// BMP reading: the headers, checked against the file, and a decoder of every
// variant the texture loader reads into 32-bit B,G,R,A pages.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t BI_ALPHABITFIELDS = 6;

struct BmpFormat {
  int32_t width = 0;
  int32_t height = 0;  // always positive; see topDown
  bool topDown = false;
  uint16_t bitCount = 0;
  uint32_t compression = BI_RGB;
  uint32_t pixelOffset = 0;
  uint32_t pixelBytes = 0;  // bytes from pixelOffset that belong to the pixels
  uint32_t paletteOffset = 0;
  uint32_t paletteCount = 0;
  uint32_t paletteEntrySize = 4;   // 3 in the old 12-byte header
  uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha (0: opaque)
};

enum class BmpCheck { Ok, Unsupported, Broken };

// Reads and checks the headers of a whole BMP file image: sizes, palette and
// masks must lie inside the file and uncompressed rows must all be there.
BmpCheck ReadBmpFormat(const uint8_t* file, size_t size, BmpFormat* format);

// The formats the GDI loader takes: 24-bit, and 8-bit plain or RLE8.
bool IsGdiBmpFormat(const BmpFormat& format);

// Decodes the pixels into top-down rows of `pitchBytes` (alpha 255 unless the
// format has an alpha mask; pixels that RLE skips are opaque black). With no
// destination it only checks: false when RLE data would leave the picture.
bool DecodeBmpPixels(const uint8_t* file, const BmpFormat& format, uint32_t* pixels, int pitchBytes);
