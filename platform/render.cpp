/*
 * Draws sprites and lines in software into 32-bit pixels, behind a device modelled on Direct3D. A
 * draw checks the device state, takes its rows from TargetRow, which yields the texture set as
 * target or else the back buffer, and blends into them at once; Present then swaps back and front
 * buffer. Sprites at scale 1 on whole pixels use a row function picked for the processor, the
 * others are filtered pixel by pixel. A lost device accepts draws without drawing, and must be
 * queried until it may be reset. Sprite and render-to-surface objects keep the device referenced
 * and block that reset while they live.
 */
#include "platform/render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#define KALENO_RENDER_X86 1
#endif

namespace {
bool g_unavailable = false;

// Rows start on 64-byte boundaries, so callers must honour the pitch.
int32_t PitchFor(int32_t w) { return ((w * 4 + 63) / 64) * 64; }

// Each 16-bit lane of x (at most 65025) divided by 255, rounded to nearest.
inline uint32_t Div255Lanes(uint32_t x) {
  // Adding 128 first makes the division round. The largest lane, 65025, becomes 65153 and then
  // 65407, so it still fits 16 bits and never carries into its neighbour; the result is 255.
  x += 0x00800080u;
  return ((x + ((x >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

// Source alpha / inverse source alpha, on all four bytes.
inline uint32_t BlendOver(uint32_t s, uint32_t d) {
  uint32_t a = s >> 24;
  if (a == 0) return d;
  if (a == 255) return s;
  // Two channels share one multiplication, each in its own 16-bit lane. With alpha 128, a source
  // byte 200 over 100 gives (200 * 128 + 100 * 127) / 255 = 150. The alpha byte follows the same
  // rule, so alpha 128 over an opaque pixel leaves 191, not 255.
  uint32_t ia = 255 - a;
  uint32_t rb = (s & 0x00FF00FFu) * a + (d & 0x00FF00FFu) * ia;
  uint32_t ag = ((s >> 8) & 0x00FF00FFu) * a + ((d >> 8) & 0x00FF00FFu) * ia;
  return Div255Lanes(rb) | (Div255Lanes(ag) << 8);
}

// a + (b - a) * f / 256 on each byte, f in 0..255.
inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t f) {
  // The weights add up to 256, so equal bytes come out unchanged, but b is never quite reached:
  // from 0 to 255 with f = 255 gives 254.
  uint32_t g = 256 - f;
  uint32_t rb = (((a & 0x00FF00FFu) * g + (b & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
  // No shift is needed here: these bytes were moved down by 8 before the product, so their result
  // already sits in the high byte of each lane.
  uint32_t ag = (((a >> 8) & 0x00FF00FFu) * g + ((b >> 8) & 0x00FF00FFu) * f) & 0xFF00FF00u;
  return rb | ag;
}

// The modulating colour as four byte tables; none when it is opaque white.
struct Modulation {
  // Apply may be called only while this is true, because for opaque white the tables are left
  // unfilled.
  bool active = false;
  // Set for opaque white as well, since the vector rows read the colour itself and not the tables.
  uint32_t colour;
  uint8_t b[256], g[256], r[256], a[256];
  explicit Modulation(uint32_t colour) : colour(colour) {
    if (colour == 0xFFFFFFFFu) return;
    active = true;
    uint32_t m[4] = {colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, colour >> 24};
    uint8_t* t[4] = {b, g, r, a};
    // The tables round as the vector forms do, which keeps both results equal: a texel byte 200
    // under a colour byte 128 gives 25600 / 255 = 100.
    for (int c = 0; c < 4; ++c)
      for (uint32_t v = 0; v < 256; ++v) t[c][v] = static_cast<uint8_t>(Div255Lanes(v * m[c]));
  }
  uint32_t Apply(uint32_t s) const {
    return b[s & 0xFF] | (g[(s >> 8) & 0xFF] << 8) | (r[(s >> 16) & 0xFF] << 16) |
           (static_cast<uint32_t>(a[s >> 24]) << 24);
  }
};

// The surface a draw goes to, with its size taken once per draw. The drawing functions must clip
// to w and h themselves, because TargetRow does not check the row it is asked for.
struct Target {
  CRenderDevice* device;
  int32_t w, h;
};

// One row of an unscaled draw by the plain rule: the reference the vector
// forms must match bit for bit.
void BlendRowPlain(uint32_t* dst, const uint32_t* src, int32_t n, const Modulation& mod) {
  // The colour can lower the alpha of an opaque texel, so the choice between copy, skip and blend
  // is left to BlendOver, after the modulation.
  if (mod.active) {
    for (int32_t i = 0; i < n; ++i) dst[i] = BlendOver(mod.Apply(src[i]), dst[i]);
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    uint32_t s = src[i];
    uint32_t a = s >> 24;
    if (a == 255)
      dst[i] = s;
    else if (a != 0)
      dst[i] = BlendOver(s, dst[i]);
  }
}

#ifdef KALENO_RENDER_X86
// The vector forms work on 16-bit lanes, one byte each, as BlendOver does on
// two lanes at a time: s * a + d * (255 - a) never passes 65025, and with
// t = x + 128, (t + (t >> 8)) >> 8 equals the high half of t * 257, one
// instruction. An alpha of 0 or 255 gives d or s exactly, so no pixel needs its
// own branch.

// The modulating colour as two pixels of 16-bit lanes.
__m128i ModulationLanes(uint32_t colour) {
  // The colour's bytes land in the same lane order as the bytes of an unpacked pixel, so one
  // multiplication handles two pixels.
  return _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int32_t>(colour)), _mm_setzero_si128());
}

// The multiplication has to be the unsigned one: lanes go up to 65153, and a signed one would take
// those above 32767 as negative.
inline __m128i Div255Sse2(__m128i x) {
  return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

// 0xFF selects lane 3 four times in each half, which spreads each pixel's alpha over all four of
// its own channels.
inline __m128i AlphaLanesSse2(__m128i p) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(p, 0xFF), 0xFF);
}

// Two pixels in 16-bit lanes: s over d.
inline __m128i BlendLanesSse2(__m128i s, __m128i d) {
  __m128i a = AlphaLanesSse2(s);
  __m128i ia = _mm_sub_epi16(_mm_set1_epi16(255), a);
  return Div255Sse2(_mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, ia)));
}

// Four pixels: s, modulated when m is given, over d.
template <bool Modulate>
inline __m128i Blend4Sse2(__m128i s, __m128i d, __m128i m) {
  const __m128i zero = _mm_setzero_si128();
  __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
  // Modulation is rounded to a byte before the blend, as the plain form does through its tables.
  // Joining both products into one division would round differently and break the exact match.
  if (Modulate) {
    slo = Div255Sse2(_mm_mullo_epi16(slo, m));
    shi = Div255Sse2(_mm_mullo_epi16(shi, m));
  }
  __m128i lo = BlendLanesSse2(slo, _mm_unpacklo_epi8(d, zero));
  __m128i hi = BlendLanesSse2(shi, _mm_unpackhi_epi8(d, zero));
  return _mm_packus_epi16(lo, hi);
}

// Four texels: only the modulation, for opaque texels under an opaque colour.
inline __m128i Modulate4Sse2(__m128i s, __m128i m) {
  // The target is not needed: 255 * 255 / 255 stays 255, so the modulated texels are still opaque
  // and replace what lies below.
  const __m128i zero = _mm_setzero_si128();
  __m128i lo = Div255Sse2(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), m));
  __m128i hi = Div255Sse2(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), m));
  return _mm_packus_epi16(lo, hi);
}

