#include "app/frame_scale.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KALENO_SCALE_X86 1
#endif

namespace {

ScalePath g_forced = ScalePath::Best;

int32_t RoundEdge(double v) { return static_cast<int32_t>(std::floor(v + 0.5)); }

// Where destination pixel `d` samples: the left (or upper) source pixel and the
// weight (0..255) of the one after it; the edges repeat.
struct Tap {
  int32_t index;
  int32_t weight;
};
Tap TapOfFixed(int32_t fixed, int32_t size) {
  int32_t i = fixed >> 16;
  if (i < 0) return {0, 0};
  if (i >= size - 1) return {size - 1, 0};
  return {i, (fixed & 0xFFFF) >> 8};
}
// The sample position of pixel `d` in 16.16 fixed point from the source
// rectangle's edge, centres on whole values.
struct Axis {
  double inv, off;
  int32_t origin, size;
  int32_t Fixed(int32_t d) const {
    return static_cast<int32_t>(((d + 0.5) * inv + off) * 65536.0) - 32768 - origin * 65536;
  }
};
// Along a row Qt steps the position by a whole fixed-point increment from the
// start of each run of kRun pixels; the same steps keep its look.
constexpr int32_t kRun = 2048;
Tap ColumnTap(int32_t d, int32_t coverLeft, const Axis& x) {
  const int32_t start = coverLeft + (d - coverLeft) / kRun * kRun;
  const int32_t step = static_cast<int32_t>(x.inv * 65536.0);
  return TapOfFixed(x.Fixed(start) + (d - start) * step, x.size);
}

inline uint32_t Lerp(uint32_t a, uint32_t b, int32_t w) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    int32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    out |= static_cast<uint32_t>(ca + (((cb - ca) * w) >> 8)) << shift;
  }
  return out;
}

// The columns of one paint: per destination pixel its tap into the padded
// source row, and the weight as four 16-bit lanes (times 2) for the vector code.
struct Columns {
  std::vector<int32_t> index;
  std::vector<int32_t> weight;
  std::vector<uint64_t> lanes;
};

// Along a row of the destination, from a row of blended source pixels; the
// picture comes out opaque.
void HorizontalPlain(const uint32_t* row, const Columns& c, int32_t from, int32_t n, uint32_t* out) {
  for (int32_t i = from; i < n; ++i)
    out[i] = Lerp(row[c.index[i]], row[c.index[i] + 1], c.weight[i]) | 0xFF000000u;
}
// Between two source rows.
void VerticalPlain(const uint32_t* a, const uint32_t* b, int32_t w, int32_t from, int32_t n, uint32_t* out) {
  for (int32_t i = from; i < n; ++i) out[i] = Lerp(a[i], b[i], w);
}

#ifdef KALENO_SCALE_X86
// a + (b - a) * w / 256 per 16-bit channel, rounded down: (b - a) << 7 and
// w << 1 keep the product inside pmulhw's reach.
inline __m128i Lerp16(__m128i a, __m128i b, __m128i w2) {
  return _mm_add_epi16(a, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(b, a), 7), w2));
}

// The picture is written once and read back only by the window system:
// streaming stores spare the cache the read of every line they fill. The
// pixels before the first aligned one go the plain way.
int32_t Unaligned(const uint32_t* out, int32_t n, uintptr_t align) {
  return std::min<int32_t>(n, static_cast<int32_t>((align - reinterpret_cast<uintptr_t>(out) % align) % align / 4));
}

void HorizontalSse2(const uint32_t* row, const Columns& c, int32_t n, uint32_t* out) {
  const __m128i zero = _mm_setzero_si128(), opaque = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
  int32_t i = Unaligned(out, n, 16);
  HorizontalPlain(row, c, 0, i, out);
  for (; i + 4 <= n; i += 4) {
    const int32_t* x = &c.index[i];
    __m128i p0 = _mm_set_epi32(row[x[3]], row[x[2]], row[x[1]], row[x[0]]);
    __m128i p1 = _mm_set_epi32(row[x[3] + 1], row[x[2] + 1], row[x[1] + 1], row[x[0] + 1]);
    __m128i wlo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&c.lanes[i]));
    __m128i whi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&c.lanes[i + 2]));
    __m128i lo = Lerp16(_mm_unpacklo_epi8(p0, zero), _mm_unpacklo_epi8(p1, zero), wlo);
    __m128i hi = Lerp16(_mm_unpackhi_epi8(p0, zero), _mm_unpackhi_epi8(p1, zero), whi);
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
  }
  HorizontalPlain(row, c, i, n, out);
}

