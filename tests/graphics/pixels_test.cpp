/*
 * Checks the pixel routines against exact 32-bit results: blends, cross-fades, darkening, tinting,
 * fills, copies, a mask wipe, a mosaic and a scaled blend. Template adapters bring the blends into
 * one call shape, so that one table and one loop can drive them. The small tests fix worked
 * results for the plain and the Mmx rules. Two larger ones take the output of the PLAIN path as
 * the reference and hold the SSE2 and AVX2 paths to it. The chosen path and MmxEnabled outlive a
 * test, so the tests that change them save the old value and put it back.
 */
#include "graphics/pixels.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "graphics/dib.h"

namespace {

using Blend = void (*)(uint32_t*, int, const uint32_t*, int, int, int, int);

// The blends with an own value, in one shape for the table.
template <void (*F)(uint32_t*, int, const uint32_t*, int, int, int, uint8_t)>
void WithValue(uint32_t* d, int dp, const uint32_t* s, int w, int h, int sp, int v) {
  // The table carries an int because DarkenPixels takes negative amounts. The cast keeps the low
  // byte alone, so a value for these blends has to lie within 0 to 255.
  F(d, dp, s, w, h, sp, static_cast<uint8_t>(v));
}
template <void (*F)(uint32_t*, int, const uint32_t*, int, int, int)>
void NoValue(uint32_t* d, int dp, const uint32_t* s, int w, int h, int sp, int) {
  F(d, dp, s, w, h, sp);
}

// A cross-fade of the source with the destination into the destination, and a
// darkening of the whole destination: the blend shape, for the table below.
template <void (*F)(uint32_t*, int, const uint32_t*, int, const uint32_t*, int, int, int, uint8_t)>
void FadeInPlace(uint32_t* d, int dp, const uint32_t* s, int w, int h, int sp, int f) {
  // CrossFade counts its pitches in bytes, the blends in pixels, hence the times 4. The
  // destination goes in again as the second source, so the factor weighs the source and 255 minus
  // the factor weighs what was there.
  F(d, dp * 4, s, sp * 4, d, dp * 4, w, h, static_cast<uint8_t>(f));
}
// Source and width are ignored and the pitch stands in for the width, so the gap to the right of
// each row is darkened too.
void DarkenWhole(uint32_t* d, int dp, const uint32_t*, int, int h, int, int amount) { DarkenPixels(d, dp, h, amount); }

// One source pixel over one destination pixel, with the result wanted from each rule set.
struct BlendCase {
  const char* what;
  Blend plain, mmx;
  uint32_t src, dst;
  int value;
  uint32_t plainWant, mmxWant;
  uint32_t mmxMask = 0xFFFFFFFF;  // bytes the second rule defines
};

// Half red over blue: alpha 128 gives red 255 * 128 >> 8 = 127 and leaves blue 255 * 127 >> 8 =
// 126; the plain rule keeps the destination's alpha 0x40, the Mmx rule yields 0xFF. In the dark
// rows white at 127 becomes 255 * 127 >> 8 = 126, which is the plain result at both alphas. The
// Mmx result is weighted by alpha: at 128 it is 126 * 128 >> 8 = 63 plus 126 from the destination,
// 189 or 0xBD.
const BlendCase kBlendCases[] = {
    {"opaque white over black", NoValue<BlendAlpha>, NoValue<BlendAlphaMmx>, 0xFFFFFFFF, 0x00000000, 0,
     0x00FEFEFE, 0xFFFFFFFF},
    {"transparent source skipped", NoValue<BlendAlpha>, NoValue<BlendAlphaMmx>, 0x00FFFFFF, 0x12345678, 0,
     0x12345678, 0x12345678},
    {"half red over blue", NoValue<BlendAlpha>, NoValue<BlendAlphaMmx>, 0x80FF0000, 0x400000FF, 0, 0x407F007E,
     0xFF7F007E},
    {"scaled: alpha 255 with g 128 weighs 127", WithValue<BlendAlphaScaled>, WithValue<BlendAlphaScaledMmx>,
     0xFFFFFFFF, 0x33000000, 128, 0x337E7E7E, 0x007E7E7E, 0x00FFFFFF},
    {"scaled: weight rounding to 0 is skipped", WithValue<BlendAlphaScaled>, WithValue<BlendAlphaScaledMmx>,
     0x01FFFFFF, 0x12345678, 254, 0x12345678, 0x12345678},
    {"dark k 127, a 255", WithValue<BlendAlphaDark>, WithValue<BlendAlphaDarkMmx>, 0xFFFFFFFF, 0x55FFFFFF, 127,
     0x557E7E7E, 0x007D7D7D, 0x00FFFFFF},
    {"dark k 127, a 128", WithValue<BlendAlphaDark>, WithValue<BlendAlphaDarkMmx>, 0x80FFFFFF, 0x55FFFFFF, 127,
     0x557E7E7E, 0x00BDBDBD, 0x00FFFFFF},
    {"dark transparent skipped", WithValue<BlendAlphaDark>, WithValue<BlendAlphaDarkMmx>, 0x00FFFFFF, 0x12345678,
     0, 0x12345678, 0x12345678},
    {"copy dark k 0 is black", WithValue<CopyDark>, WithValue<CopyDarkMmx>, 0xFF80FF10, 0x66000000, 0, 0x66000000,
     0x00000000, 0x00FFFFFF},
    {"copy dark k 254 subtracts 1", WithValue<CopyDark>, WithValue<CopyDarkMmx>, 0xFF80FF00, 0x66000000, 254,
     0x667FFE00, 0x007FFE00, 0x00FFFFFF},
};

TEST(PixelRules, BlendTableOverBothRuleSets) {
  for (const BlendCase& c : kBlendCases) {
    SCOPED_TRACE(c.what);
    uint32_t d = c.dst;
    c.plain(&d, 1, &c.src, 1, 1, 1, c.value);
    EXPECT_EQ(d, c.plainWant) << std::hex << d;
    // The plain call has overwritten the pixel; without the reload the second rule would blend
    // onto the first one's result.
    d = c.dst;
    c.mmx(&d, 1, &c.src, 1, 1, 1, c.value);
    // Rows with the mask 0x00FFFFFF leave the alpha byte of the Mmx result open.
    EXPECT_EQ(d & c.mmxMask, c.mmxWant & c.mmxMask) << std::hex << d;
  }
}

TEST(PixelRules, BlendsWalkRectanglesByTheirOwnPitches) {
  // 2x2 source inside a 3-wide buffer, destination inside a 4-wide one.
  std::vector<uint32_t> src = {0xFFFFFFFF, 0xFFFFFFFF, 0xAAAAAAAA, 0xFFFFFFFF, 0xFFFFFFFF, 0xAAAAAAAA};
  std::vector<uint32_t> dst(8, 0x01020304);
  // Both pitches count pixels. A wrong source pitch would pull in the 0xAAAAAAAA column, and a
  // wrong destination pitch would touch the 0x01020304 columns.
  BlendAlphaMmx(dst.data(), 4, src.data(), 2, 2, 3);
  EXPECT_EQ(dst, (std::vector<uint32_t>{0xFFFFFFFF, 0xFFFFFFFF, 0x01020304, 0x01020304, 0xFFFFFFFF, 0xFFFFFFFF,
                                        0x01020304, 0x01020304}));
}

TEST(PixelRules, WideRectanglesFollowThePixelRule) {
  // Many pixels at once must give what each pixel gives alone, alpha 0 and 255 included.
  const int w = 37, h = 3, pitch = 41;
  std::vector<uint32_t> src(pitch * h), dst(pitch * h);
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (size_t i = 0; i < src.size(); ++i) {
    uint32_t v = next();
    // Of five pixels in a row one is transparent, one is opaque and three keep the random top byte
    // as alpha.
    uint32_t a = i % 5 == 0 ? 0 : i % 5 == 1 ? 255 : v >> 24;
    src[i] = (v & 0xFFFFFF) | a << 24;
    dst[i] = next();
  }
  for (auto blend : {BlendAlpha, BlendAlphaMmx}) {
    // Both copies keep the 4 spare pixels at the end of each row, so the comparison also catches a
    // write beyond the width.
    std::vector<uint32_t> whole = dst, single = dst;
    blend(whole.data(), pitch, src.data(), w, h, pitch);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) blend(&single[y * pitch + x], 1, &src[y * pitch + x], 1, 1, 1);
    EXPECT_EQ(whole, single);
  }
}