// Runs of opaque texels are copied (or only modulated) and runs of clear ones
// skipped, four at a time; the rest is blended.
void BlendRowSse2(uint32_t* dst, const uint32_t* src, int32_t n, const Modulation& mod) {
  const __m128i alphaMask = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u)), zero = _mm_setzero_si128();
  const __m128i m = ModulationLanes(mod.colour);
  const bool active = mod.active, opaqueColour = (mod.colour >> 24) == 255;
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    __m128i a = _mm_and_si128(s, alphaMask);
    // A texel with alpha 0 stays clear under any colour, so this skip is right before the
    // modulation as well.
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, zero)) == 0xFFFF) continue;
    auto* out = reinterpret_cast<__m128i*>(dst + i);
    bool opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(a, alphaMask)) == 0xFFFF;
    if (!active) {
      _mm_storeu_si128(out, opaque ? s : Blend4Sse2<false>(s, _mm_loadu_si128(out), m));
    } else if (opaque && opaqueColour) {
      _mm_storeu_si128(out, Modulate4Sse2(s, m));
    } else {
      _mm_storeu_si128(out, Blend4Sse2<true>(s, _mm_loadu_si128(out), m));
    }
  }
  // At most three pixels are left. For n = 11 the loop takes eight and the plain form three, which
  // also keeps the vector loads inside the row.
  BlendRowPlain(dst + i, src + i, n - i, mod);
}

// The target attribute enables AVX2 for the marked functions alone, so the rest still runs on
// processors without it. They must be reached only through a level that Supported has returned.
__attribute__((target("avx2"))) inline __m256i Div255Avx2(__m256i x) {
  return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

__attribute__((target("avx2"))) inline __m256i BlendLanesAvx2(__m256i s, __m256i d) {
  __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF);
  __m256i ia = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
  return Div255Avx2(_mm256_add_epi16(_mm256_mullo_epi16(s, a), _mm256_mullo_epi16(d, ia)));
}

