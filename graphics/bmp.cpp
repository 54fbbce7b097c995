/*
 * Turns a BMP file held in memory into top-down 32-bit pixels in two steps. ReadBmpFormat checks
 * the headers against the file size and fills a BmpFormat; DecodeBmpPixels then reads rows at the
 * offsets stored there. Uncompressed rows and palettes get no further bounds check, so the decoder
 * needs the same bytes and a format that came back as Ok. RLE data can only be checked while it is
 * unpacked, so DecodeRle tests each step against the picture and the end of the data. No state
 * outlives a call.
 */
#include "graphics/bmp.h"

#include <algorithm>
#include <bit>

#include "graphics/pixels.h"

namespace {

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

constexpr uint32_t FILE_HEADER_SIZE = 14;
constexpr uint32_t OPAQUE_BLACK = 0xFF000000u;

// Shifts the trailing zeros away; a solid run of ones then shares no bit with itself plus one.
// 0x07E0 becomes 0x3F, and 0x3F & 0x40 is 0; 0x0500 becomes 5, and 5 & 6 is 4, so it has a gap.
// Zero leaves first, because its 32 trailing zeros would make an undefined shift.
bool MaskIsContiguous(uint32_t m) {
  if (m == 0) return true;
  uint32_t v = m >> std::countr_zero(m);
  return (v & (v + 1)) == 0;
}

void SetMasks(BmpFormat* f, uint32_t r, uint32_t g, uint32_t b) {
  f->masks[0] = r;
  f->masks[1] = g;
  f->masks[2] = b;
  f->masks[3] = 0;
}

// Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so 16
// bytes. The 64-bit product keeps large widths from overflowing.
uint64_t RowStride(const BmpFormat& f) { return (uint64_t(f.width) * f.bitCount + 31) / 32 * 4; }

uint32_t* Row(uint32_t* pixels, int pitchBytes, int y) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + int64_t(y) * pitchBytes);
}

// Palette as ready pixels; entries the file does not hold are black.
void BuildPalette(const uint8_t* file, const BmpFormat& f, uint32_t out[256]) {
  // Filled first, so a pixel index beyond the stored entries still finds a defined colour.
  std::fill_n(out, 256, OPAQUE_BLACK);
  for (uint32_t i = 0; i < f.paletteCount && i < 256; ++i) {
    const uint8_t* e = file + f.paletteOffset + i * f.paletteEntrySize;
    out[i] = OPAQUE_BLACK | uint32_t{e[2]} << 16 | uint32_t{e[1]} << 8 | e[0];
  }
}

// One channel of a bitfield pixel scaled to 0..255.
struct Field {
  uint32_t mask = 0, shift = 0, max = 0;
  explicit Field(uint32_t m) : mask(m) {
    if (m) {
      shift = std::countr_zero(m);
      max = m >> shift;
    }
  }
  uint32_t Get(uint32_t px, uint32_t absent) const {
    // Also keeps a zero mask, whose max is 0, away from the division below.
    if (!mask) return absent;
    uint64_t v = (px & mask) >> shift;
    // Rounds to nearest: 16 in a 5-bit field gives (16 * 255 + 15) / 31 = 132, and the full 31
    // gives 255. A wide mask would overflow this product in 32 bits, hence the 64-bit v.
    return static_cast<uint32_t>((v * 255 + max / 2) / max);
  }
};