void VerticalSse2(const uint32_t* a, const uint32_t* b, int32_t w, int32_t from, int32_t n, uint32_t* out) {
  const __m128i zero = _mm_setzero_si128(), w2 = _mm_set1_epi16(static_cast<int16_t>(w << 1));
  int32_t i = from;
  for (; i + 4 <= n; i += 4) {
    __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    __m128i lo = Lerp16(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero), w2);
    __m128i hi = Lerp16(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero), w2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
  }
  VerticalPlain(a, b, w, i, n, out);
}

__attribute__((target("avx2"))) inline __m256i Lerp16x2(__m256i a, __m256i b, __m256i w2) {
  return _mm256_add_epi16(a, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(b, a), 7), w2));
}

// Eight pixels at a time: when their taps lie within eight source pixels (any
// enlargement beyond 7/6), one load and two permutes fetch both neighbours.
__attribute__((target("avx2"))) void HorizontalAvx2(const uint32_t* row, const Columns& c, int32_t n,
                                                    uint32_t* out) {
  const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1);
  const __m256i opaque = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
  int32_t i = Unaligned(out, n, 32);
  HorizontalPlain(row, c, 0, i, out);
  for (; i + 8 <= n; i += 8) {
    const int32_t base = c.index[i];
    if (c.index[i + 7] + 1 - base > 7) {
      HorizontalPlain(row, c, i, i + 8, out);
      continue;
    }
    __m256i perm = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(&c.index[i])),
                                    _mm256_set1_epi32(base));
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + base));
    __m256i p0 = _mm256_permutevar8x32_epi32(v, perm);
    __m256i p1 = _mm256_permutevar8x32_epi32(v, _mm256_add_epi32(perm, one));
    // The unpacks work within each half: pixels 0,1,4,5 then 2,3,6,7.
    const __m128i* w = reinterpret_cast<const __m128i*>(&c.lanes[i]);
    __m256i wlo = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(w)), _mm_loadu_si128(w + 2), 1);
    __m256i whi = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(w + 1)), _mm_loadu_si128(w + 3), 1);
    __m256i lo = Lerp16x2(_mm256_unpacklo_epi8(p0, zero), _mm256_unpacklo_epi8(p1, zero), wlo);
    __m256i hi = Lerp16x2(_mm256_unpackhi_epi8(p0, zero), _mm256_unpackhi_epi8(p1, zero), whi);
    _mm256_stream_si256(reinterpret_cast<__m256i*>(out + i), _mm256_or_si256(_mm256_packus_epi16(lo, hi), opaque));
  }
  HorizontalPlain(row, c, i, n, out);
}

__attribute__((target("avx2"))) void VerticalAvx2(const uint32_t* a, const uint32_t* b, int32_t w, int32_t from,
                                                  int32_t n, uint32_t* out) {
  const __m256i zero = _mm256_setzero_si256(), w2 = _mm256_set1_epi16(static_cast<int16_t>(w << 1));
  int32_t i = from;
  for (; i + 8 <= n; i += 8) {
    __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    __m256i lo = Lerp16x2(_mm256_unpacklo_epi8(va, zero), _mm256_unpacklo_epi8(vb, zero), w2);
    __m256i hi = Lerp16x2(_mm256_unpackhi_epi8(va, zero), _mm256_unpackhi_epi8(vb, zero), w2);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(lo, hi));
  }
  VerticalPlain(a, b, w, i, n, out);
}
#endif

ScalePath Resolve() {
#ifdef KALENO_SCALE_X86
  if (g_forced != ScalePath::Best) return g_forced;
  static const ScalePath best = __builtin_cpu_supports("avx2") ? ScalePath::Avx2 : ScalePath::Sse2;
  return best;
#else
  return ScalePath::Plain;
#endif
}

}  // namespace

void ForceScalePath(ScalePath path) { g_forced = path; }