// Eight pixels; unpacking and packing both work within 128-bit halves, so the
// pixel order survives.
template <bool Modulate>
__attribute__((target("avx2"))) inline __m256i Blend8Avx2(__m256i s, __m256i d, __m256i m) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i slo = _mm256_unpacklo_epi8(s, zero), shi = _mm256_unpackhi_epi8(s, zero);
  if (Modulate) {
    slo = Div255Avx2(_mm256_mullo_epi16(slo, m));
    shi = Div255Avx2(_mm256_mullo_epi16(shi, m));
  }
  __m256i lo = BlendLanesAvx2(slo, _mm256_unpacklo_epi8(d, zero));
  __m256i hi = BlendLanesAvx2(shi, _mm256_unpackhi_epi8(d, zero));
  return _mm256_packus_epi16(lo, hi);
}

__attribute__((target("avx2"))) inline __m256i Modulate8Avx2(__m256i s, __m256i m) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i lo = Div255Avx2(_mm256_mullo_epi16(_mm256_unpacklo_epi8(s, zero), m));
  __m256i hi = Div255Avx2(_mm256_mullo_epi16(_mm256_unpackhi_epi8(s, zero), m));
  return _mm256_packus_epi16(lo, hi);
}

__attribute__((target("avx2"))) void BlendRowAvx2(uint32_t* dst, const uint32_t* src, int32_t n,
                                                  const Modulation& mod) {
  const __m256i alphaMask = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
  // Both 128-bit halves get the same two-pixel pattern, to match the unpacking, which works in
  // each half apart.
  const __m256i m = _mm256_broadcastsi128_si256(ModulationLanes(mod.colour));
  const bool active = mod.active, opaqueColour = (mod.colour >> 24) == 255;
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    __m256i a = _mm256_and_si256(s, alphaMask);
    if (_mm256_testz_si256(a, a)) continue;
    auto* out = reinterpret_cast<__m256i*>(dst + i);
    // All 32 byte flags set make -1 when read as a signed int.
    bool opaque = _mm256_movemask_epi8(_mm256_cmpeq_epi32(a, alphaMask)) == -1;
    if (!active) {
      _mm256_storeu_si256(out, opaque ? s : Blend8Avx2<false>(s, _mm256_loadu_si256(out), m));
    } else if (opaque && opaqueColour) {
      _mm256_storeu_si256(out, Modulate8Avx2(s, m));
    } else {
      _mm256_storeu_si256(out, Blend8Avx2<true>(s, _mm256_loadu_si256(out), m));
    }
  }
  // Leaving the upper halves dirty would slow every SSE instruction after us;
  // the compiler does not always say so itself before a tail call.
  _mm256_zeroupper();
  // Up to seven pixels remain: the SSE2 form takes four of them if it can and passes the last
  // three at most to the plain form.
  BlendRowSse2(dst + i, src + i, n - i, mod);
}
#endif

void FillRowPlain(uint32_t* row, int32_t n, uint32_t colour) { std::fill_n(row, n, colour); }

#ifdef KALENO_RENDER_X86
void FillRowSse2(uint32_t* row, int32_t n, uint32_t colour) {
  const __m128i c = _mm_set1_epi32(static_cast<int32_t>(colour));
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), c);
  FillRowPlain(row + i, n - i, colour);
}

__attribute__((target("avx2"))) void FillRowAvx2(uint32_t* row, int32_t n, uint32_t colour) {
  const __m256i c = _mm256_set1_epi32(static_cast<int32_t>(colour));
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + i), c);
  _mm256_zeroupper();
  FillRowPlain(row + i, n - i, colour);
}
#endif

using BlendRowFn = void (*)(uint32_t*, const uint32_t*, int32_t, const Modulation&);
using FillRowFn = void (*)(uint32_t*, int32_t, uint32_t);

// Lowers a wish to what the processor can do. Only AVX2 is tested, because SSE2 is part of every
// x86-64 processor; builds for other processors have the plain form alone.
RenderSimd Supported(RenderSimd wanted) {
#ifdef KALENO_RENDER_X86
  __builtin_cpu_init();  // static initialisation may come before the library's own detection
  if (wanted == RenderSimd::Avx2 && !__builtin_cpu_supports("avx2")) wanted = RenderSimd::Sse2;
  return wanted;
#else
  (void)wanted;
  return RenderSimd::Plain;
#endif
}

BlendRowFn RowFunction(RenderSimd level) {
#ifdef KALENO_RENDER_X86
  if (level == RenderSimd::Avx2) return BlendRowAvx2;
  if (level == RenderSimd::Sse2) return BlendRowSse2;
#endif
  (void)level;
  return BlendRowPlain;
}

