/*
 * Fills, converts, blends, fades, wipes, scales and recolours 32-bit pixels laid out as
 * 0xAARRGGBB. A blend rule is a small functor in `plain`; RunRule runs it over a rectangle in the
 * widest form ActivePixelPath() allows, and RunBlend feeds the destination back in as the rule's
 * second input. The path is detected on first use and then shared by later calls until
 * UsePixelPath changes it. Pitches need care: FillPixels, CopyScreen and the cross fades count
 * bytes, the blends and the dark, grey and mosaic copies count pixels.
 */
#include "graphics/pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "graphics/dib.h"

namespace {

// Steps a pixel pointer by a pitch in bytes and keeps its constness; a negative count moves
// towards lower addresses.
template <class T>
T* AddBytes(T* p, int bytes) {
  using Byte = std::conditional_t<std::is_const_v<T>, const uint8_t, uint8_t>;
  return reinterpret_cast<T*>(reinterpret_cast<Byte*>(p) + bytes);
}

// All four bytes (s * a + d * (255 - a)) >> 8, two bytes per 32-bit product: a
// weight and its complement add up to 255, so no field carries into the next.
inline uint32_t Mix(uint32_t s, uint32_t d, uint32_t a) {
  uint32_t na = 255 - a;
  // The largest sum in a field is 255 * 255 = 65025, which fits 16 bits. The shift by 8 divides by
  // 256, not 255, so even a full weight loses one: 255 at a = 255 gives 254.
  uint32_t rb = (((s & 0x00FF00FFu) * a + (d & 0x00FF00FFu) * na) >> 8) & 0x00FF00FFu;
  // Alpha and green are moved down before the product and their result is already in place, so
  // this half needs a mask but no shift back.
  uint32_t ag = (((s >> 8) & 0x00FF00FFu) * a + ((d >> 8) & 0x00FF00FFu) * na) & 0xFF00FF00u;
  return rb | ag;
}

inline uint32_t Rgb(uint32_t p) { return p & 0x00FFFFFFu; }
inline uint32_t Alpha(uint32_t p) { return p & 0xFF000000u; }

// B, G and R each lowered by v, stopping at 0; alpha taken from `alpha`.
inline uint32_t SubRgb(uint32_t c, int v, uint32_t alpha) {
  int b = std::max(0, static_cast<int>(c & 0xFF) - v);
  int g = std::max(0, static_cast<int>((c >> 8) & 0xFF) - v);
  int r = std::max(0, static_cast<int>((c >> 16) & 0xFF) - v);
  return Alpha(alpha) | static_cast<uint32_t>(r << 16 | g << 8 | b);
}

// Runs f(source, destination) -> new destination over a rectangle (pitches in pixels).
template <class F>
void EachPixel(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch, F f) {
  // The pitches are added to pixel pointers, so they advance by whole pixels. Each destination
  // pixel is read before it is replaced.
  for (int y = 0; y < height; ++y, dst += dstPitch, src += srcPitch)
    for (int x = 0; x < width; ++x) dst[x] = f(src[x], dst[x]);
}

}  // namespace