// Every instruction set this processor has must give the bytes of the pixel-at-a-time
// rules: odd widths and pitches leave tails, and runs of one alpha fill whole groups.
TEST(PixelRules, EveryInstructionSetGivesThePlainBytes) {
  // A routine, and the values to run it with. Blends without a value still list one, or the inner
  // loop would not run them at all.
  struct Rule {
    const char* what;
    Blend blend;
    std::vector<int> values;
  };
  const std::vector<int> levels = {0, 1, 127, 128, 254, 255};
  const Rule rules[] = {
      {"BlendAlpha", NoValue<BlendAlpha>, {0}},
      {"BlendAlphaMmx", NoValue<BlendAlphaMmx>, {0}},
      {"BlendAlphaScaled", WithValue<BlendAlphaScaled>, levels},
      {"BlendAlphaScaledMmx", WithValue<BlendAlphaScaledMmx>, levels},
      {"BlendAlphaDark", WithValue<BlendAlphaDark>, levels},
      {"BlendAlphaDarkMmx", WithValue<BlendAlphaDarkMmx>, levels},
      {"CopyDark", WithValue<CopyDark>, levels},
      {"CopyDarkMmx", WithValue<CopyDarkMmx>, levels},
      {"CrossFade", FadeInPlace<CrossFade>, levels},
      {"CrossFadeMmx", FadeInPlace<CrossFadeMmx>, levels},
      {"DarkenPixels", DarkenWhole, {-300, -255, -128, -1, 0, 40}},
  };
  struct Shape {
    int width, height, srcPitch, dstPitch;
  };
  // In the 8 by 2 shape the rows touch. The other shapes of more than one row have both pitches
  // wider than the rectangle, so a write into the gap shows.
  const Shape shapes[] = {{1, 1, 1, 1},    {3, 2, 5, 7},    {7, 3, 9, 11},   {8, 2, 8, 8},
                          {9, 4, 13, 10},  {17, 3, 19, 23}, {33, 5, 37, 41}, {67, 4, 71, 69}};
  // A fixed seed gives the same pixels in each run, so a failure can be repeated.
  uint32_t seed = 2024;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  const uint32_t edgeAlphas[] = {0, 1, 254, 255};
  const PixelPath paths[] = {PixelPath::SSE2, PixelPath::AVX2};
  if (BestPixelPath() != PixelPath::AVX2) std::printf("this processor lacks AVX2: its path goes untested\n");
  // The call hands back the path in use before, which the last line of the test restores.
  PixelPath was = UsePixelPath(PixelPath::PLAIN);
  for (const Shape& shape : shapes) {
    std::vector<uint32_t> src(size_t(shape.srcPitch) * shape.height), dst(size_t(shape.dstPitch) * shape.height);
    // Runs of 1 to 20 pixels share an edge alpha or take random ones.
    for (size_t i = 0; i < src.size();) {
      // The top three bits give 0 to 7. Kinds 0 to 3 pick one edge alpha for the whole run, 4 to 7
      // let each pixel keep its random one, so about half of the runs are uniform.
      uint32_t kind = next() >> 29, run = 1 + (next() >> 16) % 20;
      for (; run > 0 && i < src.size(); --run, ++i) {
        uint32_t v = next();
        src[i] = (v & 0xFFFFFF) | (kind < 4 ? edgeAlphas[kind] : v >> 24) << 24;
      }
    }
    for (uint32_t& p : dst) p = next();
    for (const Rule& rule : rules) {
      for (int value : rule.values) {
        SCOPED_TRACE(testing::Message() << rule.what << " value " << value << " width " << shape.width);
        // Each rule and value starts from the same untouched destination, so no result depends on
        // the cases before it.
        std::vector<uint32_t> want = dst;
        UsePixelPath(PixelPath::PLAIN);
        rule.blend(want.data(), shape.dstPitch, src.data(), shape.width, shape.height, shape.srcPitch, value);
        for (PixelPath path : paths) {
          // Relies on the PixelPath values rising with the instruction set: a path above the best
          // one is skipped because this processor cannot run it.
          if (path > BestPixelPath()) continue;
          UsePixelPath(path);
          std::vector<uint32_t> got = dst;
          rule.blend(got.data(), shape.dstPitch, src.data(), shape.width, shape.height, shape.srcPitch, value);
          EXPECT_EQ(got, want) << "path " << static_cast<int>(path);
        }
      }
    }
  }
  UsePixelPath(was);
}