FillRowFn FillFunction(RenderSimd level) {
#ifdef KALENO_RENDER_X86
  if (level == RenderSimd::Avx2) return FillRowAvx2;
  if (level == RenderSimd::Sse2) return FillRowSse2;
#endif
  (void)level;
  return FillRowPlain;
}

// The order of these three matters: they are initialised from top to bottom, and both function
// pointers are chosen from g_simd.
RenderSimd g_simd = Supported(RenderSimd::Avx2);
BlendRowFn g_blendRow = RowFunction(g_simd);
FillRowFn g_fillRow = FillFunction(g_simd);

// Scale 1, no rotation, whole-pixel translation: every texel lands on one
// pixel, so no filtering takes place.
void DrawExact(const Target& t, const CTexture* tex, int32_t ox, int32_t oy, const Modulation& mod) {
  if (mod.active && (mod.colour >> 24) == 0) return;  // every texel's alpha becomes 0
  // Clips to the target and moves the source start by the same amount. With ox = -10 and a 64
  // texel wide texture, columns 0 to 53 are drawn, beginning with texel 10.
  int32_t x0 = std::max(ox, 0), x1 = std::min(ox + tex->width, t.w);
  int32_t y0 = std::max(oy, 0), y1 = std::min(oy + tex->height, t.h);
  if (x0 >= x1) return;
  const BlendRowFn blendRow = g_blendRow;
  for (int32_t y = y0; y < y1; ++y)
    blendRow(t.device->TargetRow(y) + x0, tex->Row(y - oy) + (x0 - ox), x1 - x0, mod);
}

// Any affine mapping: each covered pixel centre maps back into the texture and
// is sampled bilinearly (texel centres at half texels, edges clamped).
void DrawMapped(const Target& t, const CTexture* tex, double sx, double sy, double cx, double cy,
                double rot, double tx, double ty, const Modulation& mod) {
  const int32_t w = tex->width, h = tex->height;
  const double c = std::cos(rot), s = std::sin(rot);
  // Forward mapping of the corners gives the pixels to visit.
  double minX = 1e30, minY = 1e30, maxX = -1e30, maxY = -1e30;
  for (int k = 0; k < 4; ++k) {
    // The corners are scaled before the centre is subtracted, so the centre is given in scaled
    // pixels, not in texels. A negative scale mirrors, which the minimum and maximum below allow
    // for.
    double px = (k & 1) ? w * sx : 0.0, py = (k & 2) ? h * sy : 0.0;
    double dx = px - cx, dy = py - cy;
    double qx = dx * c - dy * s + cx + tx, qy = dx * s + dy * c + cy + ty;
    minX = std::min(minX, qx), maxX = std::max(maxX, qx);
    minY = std::min(minY, qy), maxY = std::max(maxY, qy);
  }
  // Clamps while the value is still a double, since converting one outside the int32_t range is
  // undefined.
  auto clampTo = [](double v, int32_t hi) { return static_cast<int32_t>(std::clamp(v, 0.0, double(hi))); };
  // A pixel belongs to the box when its centre does. An extent from 10.2 to 20.7 gives ceil(9.7) =
  // 10 up to, but not including, ceil(20.2) = 21.
  int32_t X0 = clampTo(std::ceil(minX - 0.5), t.w), X1 = clampTo(std::ceil(maxX - 0.5), t.w);
  int32_t Y0 = clampTo(std::ceil(minY - 0.5), t.h), Y1 = clampTo(std::ceil(maxY - 0.5), t.h);
  if (X0 >= X1 || Y0 >= Y1) return;
  // Inverse: p = S^-1 (R^-1 (q - centre - translation) + centre).
  const double ax = c / sx, ay = -s / sy;  // texel steps per pixel to the right
  // The point on the target where the centre ends up, from which the pixel offsets below are
  // measured.
  const double ex = cx + tx, ey = cy + ty;
  const int64_t limU = static_cast<int64_t>(w) << 16, limV = static_cast<int64_t>(h) << 16;
  // Texture positions are 16.16 fixed point: at scale 2 without rotation one pixel to the right is
  // half a texel, so du is 32768 and dv is 0.
  const int64_t du = std::llround(ax * 65536.0), dv = std::llround(ay * 65536.0);
  for (int32_t Y = Y0; Y < Y1; ++Y) {
    double qx = X0 + 0.5 - ex, qy = Y + 0.5 - ey;
    double pu = (qx * c + qy * s + cx) / sx, pv = (-qx * s + qy * c + cy) / sy;
    // Computed afresh for each row, so the rounding of du and dv adds up only along one row and
    // not down the picture.
    int64_t U = std::llround(pu * 65536.0), V = std::llround(pv * 65536.0);
    uint32_t* dst = t.device->TargetRow(Y);
    for (int32_t X = X0; X < X1; ++X, U += du, V += dv) {
      // The box around a rotated texture also holds pixels outside it. Their centres map beyond
      // the texture and are left untouched.
      if (U < 0 || V < 0 || U >= limU || V >= limV) continue;
      // Moves from texel edges to texel centres. Position 2.75 becomes 2.25, so xa is 2 and fx is
      // 64: three parts of texel 2 and one part of texel 3.
      int64_t u = U - 32768, v = V - 32768;
      int32_t xa = static_cast<int32_t>(u >> 16), ya = static_cast<int32_t>(v >> 16);
      uint32_t fx = static_cast<uint32_t>(u >> 8) & 255, fy = static_cast<uint32_t>(v >> 8) & 255;
      int32_t xb = std::min(xa + 1, w - 1), yb = std::min(ya + 1, h - 1);
      // Must come after xb and yb are derived. In the first half texel xa is -1 and xb is 0, so
      // both samples are texel 0; clamping earlier would mix in texel 1.
      xa = std::max(xa, 0), ya = std::max(ya, 0);
      const uint32_t* r0 = tex->Row(ya);
      const uint32_t* r1 = tex->Row(yb);
      // Alpha is filtered like the colour bytes and independently of them, so the colour stored in
      // clear texels does show in the mix at edges.
      uint32_t p = Lerp(Lerp(r0[xa], r0[xb], fx), Lerp(r1[xa], r1[xb], fx), fy);
      if (mod.active) p = mod.Apply(p);
      dst[X] = BlendOver(p, dst[X]);
    }
  }
}