void FillPixels(uint32_t* pixels, uint8_t r, uint8_t g, uint8_t b, uint8_t a, int width, int height,
                int pitchBytes) {
  uint32_t v = uint32_t{a} << 24 | uint32_t{r} << 16 | uint32_t{g} << 8 | b;
  // A fill of one byte value (a clear to black, most often) is the C library's fastest store.
  const bool oneByte = v == (v & 0xFF) * 0x01010101u;
  // Must come before the casts to size_t, where a negative size would turn into a huge count.
  if (width <= 0 || height <= 0) return;
  // Only when rows follow each other without a gap may one store cover them all; otherwise it
  // would overwrite the bytes between the rows.
  if (oneByte && pitchBytes == width * 4) {
    std::memset(pixels, b, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    return;
  }
  for (int y = 0; y < height; ++y, pixels = AddBytes(pixels, pitchBytes)) {
    if (oneByte)
      std::memset(pixels, b, static_cast<size_t>(width) * 4);
    else
      std::fill_n(pixels, width, v);
  }
}

void FillRgbKeepAlpha(uint32_t* pixels, uint8_t r, uint8_t g, uint8_t b, int count) {
  // The top byte of v stays 0, so OR-ing it in leaves each pixel's own alpha as it was.
  uint32_t v = uint32_t{r} << 16 | uint32_t{g} << 8 | b;
  for (int i = 0; i < count; ++i) pixels[i] = Alpha(pixels[i]) | v;
}

// `srcRow` is the row that becomes the top one, and each further row lies one stride lower in
// memory, as in a bottom-up bitmap. The destination is written without gaps, and each pixel
// becomes opaque.
void ConvertRows24To32(uint32_t* dst, const uint8_t* srcRow, int width, int height, int srcStrideBytes) {
  for (int y = 0; y < height; ++y, srcRow -= srcStrideBytes) {
    const uint8_t* s = srcRow;
    for (int x = 0; x < width; ++x, s += 3)
      *dst++ = 0xFF000000u | uint32_t{s[2]} << 16 | uint32_t{s[1]} << 8 | s[0];
  }
}

// Copies row by row because either pitch may be wider than the 4096 bytes of a screen row; the two
// pictures must not overlap.
void CopyScreen(uint32_t* dst, int dstPitchBytes, const uint32_t* src, int srcPitchBytes) {
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    std::memcpy(dst, src, SCREEN_WIDTH * sizeof(uint32_t));
    dst = AddBytes(dst, dstPitchBytes);
    src = AddBytes(src, srcPitchBytes);
  }
}


namespace {

// The blend rules, one pixel at a time: the reference for every wider form.
namespace plain {

// The plain rule keeps the destination's alpha, the second copies opaque pixels
// and makes blended ones opaque.
struct Blend {
  uint32_t operator()(uint32_t s, uint32_t d) const {
    uint32_t a = s >> 24;
    // A clear source has to return d untouched: Mix with weight 0 would still compute 200 * 255 >>
    // 8 = 199 and darken the destination a little with each draw.
    return a == 0 ? d : Rgb(Mix(s, d, a)) | Alpha(d);
  }
};
struct BlendMmx {
  uint32_t operator()(uint32_t s, uint32_t d) const {
    uint32_t a = s >> 24;
    if (a == 0) return d;
    // Copying avoids the loss in Mix, which would turn an opaque 255 into 254.
    if (a == 255) return s;
    return Rgb(Mix(s, d, a)) | 0xFF000000u;
  }
};
// Blends with the source alpha scaled by g. The weight is at most 255 * 255 >> 8 = 254; an alpha
// of 128 with g = 128 gives 64. A weight that rounds down to 0 leaves the destination as it is.
struct Scaled {
  uint8_t g;
  uint32_t operator()(uint32_t s, uint32_t d) const {
    uint32_t a = ((s >> 24) * g) >> 8;
    return a == 0 ? d : Rgb(Mix(s, d, a)) | Alpha(d);
  }
};
struct Dark {
  uint8_t k;
  uint32_t operator()(uint32_t s, uint32_t d) const {
    uint32_t a = s >> 24;
    // The subtraction follows the blend, so the destination's share is darkened too. With k = 205
    // each blended channel drops by 50 and stops at 0.
    return a == 0 ? d : SubRgb(Mix(s, d, a), 255 - k, d);
  }
};
// The source is darkened before it is blended, so the destination's share keeps its brightness.
struct DarkMmx {
  uint8_t k;
  uint32_t operator()(uint32_t s, uint32_t d) const {
    uint32_t a = s >> 24;
    // The weight `a` was read before the inner Mix, which scales the alpha byte along with the
    // colours. With k = 128 a source channel of 200 enters the blend as 200 * 128 >> 8 = 100.
    return a == 0 ? d : Rgb(Mix(Mix(s, 0, k), d, a)) | Alpha(d);
  }
};
struct CopyDark {
  uint8_t k;
  // The source's alpha plays no part: even its clear pixels are copied, and the destination keeps
  // its own alpha.
  uint32_t operator()(uint32_t s, uint32_t d) const { return SubRgb(s, 255 - k, d); }
};

// f: 0 gives the second page, 255 the first; a clear page gives way to the other's colour.
struct Fade {
  uint8_t f;
  uint32_t operator()(uint32_t p, uint32_t q) const {
    // Only the alpha fades here, so the colour of the clear page cannot bleed into the edge. An
    // opaque q at f = 55 gets alpha 255 * 200 >> 8 = 199. If both pages are clear, the result is
    // clear as well.
    if (Alpha(p) == 0) return Rgb(q) | (((q >> 24) * (255u - f)) >> 8) << 24;
    if (Alpha(q) == 0) return Rgb(p) | (((p >> 24) * f) >> 8) << 24;
    return Mix(p, q, f);
  }
};
struct Darken {
  uint32_t k;
  bool keepAlpha;
  uint32_t operator()(uint32_t p, uint32_t) const {
    // Keeping the alpha still costs one step for any value above 0, so 255 becomes 254; without
    // `keepAlpha` the result has alpha 0.
    uint32_t a = keepAlpha ? ((p >> 24) * 255) >> 8 : 0;
    return Rgb(Mix(p, 0, k)) | a << 24;
  }
};

// The mask's green byte decides when a pixel changes over. Raising the threshold from 0 to 255
// reveals more and more of `src`, and at 255 every pixel is copied.
void Wipe(uint8_t threshold, const uint32_t* mask, const uint32_t* src, uint32_t* dst, int n) {
  for (int i = 0; i < n; ++i)
    if (((mask[i] >> 8) & 0xFF) <= threshold) dst[i] = src[i];
}

// Both inputs of a pixel are read before it is written, so `dst` may be the same rows as `first`
// or `second`; RunBlend and DarkenPixels depend on this.
template <class Rule>
void Rows(uint32_t* dst, int dstPitchBytes, const uint32_t* first, int firstPitchBytes, const uint32_t* second,
          int secondPitchBytes, int width, int height, Rule rule) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) dst[x] = rule(first[x], second[x]);
    dst = AddBytes(dst, dstPitchBytes);
    first = AddBytes(first, firstPitchBytes);
    second = AddBytes(second, secondPitchBytes);
  }
}

}  // namespace plain