// CopyGrey has no Mmx twin here; the global MmxEnabled picks its rule. White gives 254 under the
// second rule, which is 255 * 255 >> 8.
TEST(PixelRules, CopyGreyFollowsTheProbedRuleSet) {
  struct {
    uint32_t src;
    uint8_t mmx;
    uint32_t want, mask;
  } cases[] = {
      {0xFFFF0000, 0, 0x00000000, 0x00FFFFFF},  // pure red: its green byte
      {0xFF00C000, 0, 0x00C0C0C0, 0x00FFFFFF},
      {0xFFFF0000, 1, 0x004B4B4B, 0xFFFFFFFF},  // 76 * 255 >> 8 = 75, alpha 0
      {0xFFFFFFFF, 1, 0x00FEFEFE, 0xFFFFFFFF},
  };
  uint8_t saved = MmxEnabled;
  for (auto& c : cases) {
    MmxEnabled = c.mmx;
    uint32_t d = 0x77777777;
    CopyGrey(&d, 1, &c.src, 1, 1, 1);
    // The wanted value is not masked, so a row's want must be zero wherever its mask is.
    EXPECT_EQ(d & c.mask, c.want) << std::hex << c.src << " mmx " << int(c.mmx);
  }
  // A failed EXPECT does not leave the test, so a mismatch in the loop still reaches this restore.
  MmxEnabled = saved;
}