uint32_t LerpColour(uint32_t a, uint32_t b, double f) {
  if (a == b) return a;
  // The clamp is needed for lines drawn backwards: from 10.0 to 5.0 the first centre is 10.5,
  // which gives f = -0.1. A negative value must not reach the unsigned conversion.
  return Lerp(a, b, static_cast<uint32_t>(std::clamp(f, 0.0, 1.0) * 255.0));
}

// A line from pixel centres along its major axis; the last pixel is left out.
void DrawLine(const Target& t, const RenderVertex& a, const RenderVertex& b) {
  double dx = b.x - a.x, dy = b.y - a.y;
  // Stepping along the longer axis sets one pixel per step and leaves no gaps; a tie goes to x.
  bool xMajor = std::fabs(dx) >= std::fabs(dy);
  double a0 = xMajor ? a.x : a.y, a1 = xMajor ? b.x : b.y;
  double m0 = xMajor ? a.y : a.x;
  double slope = xMajor ? (dx != 0 ? dy / dx : 0) : (dy != 0 ? dx / dy : 0);
  // From 2.5 to 6.5 this visits pixels 2 to 5, and backwards 6 to 3. Lines joined end to end thus
  // do not blend their common pixel twice. A line too short to pass a pixel centre draws nothing.
  int32_t i0 = static_cast<int32_t>(std::ceil(a0 - 0.5)), i1 = static_cast<int32_t>(std::ceil(a1 - 0.5));
  if (i0 == i1) return;
  int32_t step = i1 > i0 ? 1 : -1;
  double len = a1 - a0;
  for (int32_t i = i0; i != i1; i += step) {
    double along = i + 0.5 - a0;
    // Rounds down and not towards zero, so a position of -0.3 becomes -1 and is clipped instead of
    // landing on pixel 0.
    int32_t m = static_cast<int32_t>(std::floor(m0 + along * slope));
    int32_t x = xMajor ? i : m, y = xMajor ? m : i;
    if (x < 0 || y < 0 || x >= t.w || y >= t.h) continue;
    uint32_t colour = LerpColour(a.colour, b.colour, along / len);
    uint32_t* px = t.device->TargetRow(y) + x;
    *px = BlendOver(colour, *px);
  }
}
}  // namespace

// Affects only later calls of CRenderDevice::Create, which then return null; devices that exist go
// on working.
void SetRenderUnavailable(bool unavailable) { g_unavailable = unavailable; }

RenderSimd SetRenderSimd(RenderSimd wanted) {
  // The level and both row functions change together. The level returned can be lower than the one
  // asked for, so callers should use the result.
  g_simd = Supported(wanted);
  g_blendRow = RowFunction(g_simd);
  g_fillRow = FillFunction(g_simd);
  return g_simd;
}

RenderSimd BestRenderSimd() { return Supported(RenderSimd::Avx2); }

// ---------------------------------------------------------------- textures