#if defined(__SSE2__)
namespace sse2 {
using V = __m128i;
constexpr int kLanes = 4;
// The shared rules are included once per vector width and use only the names defined here, so both
// namespaces must offer the same set with the same meaning.
#define VECTOR_FN inline
VECTOR_FN V Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
VECTOR_FN void Store(uint32_t* p, V v) { _mm_storeu_si128(reinterpret_cast<V*>(p), v); }
VECTOR_FN V Set32(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
VECTOR_FN V Set16(uint32_t v) { return _mm_set1_epi16(static_cast<short>(v)); }
VECTOR_FN V Add16(V a, V b) { return _mm_add_epi16(a, b); }
// Keeps the low 16 bits of each product, which is enough for a byte times a byte: at most 65025
// when read as unsigned. High16 shifts in zeros for the same reason.
VECTOR_FN V Mul16(V a, V b) { return _mm_mullo_epi16(a, b); }
VECTOR_FN V High16(V a) { return _mm_srli_epi16(a, 8); }
VECTOR_FN V SubSat8(V a, V b) { return _mm_subs_epu8(a, b); }
VECTOR_FN V Eq32(V a, V b) { return _mm_cmpeq_epi32(a, b); }
VECTOR_FN V Gt32(V a, V b) { return _mm_cmpgt_epi32(a, b); }
// A bit per byte of a mask.
VECTOR_FN int Bits(V mask) { return _mm_movemask_epi8(mask); }
constexpr int kAllBits = 0xFFFF;
VECTOR_FN V Select(V mask, V a, V b) { return (mask & a) | _mm_andnot_si128(mask, b); }
// The shift leaves green in the low half and alpha in the high half of each pixel; 0xF5 then
// copies the high half over the low one, giving two 16-bit weights per pixel.
VECTOR_FN V AlphaLanes(V s) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(High16(s), 0xF5), 0xF5); }
#include "graphics/pixel_rules.inc"
#undef VECTOR_FN
}  // namespace sse2