PixelRect CoveredPixels(const ScaleJob& job) {
  return {RoundEdge(job.left), RoundEdge(job.top), RoundEdge(job.left + job.srcW * job.scaleX),
          RoundEdge(job.top + job.srcH * job.scaleY)};
}

void ScaleBilinear(const ScaleJob& job, const PixelRect& want) {
  if (!job.src || !job.dst || job.srcW <= 0 || job.srcH <= 0 || job.scaleX <= 0 || job.scaleY <= 0) return;
  const PixelRect cover = CoveredPixels(job);
  const PixelRect a{std::max(want.left, cover.left), std::max(want.top, cover.top),
                    std::min(want.right, cover.right), std::min(want.bottom, cover.bottom)};
  if (a.Empty()) return;
  const int32_t n = a.right - a.left;
  auto srcRow = [&](int32_t r) { return job.src + static_cast<std::ptrdiff_t>(job.srcY + r) * job.srcStride + job.srcX; };
  auto dstRow = [&](int32_t y) { return job.dst + static_cast<std::ptrdiff_t>(y) * job.dstStride + a.left; };

  // Unscaled at a whole-pixel place: a copy, as Qt draws it.
  if (job.scaleX == 1.0 && job.scaleY == 1.0 && job.left == std::floor(job.left) && job.top == std::floor(job.top)) {
    const int32_t dx = static_cast<int32_t>(job.left), dy = static_cast<int32_t>(job.top);
    for (int32_t y = a.top; y < a.bottom; ++y)
      std::memcpy(dstRow(y), srcRow(y - dy) + (a.left - dx), static_cast<size_t>(n) * 4);
    return;
  }

  // Without a matrix: the same, nudged as Qt does (positions on a whole pixel
  // round down).
  constexpr double nudge = 1.0 / 65536;
  const Axis ax = job.invX != 0 ? Axis{job.invX, job.offX, job.srcX, job.srcW}
                                : Axis{1 / job.scaleX, job.srcX - job.left / job.scaleX - nudge, job.srcX, job.srcW};
  const Axis ay = job.invY != 0 ? Axis{job.invY, job.offY, job.srcY, job.srcH}
                                : Axis{1 / job.scaleY, job.srcY - job.top / job.scaleY - nudge, job.srcY, job.srcH};
  Columns c;
  c.index.resize(n);
  c.weight.resize(n);
  c.lanes.resize(n);
  for (int32_t i = 0; i < n; ++i) {
    Tap t = ColumnTap(a.left + i, cover.left, ax);
    c.index[i] = t.index;
    c.weight[i] = t.weight;
    c.lanes[i] = 0x0001000100010001ull * static_cast<uint64_t>(t.weight << 1);
  }
  // Qt's order: the two source rows blended first, then along the row. The
  // blended row holds eight repeats of its last pixel, so the pixel after any
  // tap and the vector loads stay inside.
  const int32_t first = c.index[0], end = std::min(c.index[n - 1] + 2, job.srcW);
  std::vector<uint32_t> blended(static_cast<size_t>(job.srcW) + 8);
  const ScalePath path = Resolve();
  for (int32_t y = a.top; y < a.bottom; ++y) {
    Tap t = TapOfFixed(ay.Fixed(y), job.srcH);
    const uint32_t* upper = srcRow(t.index);
    const uint32_t* lower = srcRow(std::min(t.index + 1, job.srcH - 1));
    uint32_t* row = blended.data();
    uint32_t* out = dstRow(y);
#ifdef KALENO_SCALE_X86
    if (path == ScalePath::Avx2)
      VerticalAvx2(upper, lower, t.weight, first, end, row);
    else if (path == ScalePath::Sse2)
      VerticalSse2(upper, lower, t.weight, first, end, row);
    else
#endif
      VerticalPlain(upper, lower, t.weight, first, end, row);
    if (end == job.srcW) std::fill(blended.begin() + job.srcW, blended.end(), row[job.srcW - 1]);
#ifdef KALENO_SCALE_X86
    if (path == ScalePath::Avx2)
      HorizontalAvx2(row, c, n, out);
    else if (path == ScalePath::Sse2)
      HorizontalSse2(row, c, n, out);
    else
#endif
      HorizontalPlain(row, c, 0, n, out);
  }
#ifdef KALENO_SCALE_X86
  _mm_sfence();
#endif
}