// Without pixels the same walk runs and only the writes drop out, so a check and a real decode
// reach the same verdict.
bool DecodeRle(const uint8_t* file, const BmpFormat& f, uint32_t* pixels, int pitchBytes) {
  uint32_t palette[256];
  BuildPalette(file, f, palette);
  const bool rle8 = f.compression == BI_RLE8;
  const int w = f.width, h = f.height;
  if (pixels)
    for (int y = 0; y < h; ++y) std::fill_n(Row(pixels, pitchBytes, y), w, OPAQUE_BLACK);
  auto put = [&](int x, int y, uint8_t index) {
    if (pixels) Row(pixels, pitchBytes, h - 1 - y)[x] = palette[index];
  };
  const uint8_t* p = file + f.pixelOffset;
  const uint8_t* end = p + f.pixelBytes;
  int x = 0, y = 0;  // y counts file rows from the bottom
  while (end - p >= 2) {
    // Data comes in byte pairs, and a nonzero first byte is a run length. In RLE4 the two nibbles
    // alternate: 05 12 gives the indices 1, 2, 1, 2, 1.
    int n = p[0], c = p[1];
    p += 2;
    if (n) {  // a run of n pixels
      // Runs do not wrap: a full row leaves x at w until an end of line resets it.
      if (y >= h || x + n > w) return false;
      for (int i = 0; i < n; ++i) put(x + i, y, rle8 ? c : (i & 1 ? c & 15 : c >> 4));
      x += n;
    } else if (c == 0) {  // end of line
      x = 0;
      ++y;
    } else if (c == 1) {  // end of picture
      return true;
    } else if (c == 2) {  // move right and up
      if (end - p < 2) return false;
      x += p[0];
      y += p[1];
      p += 2;
      // Resting exactly on the right or top edge is allowed, since the next run or literal checks
      // its own position.
      if (x > w || y > h) return false;
    } else {  // c literal pixels, padded to a 16-bit boundary
      // Five RLE4 literals take 3 bytes and are stored as 4. The min below lets the last padding
      // byte be absent at the end of the data.
      int bytes = rle8 ? c : (c + 1) / 2;
      if (y >= h || x + c > w || end - p < bytes) return false;
      for (int i = 0; i < c; ++i) put(x + i, y, rle8 ? p[i] : (i & 1 ? p[i / 2] & 15 : p[i / 2] >> 4));
      x += c;
      p += std::min<ptrdiff_t>((bytes + 1) & ~1, end - p);
    }
  }
  return true;  // data ended without the end mark: what was decoded stays
}

}  // namespace

// Fills a local format and copies it to out only on Ok, so the caller's format stays untouched on
// failure.
BmpCheck ReadBmpFormat(const uint8_t* file, size_t size, BmpFormat* out) {
  BmpFormat f;
  if (size < FILE_HEADER_SIZE + 4 || file[0] != 'B' || file[1] != 'M') return BmpCheck::Broken;
  f.pixelOffset = Le32(file + 10);
  const uint32_t infoSize = Le32(file + 14);
  uint32_t clrUsed = 0, sizeImage = 0, maskBytes = 0;
  int64_t height;
  if (infoSize == 12) {  // the old header: 16-bit sizes, 3-byte palette entries
    if (size < FILE_HEADER_SIZE + 12) return BmpCheck::Broken;
    f.width = Le16(file + 18);
    height = Le16(file + 20);
    f.bitCount = Le16(file + 24);
    f.paletteEntrySize = 3;
  } else if (infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 108 || infoSize == 124) {
    if (size < FILE_HEADER_SIZE + infoSize) return BmpCheck::Broken;
    f.width = static_cast<int32_t>(Le32(file + 18));
    height = static_cast<int32_t>(Le32(file + 22));
    f.bitCount = Le16(file + 28);
    f.compression = Le32(file + 30);
    sizeImage = Le32(file + 34);
    clrUsed = Le32(file + 46);
    // With the 40-byte header the masks follow it at offset 54, the same place where the longer
    // headers keep theirs, so one read serves both.
    if (infoSize == 40 && f.compression == BI_BITFIELDS) maskBytes = 12;
    if (infoSize == 40 && f.compression == BI_ALPHABITFIELDS) maskBytes = 16;
    if (size < FILE_HEADER_SIZE + infoSize + maskBytes) return BmpCheck::Broken;
    if (infoSize >= 52 || maskBytes) {
      for (int i = 0; i < 3; ++i) f.masks[i] = Le32(file + 54 + 4 * i);
      if (infoSize >= 56 || maskBytes == 16) f.masks[3] = Le32(file + 66);
    }
  } else {
    return BmpCheck::Unsupported;
  }

  const uint16_t bits = f.bitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return BmpCheck::Unsupported;
  switch (f.compression) {
    case BI_RGB:
      // The masks of a header that has them mean nothing here.
      if (bits == 16) SetMasks(&f, 0x7C00, 0x03E0, 0x001F);
      // SetMasks clears the alpha mask too, so the fourth byte is ignored and the pixels come out
      // opaque.
      if (bits == 32) SetMasks(&f, 0xFF0000, 0x00FF00, 0x0000FF);
      break;
    case BI_RLE8:
      if (bits != 8) return BmpCheck::Unsupported;
      break;
    case BI_RLE4:
      if (bits != 4) return BmpCheck::Unsupported;
      break;
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS:
      if (bits != 16 && bits != 32) return BmpCheck::Unsupported;
      for (uint32_t m : f.masks)
        if (!MaskIsContiguous(m) || (bits == 16 && m > 0xFFFF)) return BmpCheck::Broken;
      break;
    default:
      return BmpCheck::Unsupported;
  }

  // -2^31 is refused because its positive counterpart does not fit the 32-bit height.
  if (f.width <= 0 || height == 0 || height < -INT32_MAX) return BmpCheck::Broken;
  f.topDown = height < 0;
  f.height = static_cast<int32_t>(height < 0 ? -height : height);
  const bool rle = f.compression == BI_RLE8 || f.compression == BI_RLE4;
  if (rle && f.topDown) return BmpCheck::Broken;  // compressed rows always run bottom-up

  if (bits <= 8) {
    uint32_t most = 1u << bits;
    if (clrUsed > most) return BmpCheck::Broken;
    f.paletteOffset = FILE_HEADER_SIZE + infoSize + maskBytes;
    // Keeps the unsigned subtraction below from wrapping around.
    if (f.pixelOffset < f.paletteOffset) return BmpCheck::Broken;
    // A file may store fewer entries than it names; the missing ones are black.
    uint32_t stored = (f.pixelOffset - f.paletteOffset) / f.paletteEntrySize;
    // With a 40-byte header the palette starts at 54; pixels at 454 leave room for 100 four-byte
    // entries, so an 8-bit file that names 256 gets 100.
    f.paletteCount = std::min(clrUsed ? clrUsed : most, stored);
  }

  if (f.pixelOffset > size) return BmpCheck::Broken;
  f.pixelBytes = static_cast<uint32_t>(size - f.pixelOffset);
  if (rle) {
    if (sizeImage > f.pixelBytes) return BmpCheck::Broken;
    // A size of 0 in the header leaves the RLE data running to the end of the file.
    if (sizeImage) f.pixelBytes = sizeImage;
  } else {
    // Every row must be there; the last one may lack its padding.
    uint64_t need = RowStride(f) * (uint64_t(f.height) - 1) + (uint64_t(f.width) * bits + 7) / 8;
    // Two rows of 5 pixels at 24 bits need 16 + 15 = 31 bytes.
    if (need > f.pixelBytes) return BmpCheck::Broken;
  }
  *out = f;
  return BmpCheck::Ok;
}