TEST(PixelRules, CrossFadeBothRuleSets) {
  struct {
    uint32_t p, q;
    uint8_t f;
    uint32_t want;
  } cases[] = {
      {0xFF102030, 0xFFFFFFFF, 0, 0xFEFEFEFE},    // second source times 255/256
      {0xFFFFFFFF, 0xFF102030, 255, 0xFEFEFEFE},  // first source times 255/256
      {0x00123456, 0xFF808080, 100, 0x9A808080},  // transparent first: q's colour, alpha 255*155>>8
      {0x00123456, 0xFF808080, 255, 0x00808080},
      {0xC0102030, 0x00FFFFFF, 100, 0x4B102030},  // transparent second: p's colour, alpha 192*100>>8
      {0x80FF0000, 0xFF0000FF, 128, 0xBE7F007E},
  };
  // Unlike the blends, both functions must give the same words. In the last row alpha is 128 * 128
  // >> 8 = 64 plus 255 * 127 >> 8 = 126, together 190 or 0xBE; red is 127 and blue 126.
  for (auto fn : {CrossFade, CrossFadeMmx}) {
    for (auto& c : cases) {
      uint32_t d = 0;
      fn(&d, 4, &c.p, 4, &c.q, 4, 1, 1, c.f);
      EXPECT_EQ(d, c.want) << std::hex << c.p << " " << c.q << " f " << std::dec << int(c.f);
    }
  }
}

TEST(PixelRules, DarkenTintAndHsv) {
  // Amounts are held to -255 to 0: -300 acts as -255, and 40 as 0. At -128 a byte of 128 becomes
  // 128 * 127 >> 8 = 63. Amount 0 is no plain copy: white drops to 254 and the alpha to 0, while
  // the negative rows keep alpha times 255 / 256.
  struct {
    int amount;
    uint32_t in, want;
  } darken[] = {
      {-255, 0x80FFFFFF, 0x7F000000}, {-300, 0x80FFFFFF, 0x7F000000}, {0, 0xFFFFFFFF, 0x00FEFEFE},
      {40, 0xFFFFFFFF, 0x00FEFEFE},   {-128, 0xFF808080, 0xFE3F3F3F},
  };
  for (auto& c : darken) {
    uint32_t p = c.in;
    DarkenPixels(&p, 1, 1, c.amount);
    EXPECT_EQ(p, c.want) << "amount " << c.amount;
  }

  // A factor of 64 means unchanged, so 50 % is 96 and blue 16 becomes 16 * 96 / 64 = 24, 0x18. The
  // arguments run red, green, blue, then the number of pixels.
  uint32_t tint[] = {0x80409010, 0x80409010, 0x80409010};
  TintPixels(&tint[0], 100, 100, 100, 1);
  TintPixels(&tint[1], -100, -100, -100, 1);
  TintPixels(&tint[2], 0, 299, 50, 1);
  EXPECT_EQ(tint[0], 0x8080FF20u);  // doubled, capped at 255
  EXPECT_EQ(tint[1], 0x80000000u);
  EXPECT_EQ(tint[2], 0x8040FF18u);  // factor 255 caps; 50 % gives factor 96

  uint32_t hsv[] = {0x7FFF0000, 0x11FF0000};
  // The count of 1 leaves the second pixel for the next call.
  AdjustHsvPixels(hsv, 120, 0, 0, 1);
  EXPECT_EQ(hsv[0], 0x7F00FF00u);  // red turned to green, alpha kept
  AdjustHsvPixels(&hsv[1], -400, 0, 0, 1);
  EXPECT_EQ(hsv[1], 0x11FF0000u);  // a hue off the wheel leaves the colour
  uint32_t grey = 0xFF4080C0;
  // Without saturation all three colours rise to the largest one, 0xC0; the check allows 1 for
  // rounding on the way through HSV.
  AdjustHsvPixels(&grey, 0, -100, 0, 1);
  uint32_t b = grey & 0xFF, g = (grey >> 8) & 0xFF, r = (grey >> 16) & 0xFF;
  EXPECT_EQ(r, g);
  EXPECT_EQ(g, b);
  EXPECT_NEAR(static_cast<int>(b), 0xC0, 1);

  // The outputs start at -1, so a wanted 0 or 1 must really have been written.
  double h, s, v, rr = -1, gg = -1, bb = -1;
  RgbToHsv(0, 0, 1, &h, &s, &v);
  EXPECT_DOUBLE_EQ(h, 240);
  HsvToRgb(240, 1, 1, &rr, &gg, &bb);
  EXPECT_DOUBLE_EQ(bb, 1);
  EXPECT_DOUBLE_EQ(rr, 0);
  EXPECT_EQ(Max3(1, 3, 2), 3);
  EXPECT_EQ(Min3(1, -3, 2), -3);
}