// Compiled for AVX2 function by function, so the program still runs without it.
namespace avx2 {
using V = __m256i;
constexpr int kLanes = 8;
// The attribute must stand on each function that uses AVX2 intrinsics, as the rest of the file is
// built without assuming that instruction set.
#define VECTOR_FN inline __attribute__((target("avx2")))
VECTOR_FN V Load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
VECTOR_FN void Store(uint32_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }
VECTOR_FN V Set32(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
VECTOR_FN V Set16(uint32_t v) { return _mm256_set1_epi16(static_cast<short>(v)); }
VECTOR_FN V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
VECTOR_FN V Mul16(V a, V b) { return _mm256_mullo_epi16(a, b); }
VECTOR_FN V High16(V a) { return _mm256_srli_epi16(a, 8); }
VECTOR_FN V SubSat8(V a, V b) { return _mm256_subs_epu8(a, b); }
VECTOR_FN V Eq32(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
VECTOR_FN V Gt32(V a, V b) { return _mm256_cmpgt_epi32(a, b); }
VECTOR_FN int Bits(V mask) { return _mm256_movemask_epi8(mask); }
// Here the mask has 32 bits, one for each byte, so all of them set reads as -1 in an int.
constexpr int kAllBits = -1;
// The choice goes by the top bit of each mask byte, so masks have to be all ones or all zeros per
// lane, as the comparisons produce them.
VECTOR_FN V Select(V mask, V a, V b) { return _mm256_blendv_epi8(b, a, mask); }
VECTOR_FN V AlphaLanes(V s) {
  // The byte shuffle works within each 128-bit half, hence the pattern written twice. An index of
  // -1 writes a zero, which widens each alpha byte to 16 bits.
  const V spread = _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1,  //
                                    3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
  return _mm256_shuffle_epi8(s, spread);
}
#include "graphics/pixel_rules.inc"
#undef VECTOR_FN
}  // namespace avx2
#else
// Without vector instructions every path is the plain one.
namespace sse2 {
template <class Plain>
struct Rule : Plain {};
using plain::Rows;
using plain::Wipe;
}  // namespace sse2
namespace avx2 = sse2;
#endif

PixelPath DetectPixelPath() {
#if defined(__SSE2__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? PixelPath::AVX2 : PixelPath::SSE2;
#else
  return PixelPath::PLAIN;
#endif
}

// Returns a reference so that UsePixelPath can replace the detected path.
PixelPath& ActivePixelPath() {
  static PixelPath path = DetectPixelPath();
  return path;
}

// dst = rule(first, second) in the widest form the processor may use.
template <class Plain>
void RunRule(uint32_t* dst, int dstPitchBytes, const uint32_t* first, int firstPitchBytes, const uint32_t* second,
             int secondPitchBytes, int width, int height, Plain rule) {
  // The plain rule is wrapped into the vector rule of the same type, so its parameters are given
  // once. A new rule needs a matching Rule form in the shared include.
  switch (ActivePixelPath()) {
    case PixelPath::AVX2:
      return avx2::Rows(dst, dstPitchBytes, first, firstPitchBytes, second, secondPitchBytes, width, height,
                        avx2::Rule<Plain>{rule});
    case PixelPath::SSE2:
      return sse2::Rows(dst, dstPitchBytes, first, firstPitchBytes, second, secondPitchBytes, width, height,
                        sse2::Rule<Plain>{rule});
    case PixelPath::PLAIN: break;
  }
  plain::Rows(dst, dstPitchBytes, first, firstPitchBytes, second, secondPitchBytes, width, height, rule);
}

// A blend of the source over the destination (pitches in pixels).
template <class Plain>
void RunBlend(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch, Plain rule) {
  // Pitches turn from pixels into bytes here, and `dst` is passed twice: as the output and as the
  // second input.
  RunRule(dst, dstPitch * 4, src, srcPitch * 4, dst, dstPitch * 4, width, height, rule);
}

}  // namespace

PixelPath BestPixelPath() { return DetectPixelPath(); }

PixelPath UsePixelPath(PixelPath path) {
  PixelPath was = ActivePixelPath();
  // The minimum keeps a request within what the processor supports; it relies on the paths being
  // declared from narrowest to widest. The former path is returned so that a caller can put it
  // back.
  ActivePixelPath() = std::min(path, BestPixelPath());
  return was;
}

void BlendAlpha(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch) {
  RunBlend(dst, dstPitch, src, width, height, srcPitch, plain::Blend{});
}

void BlendAlphaMmx(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch) {
  RunBlend(dst, dstPitch, src, width, height, srcPitch, plain::BlendMmx{});
}

void BlendAlphaScaled(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch,
                      uint8_t g) {
  RunBlend(dst, dstPitch, src, width, height, srcPitch, plain::Scaled{g});
}

void BlendAlphaScaledMmx(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height,
                         int srcPitch, uint8_t g) {
  // The scaled weight never reaches 255, so the colours are those of the plain rule.
  BlendAlphaScaled(dst, dstPitch, src, width, height, srcPitch, g);
}

void BlendAlphaDark(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch,
                    uint8_t k) {
  RunBlend(dst, dstPitch, src, width, height, srcPitch, plain::Dark{k});
}

void BlendAlphaDarkMmx(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch,
                       uint8_t k) {
  RunBlend(dst, dstPitch, src, width, height, srcPitch, plain::DarkMmx{k});
}

void CopyDark(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch,
              uint8_t k) {
  RunBlend(dst, dstPitch, src, width, height, srcPitch, plain::CopyDark{k});
}

void CopyDarkMmx(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch,
                 uint8_t k) {
  CopyDark(dst, dstPitch, src, width, height, srcPitch, k);
}

void CopyGrey(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch) {
  if (MmxEnabled) {
    EachPixel(dst, dstPitch, src, width, height, srcPitch, [](uint32_t s, uint32_t) {
      // The weights add up to 255, so the sum fits and white becomes 254. Red 100, green 200, blue
      // 50 give (1450 + 30000 + 7600) >> 8 = 152. The alpha of the result is 0.
      uint32_t grey = (29 * (s & 0xFF) + 150 * ((s >> 8) & 0xFF) + 76 * ((s >> 16) & 0xFF)) >> 8;
      return grey * 0x010101u;
    });
  } else {
    // Without MMX the green byte alone serves as the grey, and the source's alpha is kept.
    EachPixel(dst, dstPitch, src, width, height, srcPitch,
              [](uint32_t s, uint32_t) { return Alpha(s) | ((s >> 8) & 0xFF) * 0x010101u; });
  }
}

void CrossFade(uint32_t* dst, int dstPitchBytes, const uint32_t* first, int firstPitchBytes,
               const uint32_t* second, int secondPitchBytes, int width, int height, uint8_t f) {
  RunRule(dst, dstPitchBytes, first, firstPitchBytes, second, secondPitchBytes, width, height, plain::Fade{f});
}

void CrossFadeMmx(uint32_t* dst, int dstPitchBytes, const uint32_t* first, int firstPitchBytes,
                  const uint32_t* second, int secondPitchBytes, int width, int height, uint8_t f) {
  CrossFade(dst, dstPitchBytes, first, firstPitchBytes, second, secondPitchBytes, width, height, f);
}

void MaskWipe(uint8_t threshold, const uint32_t* mask, const uint32_t* src, uint32_t* dst) {
  // All three pictures are taken as whole screens of 614,400 pixels without gaps between rows.
  const int n = SCREEN_WIDTH * SCREEN_HEIGHT;
  switch (ActivePixelPath()) {
    case PixelPath::AVX2: return avx2::Wipe(threshold, mask, src, dst, n);
    case PixelPath::SSE2: return sse2::Wipe(threshold, mask, src, dst, n);
    case PixelPath::PLAIN: break;
  }
  plain::Wipe(threshold, mask, src, dst, n);
}

void DarkenPixels(uint32_t* pixels, int width, int height, int amount) {
  // An amount of -55 gives k = 200, so a channel of 100 becomes 100 * 200 >> 8 = 78. Positive
  // amounts count as 0, which still lowers each non-zero channel by one and clears the alpha.
  uint32_t k = static_cast<uint32_t>(255 + std::clamp(amount, -255, 0));
  bool keepAlpha = amount < 0;
  // One long row, read and written in place.
  int n = width * height, bytes = n * 4;
  RunRule(pixels, bytes, pixels, bytes, pixels, bytes, n, 1, plain::Darken{k, keepAlpha});
}

void CopyMosaic(uint32_t* dst, int pitch, const uint32_t* src, int width, int height, int srcPitch, int n) {
  if (n < 2 || n > 16) return;
  // Odd sizes go down to the next even one, so 5 draws blocks of 4. The check above keeps the
  // block at 2 or more, without which the loops would not advance.
  int block = n & ~1;
  // A block cut by the right or bottom edge is drawn as far as it goes: left
  // out, the frame's black would show through there.
  for (int by = 0; by < height; by += block) {
    const int rows = std::min(block, height - by);
    for (int bx = 0; bx < width; bx += block) {
      const int cols = std::min(block, width - bx);
      // The block's top left pixel stands for the whole block; nothing is averaged.
      uint32_t v = src[by * srcPitch + bx];
      for (int y = by; y < by + rows; ++y) std::fill_n(dst + y * pitch + bx, cols, v);
    }
  }
}

void BlendScaled(uint32_t* dst, int dstPitch, const uint32_t* src, float x, float y, float sx, float sy,
                 float srcWidth, float srcHeight) {
  // A mirrored or empty scale draws nothing, nor does a place that is no number
  // or lies a billion pixels away; a size beyond that is cut, as the screen
  // shows only its start.
  constexpr float kFar = 1 << 30;
  // The tests are written as negations because a comparison with NaN is false: `sx <= 0` would let
  // a NaN scale through.
  if (!(sx > 0) || !(sy > 0) || !(std::fabs(x) < kFar) || !(std::fabs(y) < kFar)) return;
  // The cut to 2^30 comes before the cast, as converting a float beyond the range of int is
  // undefined.
  int outW = static_cast<int>(std::min(srcWidth * sx, kFar));
  int outH = static_cast<int>(std::min(srcHeight * sy, kFar));
  int px = static_cast<int>(x), py = static_cast<int>(y);
  int srcW = static_cast<int>(srcWidth), srcH = static_cast<int>(srcHeight);
  if (srcW <= 0 || srcH <= 0) return;
  float stepX = 1.0f / sx;
  for (int j = 0; j < outH; ++j) {
    // Jumps to the first row on the screen; with py = -30 drawing starts at j = 30, so the source
    // is still sampled from its proper place.
    if (py + j < 0) j = -py;
    if (j >= outH || py + j >= SCREEN_HEIGHT) break;
    // Rounding of the float steps may land on the edge; stay inside the source.
    int sr = static_cast<int>(std::min(static_cast<float>(j) / sy, static_cast<float>(srcH - 1)));
    // The source has no pitch of its own: its rows must follow each other at exactly `srcW`
    // pixels.
    const uint32_t* srow = src + sr * srcW;
    uint32_t* drow = dst + (py + j) * dstPitch;
    for (int i = px < 0 ? -px : 0; i < outW && px + i < SCREEN_WIDTH; ++i) {
      // Takes the nearest source column to the left without smoothing: at sx = 2, output columns 4
      // and 5 both read source column 2.
      int sc = static_cast<int>(std::min(static_cast<float>(i) * stepX, static_cast<float>(srcW - 1)));
      uint32_t s = srow[sc];
      drow[px + i] = Mix(s, drow[px + i], s >> 24);
    }
  }
}

void TintPixels(uint32_t* pixels, int redPercent, int greenPercent, int bluePercent, int count) {
  // A factor of 64 means unchanged: 0 percent gives 64, 50 gives 96 and -100 gives 0. The result
  // fits its byte for percentages from -100 to 299; beyond that the cast wraps round.
  auto factor = [](int percent) { return static_cast<uint32_t>(static_cast<uint8_t>(64 + percent * 64 / 100)); };
  uint32_t fr = factor(redPercent), fg = factor(greenPercent), fb = factor(bluePercent);
  for (int i = 0; i < count; ++i) {
    uint32_t p = pixels[i];
    // Brightening is cut at 255 so that it cannot spill into the next channel: 200 * 96 >> 6 = 300
    // becomes 255.
    uint32_t b = std::min<uint32_t>(255, ((p & 0xFF) * fb) >> 6);
    uint32_t g = std::min<uint32_t>(255, (((p >> 8) & 0xFF) * fg) >> 6);
    uint32_t r = std::min<uint32_t>(255, (((p >> 16) & 0xFF) * fr) >> 6);
    pixels[i] = Alpha(p) | r << 16 | g << 8 | b;
  }
}

double Max3(double a, double b, double c) { return std::max(a, std::max(b, c)); }
double Min3(double a, double b, double c) { return std::min(a, std::min(b, c)); }

// Expects channels from 0 to 1 and gives the hue in degrees, with saturation and value from 0 to
// 1. Black gets saturation 0 instead of a division by zero, and any grey gets hue 0.
void RgbToHsv(double r, double g, double b, double* h, double* s, double* v) {
  double mx = Max3(r, g, b), mn = Min3(r, g, b);
  double d = mx - mn;
  *v = mx;
  *s = mx != 0 ? d / mx : 0;
  double rc = 0, gc = 0, bc = 0;
  if (d != 0) {
    rc = (mx - r) / d;
    gc = (mx - g) / d;
    bc = (mx - b) / d;
  }
  double hue;
  // The largest channel picks the third of the wheel, and the other two place the hue within 60
  // degrees of its centre. Red 1, green 0, blue 0.5 gives (0.5 - 1) * 60 = -30, which wraps to
  // 330.
  if (mx == r)
    hue = (bc - gc) * 60;
  else if (mx == g)
    hue = (2 + rc - bc) * 60;
  else
    hue = (4 + gc - rc) * 60;
  if (hue < 0) hue += 360;
  *h = hue;
}

void HsvToRgb(double h, double s, double v, double* r, double* g, double* b) {
  double f6 = h / 60;
  double fi = std::floor(f6);
  double f = f6 - fi;
  // For hue 330, f is 0.5 in sector 5; with s = v = 1 this gives p = 0 and q = 0.5, so red 1,
  // green 0, blue 0.5 come back.
  double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  if (fi < 0 || fi > 5) return;  // outside the wheel: the colour stays as it was
  switch (static_cast<int>(fi)) {
    case 0: *r = v, *g = t, *b = p; break;
    case 1: *r = q, *g = v, *b = p; break;
    case 2: *r = p, *g = v, *b = t; break;
    case 3: *r = p, *g = q, *b = v; break;
    case 4: *r = t, *g = p, *b = v; break;
    default: *r = v, *g = p, *b = q; break;
  }
}

void AdjustHsvPixels(uint32_t* pixels, int hueShift, int saturationPercent, int valuePercent, int count) {
  for (int i = 0; i < count; ++i) {
    uint32_t px = pixels[i];
    double r = ((px >> 16) & 0xFF) * (1.0 / 255), g = ((px >> 8) & 0xFF) * (1.0 / 255),
           b = (px & 0xFF) * (1.0 / 255);
    double h, s, v;
    RgbToHsv(r, g, b, &h, &s, &v);
    // The fraction of the hue is dropped, so even a shift of 0 can change a colour slightly.
    int hue = static_cast<int>(h) + hueShift;
    // One turn is added at most, so shifts down to -360 stay on the wheel. A hue still negative
    // after this makes HsvToRgb leave r, g and b as read, without the saturation and value
    // changes.
    if (hue < 0) hue += 360;
    hue %= 360;
    // The percentage is relative: 50 raises 0.5 to 0.75 and -100 removes all colour. A grey has
    // saturation 0 and so stays grey at any percentage.
    s = std::clamp(s + s * (saturationPercent * 0.01), 0.0, 1.0);
    v = std::clamp(v + v * (valuePercent * 0.01), 0.0, 1.0);
    HsvToRgb(hue, s, v, &r, &g, &b);
    // The clamps above keep c within 0 to 1, so the result fits a byte; the fraction is cut off,
    // not rounded.
    auto byte = [](double c) { return static_cast<uint32_t>(c * 255); };
    pixels[i] = Alpha(px) | byte(r) << 16 | byte(g) << 8 | byte(b);
  }
}

bool ProbeCpu() {
#if defined(__i386__) || defined(__x86_64__)
  // __get_cpuid first checks that the identification instruction exists (the
  // flags register's ID bit can be toggled) and fails without it.
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  // Leaf 1 reports the processor's features, and MMX has its bit in EDX.
  return (edx & bit_MMX) != 0;
#else
  return false;
#endif
}