bool IsGdiBmpFormat(const BmpFormat& f) {
  return (f.bitCount == 24 && f.compression == BI_RGB) ||
         (f.bitCount == 8 && (f.compression == BI_RGB || f.compression == BI_RLE8));
}

bool DecodeBmpPixels(const uint8_t* file, const BmpFormat& f, uint32_t* pixels, int pitchBytes) {
  if (f.compression == BI_RLE8 || f.compression == BI_RLE4) return DecodeRle(file, f, pixels, pitchBytes);
  if (!pixels) return true;  // uncompressed pixels were checked with the header

  uint32_t palette[256];
  if (f.bitCount <= 8) BuildPalette(file, f, palette);
  const Field red(f.masks[0]), green(f.masks[1]), blue(f.masks[2]), alpha(f.masks[3]);
  const uint64_t stride = RowStride(f);
  for (int y = 0; y < f.height; ++y) {
    // Output runs top-down, so a bottom-up file of height 3 supplies its row 2 for output row 0.
    const uint8_t* src = file + f.pixelOffset + stride * uint64_t(f.topDown ? y : f.height - 1 - y);
    uint32_t* dst = Row(pixels, pitchBytes, y);
    switch (f.bitCount) {
      case 24:
        ConvertRows24To32(dst, src, f.width, 1, 0);
        break;
      case 16:
      case 32:
        for (int x = 0; x < f.width; ++x) {
          uint32_t px = f.bitCount == 16 ? Le16(src + 2 * x) : Le32(src + 4 * x);
          dst[x] = alpha.Get(px, 255) << 24 | red.Get(px, 0) << 16 | green.Get(px, 0) << 8 | blue.Get(px, 0);
        }
        break;
      default: {  // 1, 4 or 8 bits through the palette, high bits first
        const int bits = f.bitCount, perByte = 8 / bits, mask = (1 << bits) - 1;
        for (int x = 0; x < f.width; ++x) {
          // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by
          // 0.
          int shift = 8 - bits * (x % perByte + 1);
          dst[x] = palette[(src[x / perByte] >> shift) & mask];
        }
      }
    }
  }
  return true;
}