TEST(PixelRules, FillsCopiesAndConversions) {
  std::vector<uint32_t> page(3 * 2, 0x11223344);
  // The pitch counts bytes: 12 is three pixels, of which two are filled, so the third column keeps
  // its value.
  FillPixels(page.data(), 0x10, 0x20, 0x30, 0x40, 2, 2, 12);
  EXPECT_EQ(page, (std::vector<uint32_t>{0x40102030, 0x40102030, 0x11223344, 0x40102030, 0x40102030,
                                         0x11223344}));
  // Clears: by rows inside a wider page, whole when rows touch; empty shapes write nothing.
  std::vector<uint32_t> black(3 * 2, 0x11223344);
  FillPixels(black.data(), 0, 0, 0, 0, 2, 2, 12);
  EXPECT_EQ(black, (std::vector<uint32_t>{0, 0, 0x11223344, 0, 0, 0x11223344}));
  FillPixels(black.data(), 0x77, 0x77, 0x77, 0x77, 3, 2, 12);
  EXPECT_EQ(black, std::vector<uint32_t>(6, 0x77777777));
  // Width -1 with pitch -4 also satisfies pitch = width * 4, as rows that touch do. A fill that
  // looked at nothing else would take -2 pixels as its length.
  FillPixels(black.data(), 0, 0, 0, 0, -1, 2, -4);
  FillPixels(black.data(), 0, 0, 0, 0, 3, 0, 12);
  EXPECT_EQ(black, std::vector<uint32_t>(6, 0x77777777));
  FillRgbKeepAlpha(page.data(), 1, 2, 3, 2);
  EXPECT_EQ(page[0], 0x40010203u);

  // Two rows of width 3 (9 bytes padded to 12), read from the last row back.
  const uint8_t rows[24] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0};
  uint32_t out[6];
  // Starts at the last stored row and steps 12 bytes back per row. The bytes run blue, green, red,
  // so 11, 12, 13 become 0xFF0D0C0B with the alpha filled in.
  ConvertRows24To32(out, rows + 12, 3, 2, 12);
  EXPECT_EQ(out[0], 0xFF0D0C0Bu);
  EXPECT_EQ(out[2], 0xFF131211u);
  EXPECT_EQ(out[3], 0xFF030201u);
  EXPECT_EQ(out[5], 0xFF090807u);

  std::vector<uint32_t> screen(SCREEN_WIDTH * SCREEN_HEIGHT), wide((SCREEN_WIDTH + 8) * SCREEN_HEIGHT, 7);
  for (size_t i = 0; i < screen.size(); ++i) screen[i] = static_cast<uint32_t>(i);
  CopyScreen(wide.data(), (SCREEN_WIDTH + 8) * 4, screen.data(), SCREEN_WIDTH * 4);
  // The far corner comes out right when both byte pitches were followed down to row 599; the next
  // check finds the first spare pixel still 7.
  EXPECT_EQ(wide[(SCREEN_WIDTH + 8) * 599 + 1023], screen[SCREEN_WIDTH * 599 + 1023]);
  EXPECT_EQ(wide[SCREEN_WIDTH], 7u);
}