HRESULT CreateRenderTexture(int width, int height, bool renderTarget, std::unique_ptr<CTexture>* out) {
  if (!out) return D3DERR_INVALIDCALL;
  out->reset();
  if (width < 1 || height < 1 || width > MAX_TEXTURE_SIDE || height > MAX_TEXTURE_SIDE) return D3DERR_INVALIDCALL;
  auto t = std::make_unique<CTexture>();
  t->width = width;
  t->height = height;
  // In bytes, not pixels: a width of 17 needs 68 and gets 128, that is 32 words per row.
  t->pitch = PitchFor(width);
  t->renderTarget = renderTarget;
  size_t words = static_cast<size_t>(t->pitch / 4) * static_cast<size_t>(height);
  // Without the clearing below, the texels of an ordinary texture are undefined until the caller
  // writes them. On failure the caller's pointer stays null, as it was emptied at the start.
  t->memory.reset(new (std::nothrow) uint32_t[words]);
  if (!t->memory) return E_OUTOFMEMORY;
  if (renderTarget) std::memset(t->memory.get(), 0, words * 4);  // a fresh target shows nothing
  *out = std::move(t);
  return D3D_OK;
}

// The reference keeps the device alive as long as the buffer. Unlike a sprite, a buffer does not
// count as a reset blocker and may stay through a reset.
CRenderVertexBuffer::CRenderVertexBuffer(CRenderDevice* device, uint32_t bytes) : device_(device) {
  bytes_.assign(bytes, 0);
  device_->AddRef();
}

CRenderVertexBuffer::~CRenderVertexBuffer() { device_->Release(); }

// Hands out the buffer's own memory, not a copy, so writes count at once and Unlock has nothing to
// do.
HRESULT CRenderVertexBuffer::Lock(void** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = bytes_.data();
  return D3D_OK;
}

HRESULT CRenderVertexBuffer::Unlock() { return D3D_OK; }

// ---------------------------------------------------------------- device

CRenderDevice* CRenderDevice::Create(int32_t width, int32_t height) {
  if (g_unavailable || width <= 0 || height <= 0) return nullptr;
  auto* device = new CRenderDevice(width, height);
  // The constructor cannot report a failed allocation itself, so both buffers are checked here
  // before the device is handed out.
  if (!device->back_ || !device->front_) {
    device->Release();
    return nullptr;
  }
  return device;
}

RenderCaps CRenderDevice::Caps() { return RenderCaps{MAX_TEXTURE_SIDE, MAX_TEXTURE_SIDE, true, false}; }

CRenderDevice::CRenderDevice(int32_t w, int32_t h) : width_(w), height_(h) {
  const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
  back_.reset(static_cast<uint32_t*>(std::calloc(pixels, sizeof(uint32_t))));
  front_.reset(static_cast<uint32_t*>(std::calloc(pixels, sizeof(uint32_t))));
  clearPending_.assign(static_cast<size_t>(h), 0);
}

CRenderDevice::~CRenderDevice() = default;

// Besides answering, each call moves the simulated loss on, so the number of calls matters.
HRESULT CRenderDevice::TestCooperativeLevel() {
  switch (state_) {
    case State::Ok:
      // The query that ends the countdown still answers OK; the loss is seen from the next one on.
      if (lossAfter_ > 0 && --lossAfter_ == 0) state_ = State::Lost;
      return D3D_OK;
    case State::Gone: return D3DERR_DRIVERINTERNALERROR;
    case State::NotReset: return D3DERR_DEVICENOTRESET;
    case State::Lost:
      // With lostQueries_ at 2, two calls report the device lost and the third reports that it can
      // be reset. Only that third call opens the way for Reset, which refuses while the state is
      // Lost.
      if (lostQueries_ > 0) {
        --lostQueries_;
        return D3DERR_DEVICELOST;
      }
      state_ = State::NotReset;
      return D3DERR_DEVICENOTRESET;
  }
  return E_FAIL;
}

HRESULT CRenderDevice::Reset() {
  if (state_ == State::Gone) return D3DERR_DRIVERINTERNALERROR;
  if (state_ == State::Lost) return D3DERR_DEVICELOST;
  // Sprites and render-to-surface objects have to be destroyed before a reset can succeed.
  if (resetBlockers_ > 0) return D3DERR_INVALIDCALL;
  target_ = nullptr;
  state_ = State::Ok;
  return D3D_OK;
}

// With afterQueries at 0 the loss comes at once, otherwise after that many successful queries.
// Negative counts are taken as 0.
void CRenderDevice::ForceLoss(int32_t lostQueries, int32_t afterQueries) {
  if (state_ == State::Gone) return;
  lostQueries_ = std::max(lostQueries, 0);
  lossAfter_ = std::max(afterQueries, 0);
  if (lossAfter_ == 0) state_ = State::Lost;
}

// This state is final: neither Reset nor ForceLoss leads out of it.
void CRenderDevice::ForceGone() { state_ = State::Gone; }