TEST(PixelRules, MaskWipeThresholds) {
  const size_t n = SCREEN_WIDTH * SCREEN_HEIGHT;
  std::vector<uint32_t> mask(n), src(n, 0xAABBCCDD);
  for (size_t i = 0; i < n; ++i) mask[i] = static_cast<uint32_t>((i % 3) * 0x7F) << 8;  // green 0, 127, 254
  std::vector<uint32_t> dst(n, 1);
  // A pixel is copied where the mask's green is at most the threshold: 0 takes the first of each
  // three pixels, 127 adds the second, and the 254 of the third stays out.
  MaskWipe(0, mask.data(), src.data(), dst.data());
  EXPECT_EQ(dst[0], 0xAABBCCDDu);
  EXPECT_EQ(dst[1], 1u);
  EXPECT_EQ(dst[2], 1u);
  MaskWipe(127, mask.data(), src.data(), dst.data());
  EXPECT_EQ(dst[1], 0xAABBCCDDu);
  EXPECT_EQ(dst[2], 1u);
  // The calls so far built on one destination; refilling it makes the count below show what
  // threshold 255 does by itself.
  std::fill(dst.begin(), dst.end(), 1);
  MaskWipe(255, mask.data(), src.data(), dst.data());
  EXPECT_EQ(std::count(dst.begin(), dst.end(), 0xAABBCCDDu), static_cast<long>(n));
}

TEST(PixelRules, MaskWipeGivesThePlainBytesOnEveryInstructionSet) {
  const size_t n = SCREEN_WIDTH * SCREEN_HEIGHT;
  std::vector<uint32_t> mask(n), src(n), dst(n);
  uint32_t seed = 7;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (size_t i = 0; i < n; ++i) mask[i] = next(), src[i] = next(), dst[i] = next();
  PixelPath was = UsePixelPath(PixelPath::PLAIN);
  for (int threshold : {0, 1, 127, 128, 254, 255}) {
    std::vector<uint32_t> want = dst;
    UsePixelPath(PixelPath::PLAIN);
    MaskWipe(static_cast<uint8_t>(threshold), mask.data(), src.data(), want.data());
    for (PixelPath path : {PixelPath::SSE2, PixelPath::AVX2}) {
      if (path > BestPixelPath()) continue;
      UsePixelPath(path);
      std::vector<uint32_t> got = dst;
      MaskWipe(static_cast<uint8_t>(threshold), mask.data(), src.data(), got.data());
      // Compared inside EXPECT_TRUE, so a failure names the threshold and the path rather than
      // printing the pixels.
      EXPECT_TRUE(got == want) << "threshold " << threshold << " path " << static_cast<int>(path);
    }
  }
  UsePixelPath(was);
}

TEST(PixelRules, MosaicBlocks) {
  std::vector<uint32_t> src(10 * 9), dst;
  // The values 0 to 89 never equal the filler 0xEE, which is 238, so counting the filler counts
  // the pixels left unwritten.
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint32_t>(i);
  // Block sizes 1 and 17 draw nothing, while 16 is still accepted further down.
  for (int n : {1, 17}) {
    dst.assign(src.size(), 0xEE);
    CopyMosaic(dst.data(), 10, src.data(), 10, 9, 10, n);
    EXPECT_EQ(std::count(dst.begin(), dst.end(), 0xEEu), 90) << n;
  }
  for (int n : {4, 5}) {  // 5 draws 4x4 blocks too
    dst.assign(src.size(), 0xEE);
    CopyMosaic(dst.data(), 10, src.data(), 10, 9, 10, n);
    EXPECT_EQ(dst[0], 0u);
    EXPECT_EQ(dst[3 * 10 + 3], 0u);
    EXPECT_EQ(dst[3 * 10 + 4], 4u);
    // Each block repeats its top left pixel: (7, 7) lies in the block that starts at (4, 4).
    EXPECT_EQ(dst[7 * 10 + 7], src[4 * 10 + 4]);
    // The blocks cut by the edges: the last two columns, the last row.
    EXPECT_EQ(dst[3 * 10 + 9], src[0 * 10 + 8]);
    EXPECT_EQ(dst[8 * 10 + 5], src[8 * 10 + 4]);
    EXPECT_EQ(dst[8 * 10 + 9], src[8 * 10 + 8]);
    EXPECT_EQ(std::count(dst.begin(), dst.end(), 0xEEu), 0);
  }
  dst.assign(src.size(), 0xEE);
  CopyMosaic(dst.data(), 10, src.data(), 10, 9, 10, 16);  // bigger than the rectangle
  EXPECT_EQ(std::count(dst.begin(), dst.end(), src[0]), 90);
  // A wider page: the rectangle's own rows only.
  dst.assign(12 * 9, 0xEE);
  CopyMosaic(dst.data(), 12, src.data(), 10, 9, 10, 4);
  EXPECT_EQ(dst[0 * 12 + 10], 0xEEu);
  EXPECT_EQ(dst[8 * 12 + 11], 0xEEu);
}

// For example 0xFF000010 gives 0xFE00000F: 255 * 255 >> 8 = 254 and 16 * 255 >> 8 = 15.
uint32_t Times255(uint32_t p) {  // every byte * 255 >> 8: an opaque source over anything
  uint32_t r = 0;
  for (int sh = 0; sh < 32; sh += 8) r |= ((((p >> sh) & 0xFF) * 255) >> 8) << sh;
  return r;
}

TEST(PixelRules, BlendScaledSamplesAndClips) {
  std::vector<uint32_t> frame(SCREEN_WIDTH * SCREEN_HEIGHT, 0);
  std::vector<uint32_t> src(4 * 4);
  // No two source pixels are alike, so a result tells which one was sampled.
  for (int i = 0; i < 16; ++i) src[i] = 0xFF000000u | static_cast<uint32_t>(i + 1) << 4;
  // Half scale takes every second pixel and row: screen (11, 21) shows source (2, 2), and the
  // drawing ends after 2 by 2 pixels.
  BlendScaled(frame.data(), SCREEN_WIDTH, src.data(), 10, 20, 0.5f, 0.5f, 4, 4);
  EXPECT_EQ(frame[20 * SCREEN_WIDTH + 10], Times255(src[0]));
  EXPECT_EQ(frame[20 * SCREEN_WIDTH + 11], Times255(src[2]));
  EXPECT_EQ(frame[21 * SCREEN_WIDTH + 11], Times255(src[2 * 4 + 2]));
  EXPECT_EQ(frame[22 * SCREEN_WIDTH + 10], 0u);
  EXPECT_EQ(frame[20 * SCREEN_WIDTH + 12], 0u);

  // Left of and above the screen: drawing starts at the first on-screen pixel.
  std::fill(frame.begin(), frame.end(), 0);
  // One column and two rows fall off the screen, so its first pixel shows source column 1 of row
  // 2.
  BlendScaled(frame.data(), SCREEN_WIDTH, src.data(), -1, -2, 1, 1, 4, 4);
  EXPECT_EQ(frame[0], Times255(src[2 * 4 + 1]));
  EXPECT_EQ(frame[1 * SCREEN_WIDTH + 2], Times255(src[3 * 4 + 3]));
  EXPECT_EQ(frame[2 * SCREEN_WIDTH], 0u);

  // Transparent pixels are not skipped; the bottom-right corner clips.
  std::fill(frame.begin(), frame.end(), 0xFFFFFFFF);
  std::vector<uint32_t> clear(16, 0);
  // Twice the size makes 8 by 8 pixels, of which 2 by 2 fit on the screen. A source of alpha 0
  // still leaves 255 * 255 >> 8 = 254 in each byte, which tells a blend from a skip.
  BlendScaled(frame.data(), SCREEN_WIDTH, clear.data(), 1022, 598, 2, 2, 4, 4);
  EXPECT_EQ(frame[599 * SCREEN_WIDTH + 1023], 0xFEFEFEFEu);
  EXPECT_EQ(frame[597 * SCREEN_WIDTH + 1023], 0xFFFFFFFFu);
  BlendScaled(frame.data(), SCREEN_WIDTH, clear.data(), 0, 0, 0, 1, 4, 4);  // no width: nothing
  EXPECT_EQ(frame[0], 0xFFFFFFFFu);
}

TEST(PixelRules, ProbeFindsMmxOnThisProcessor) {
#if defined(__x86_64__)
  EXPECT_TRUE(ProbeCpu());  // every x86-64 processor has it
#else
  GTEST_SKIP() << "not an x86 processor";
#endif
}

}  // namespace