HRESULT CRenderDevice::BeginScene() { return state_ == State::Gone ? D3DERR_DRIVERINTERNALERROR : D3D_OK; }
HRESULT CRenderDevice::EndScene() { return state_ == State::Gone ? D3DERR_DRIVERINTERNALERROR : D3D_OK; }

// The row must lie inside the target. Back-buffer rows follow each other without padding, while a
// texture has its own pitch.
uint32_t* CRenderDevice::TargetRow(int32_t y) {
  if (target_) return target_->Row(y);
  uint32_t* row = back_.get() + static_cast<size_t>(y) * width_;
  // A pending row is filled whole, even when the draw touches only part of it. The counter equals
  // the number of flags still set, so once it is 0 the flags are not read.
  if (pendingRows_ > 0 && clearPending_[y]) {
    g_fillRow(row, width_, clearColour_);
    clearPending_[y] = 0;
    --pendingRows_;
  }
  return row;
}

// Needs the back buffer as target, since TargetRow hands out a texture's rows without looking at
// the flags.
void CRenderDevice::FinishClear() {
  for (int32_t y = 0; pendingRows_ > 0 && y < height_; ++y) TargetRow(y);
}
int32_t CRenderDevice::TargetWidth() const { return target_ ? target_->width : width_; }
int32_t CRenderDevice::TargetHeight() const { return target_ ? target_->height : height_; }

HRESULT CRenderDevice::Clear(uint32_t argb) {
  if (state_ == State::Gone) return D3DERR_DRIVERINTERNALERROR;
  // A lost device reports success here and in the draws, so a frame can run to its end; Present
  // and TestCooperativeLevel report the loss.
  if (state_ != State::Ok) return D3D_OK;
  if (!target_) {
    // Each back-buffer row is filled when it is first drawn on, while it is
    // still in the cache for the draw, or at the latest when it is presented.
    clearColour_ = argb;
    // A second clear before any draw just replaces the colour, and no row is filled twice.
    std::fill(clearPending_.begin(), clearPending_.end(), uint8_t{1});
    pendingRows_ = height_;
    return D3D_OK;
  }
  // The flags belong to the back buffer alone, so a texture is filled immediately.
  for (int32_t y = 0; y < target_->height; ++y) g_fillRow(target_->Row(y), target_->width, argb);
  return D3D_OK;
}

HRESULT CRenderDevice::Present() {
  if (state_ == State::Gone) return D3DERR_DRIVERINTERNALERROR;
  if (state_ != State::Ok) return D3DERR_DEVICELOST;
  // Every frame clears the back buffer first, so handing the buffers over is enough.
  FinishClear();
  // Only the pointers change places. Afterwards the back buffer holds an older frame, not the one
  // just shown.
  std::swap(back_, front_);
  return D3D_OK;
}

HRESULT CRenderDevice::CreateVertexBuffer(uint32_t bytes, CRenderVertexBuffer** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (state_ == State::Gone) return D3DERR_DRIVERINTERNALERROR;
  if (bytes == 0) return D3DERR_INVALIDCALL;
  *out = new CRenderVertexBuffer(this, bytes);
  return D3D_OK;
}

// Null selects the back buffer again. The texture is not copied, so it must stay alive while it is
// the target.
HRESULT CRenderDevice::SetRenderTarget(CTexture* target) {
  if (target && !target->renderTarget) return D3DERR_INVALIDCALL;
  target_ = target;
  return D3D_OK;
}

HRESULT CRenderDevice::DrawLineList(const CRenderVertexBuffer* buffer, uint32_t startVertex, uint32_t lines) {
  if (!buffer) return D3DERR_INVALIDCALL;
  if (state_ == State::Gone) return D3DERR_DRIVERINTERNALERROR;
  // Counted in 64 bits: in 32 bits, 0x80000000 lines would wrap to 0 vertices and pass the size
  // check.
  uint64_t end = static_cast<uint64_t>(startVertex) + 2ull * lines;
  if (end * sizeof(RenderVertex) > buffer->Size()) return D3DERR_INVALIDCALL;
  if (state_ != State::Ok) return D3D_OK;
  Target t{this, TargetWidth(), TargetHeight()};
  const RenderVertex* v = buffer->Vertices() + startVertex;
  for (uint32_t i = 0; i < lines; ++i) DrawLine(t, v[2 * i], v[2 * i + 1]);
  return D3D_OK;
}

// ---------------------------------------------------------------- sprites

HRESULT CRenderSprite::Create(CRenderDevice* device, CRenderSprite** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (!device) return D3DERR_INVALIDCALL;
  if (!device->IsUsable()) return D3DERR_DRIVERINTERNALERROR;
  *out = new CRenderSprite(device);
  return D3D_OK;
}

CRenderSprite::CRenderSprite(CRenderDevice* device) : device_(device) {
  device_->AddRef();
  ++device_->resetBlockers_;
}

CRenderSprite::~CRenderSprite() {
  --device_->resetBlockers_;
  device_->Release();
}

// Begin and End only enforce their pairing; nothing is collected between them, as Draw paints
// immediately.
HRESULT CRenderSprite::Begin() {
  if (begun_) return D3DERR_INVALIDCALL;
  begun_ = true;
  return D3D_OK;
}

HRESULT CRenderSprite::End() {
  if (!begun_) return D3DERR_INVALIDCALL;
  begun_ = false;
  return D3D_OK;
}

HRESULT CRenderSprite::Draw(const CTexture* texture, const RenderVec2* scale, const RenderVec2* centre,
                                 float rotation, const RenderVec2* translation, uint32_t colour) {
  if (!begun_ || !texture) return D3DERR_INVALIDCALL;
  if (device_->drawFault_ != D3D_OK) return device_->drawFault_;
  if (!device_->IsUsable()) return D3DERR_DRIVERINTERNALERROR;
  if (device_->IsLost()) return D3D_OK;
  // A draw would otherwise read texels that it is overwriting.
  if (texture == device_->target_) return D3DERR_INVALIDCALL;
  float sx = scale ? scale->x : 1.0f, sy = scale ? scale->y : 1.0f;
  float cx = centre ? centre->x : 0.0f, cy = centre ? centre->y : 0.0f;
  float tx = translation ? translation->x : 0.0f, ty = translation ? translation->y : 0.0f;
  // A scale of 0 would be a division by zero in the inverse mapping, and values that are not
  // finite have no pixel position. Such a draw does nothing and counts as a success.
  if (sx == 0.0f || sy == 0.0f || !std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(tx) ||
      !std::isfinite(ty) || !std::isfinite(rotation) || !std::isfinite(cx) || !std::isfinite(cy))
    return D3D_OK;
  Target t{device_, device_->TargetWidth(), device_->TargetHeight()};
  Modulation mod(colour);
  // The centre is not tested because without rotation it cancels out. The bound of 1e9 keeps the
  // conversion to int32_t, and the later sum with the texture size, in range. A translation such
  // as 10.5 goes to the filtered path.
  if (rotation == 0.0f && sx == 1.0f && sy == 1.0f && tx == std::floor(tx) && ty == std::floor(ty) &&
      std::fabs(tx) < 1e9f && std::fabs(ty) < 1e9f) {
    DrawExact(t, texture, static_cast<int32_t>(tx), static_cast<int32_t>(ty), mod);
    return D3D_OK;
  }
  DrawMapped(t, texture, sx, sy, cx, cy, rotation, tx, ty, mod);
  return D3D_OK;
}

// ---------------------------------------------------------------- render to surface

HRESULT CRenderToSurface::Create(CRenderDevice* device, int32_t width, int32_t height,
                                      CRenderToSurface** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (!device || width <= 0 || height <= 0) return D3DERR_INVALIDCALL;
  if (!device->IsUsable()) return D3DERR_DRIVERINTERNALERROR;
  *out = new CRenderToSurface(device, width, height);
  return D3D_OK;
}

CRenderToSurface::CRenderToSurface(CRenderDevice* device, int32_t w, int32_t h)
    : device_(device), width_(w), height_(h) {
  device_->AddRef();
  ++device_->resetBlockers_;
}

CRenderToSurface::~CRenderToSurface() {
  // Gives the device its former target back when the object is destroyed in the middle of a scene;
  // this has to happen before the reference is released.
  if (inScene_) EndScene();
  --device_->resetBlockers_;
  device_->Release();
}

HRESULT CRenderToSurface::BeginScene(CTexture* surface) {
  if (inScene_ || !surface || !surface->renderTarget || surface->width != width_ || surface->height != height_)
    return D3DERR_INVALIDCALL;
  // The former target may be another texture, and EndScene returns to it. It cannot be dropped by
  // a reset meanwhile, because this object blocks one.
  previous_ = device_->RenderTarget();
  HRESULT r = device_->SetRenderTarget(surface);
  if (r != D3D_OK) return r;
  // Set before the device is asked, because the target has already changed: even if the device
  // then reports an error, EndScene must be able to restore it.
  inScene_ = true;
  return device_->BeginScene();
}

HRESULT CRenderToSurface::EndScene() {
  if (!inScene_) return D3DERR_INVALIDCALL;
  inScene_ = false;
  // SetRenderTarget does not look at the device state, so the old target comes back even when the
  // device is gone and the call below fails.
  device_->SetRenderTarget(previous_);
  previous_ = nullptr;
  return device_->EndScene();
}
