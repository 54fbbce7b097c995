#include <gtest/gtest.h>

#include <algorithm>

#include "platform/glyphs.h"
#include "platform/sjis.h"

namespace {

// The settings' default face: the Windows name, in Shift-JIS.
const char* DefaultFace() { return SJ("ＭＳ ゴシック"); }

uint32_t Code(const char* utf8) {
  std::string s = Utf8ToSjis(utf8);
  return s.size() == 2 ? (static_cast<uint8_t>(s[0]) << 8 | static_cast<uint8_t>(s[1]))
                       : static_cast<uint8_t>(s[0]);
}

long Ink(const GlyphBitmap& g) {
  long sum = 0;
  for (uint8_t v : g.levels) sum += v;
  return sum;
}

}  // namespace

TEST(Glyphs, DefaultFaceMapsToAnInstalledJapaneseFontSizedByCell) {
  CGlyphFont font;
  ASSERT_TRUE(font.Open(DefaultFace(), 28, 400, false));
  EXPECT_NE(font.Family().find("IPA"), std::string::npos) << font.Family();
  EXPECT_EQ(font.Height(), 28);
  EXPECT_EQ(font.Ascent() + font.Descent(), 28);
  EXPECT_GT(font.Ascent(), 20);
  EXPECT_GT(font.Descent(), 0);
  EXPECT_FALSE(font.SyntheticBold());
  // Other cells follow the height exactly too.
  for (int h : {14, 24, 42, 84}) {
    CGlyphFont f;
    ASSERT_TRUE(f.Open(DefaultFace(), h, 400, false));
    EXPECT_EQ(f.Height(), h);
    EXPECT_EQ(f.Ascent() + f.Descent(), h);
    EXPECT_NEAR(f.Ascent(), font.Ascent() * h / 28.0, 1.0) << h;
  }
}

TEST(Glyphs, RealGlyphsHavePlausibleStableBoxes) {
  CGlyphFont font;
  ASSERT_TRUE(font.Open(DefaultFace(), 28, 400, false));
  // The cell of the Japanese font holds its line gap, so its em (and the full-width
  // advance) can be a little smaller than the cell.
  struct Case {
    const char* ch;
    int minW, maxW, minH, maxH;
    int minAdvance, maxAdvance;
  } cases[] = {
      {"あ", 18, 28, 18, 28, 24, 28},
      {"A", 8, 14, 15, 22, 12, 14},
      {"。", 4, 12, 4, 12, 24, 28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ch);
    const GlyphBitmap* g = font.Glyph(Code(c.ch));
    ASSERT_NE(g, nullptr);
    GlyphBitmap first = *g;
    EXPECT_GE(first.blackBoxX, c.minW);
    EXPECT_LE(first.blackBoxX, c.maxW);
    EXPECT_GE(first.blackBoxY, c.minH);
    EXPECT_LE(first.blackBoxY, c.maxH);
    EXPECT_GE(first.cellIncX, c.minAdvance);
    EXPECT_LE(first.cellIncX, c.maxAdvance);
    EXPECT_EQ(first.rowBytes % 4, 0);
    EXPECT_GE(first.rowBytes, first.blackBoxX);
    EXPECT_LT(first.rowBytes, first.blackBoxX + 4);
    ASSERT_EQ(first.levels.size(), static_cast<size_t>(first.rowBytes * first.blackBoxY));
    EXPECT_TRUE(std::all_of(first.levels.begin(), first.levels.end(), [](uint8_t v) { return v <= 64; }));
    EXPECT_EQ(*std::max_element(first.levels.begin(), first.levels.end()), 64);  // solid strokes
    // The box lies inside the cell: right of the pen, not above the ascent nor below the descent.
    EXPECT_GE(first.originX, 0);
    EXPECT_LE(first.originX + first.blackBoxX, first.cellIncX + 1);
    EXPECT_LE(first.originY, font.Ascent());
    EXPECT_GE(first.originY - first.blackBoxY, -font.Descent());
    // Asked again (also after other glyphs), the same bitmap.
    font.Glyph(Code("漢"));
    const GlyphBitmap* again = font.Glyph(Code(c.ch));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->levels, first.levels);
    EXPECT_EQ(again->originX, first.originX);
    EXPECT_EQ(again->originY, first.originY);
  }
  // "。" sits low in its cell, "A" on the baseline.
  EXPECT_LT(font.Glyph(Code("。"))->originY, font.Ascent() / 2);
  EXPECT_NEAR(font.Glyph(Code("A"))->originY - font.Glyph(Code("A"))->blackBoxY, 0, 1);
  // Full-width characters share one advance; half-width ones take half of it.
  EXPECT_EQ(font.Glyph(Code("あ"))->cellIncX, font.Glyph(Code("。"))->cellIncX);
  EXPECT_EQ(font.Glyph(Code("A"))->cellIncX * 2, font.Glyph(Code("あ"))->cellIncX);
}

TEST(Glyphs, BlanksHaveAnAdvanceButNoPixels) {
  CGlyphFont font;
  ASSERT_TRUE(font.Open(DefaultFace(), 28, 400, false));
  for (const char* blank : {" ", "　"}) {
    const GlyphBitmap* g = font.Glyph(Code(blank));
    ASSERT_NE(g, nullptr) << blank;
    EXPECT_TRUE(g->levels.empty());
    EXPECT_EQ(g->blackBoxX, 0);
    EXPECT_GT(g->cellIncX, 0);
  }
  // Bytes that are no character: no glyph, no crash.
  EXPECT_EQ(font.Glyph(0x81FF), nullptr);
  EXPECT_EQ(font.Glyph(0xA0), nullptr);
}

TEST(Glyphs, BoldIsSynthesisedWiderAndDarker) {
  CGlyphFont regular, bold;
  ASSERT_TRUE(regular.Open(DefaultFace(), 28, 400, false));
  ASSERT_TRUE(bold.Open(DefaultFace(), 28, 700, false));
  EXPECT_TRUE(bold.SyntheticBold());
  EXPECT_EQ(bold.Height(), 28);
  for (const char* ch : {"あ", "A"}) {
    SCOPED_TRACE(ch);
    GlyphBitmap r = *regular.Glyph(Code(ch));
    const GlyphBitmap* b = bold.Glyph(Code(ch));
    ASSERT_NE(b, nullptr);
    EXPECT_GT(b->blackBoxX, r.blackBoxX);
    EXPECT_GE(b->cellIncX, r.cellIncX);
    EXPECT_GT(Ink(*b), Ink(r) * 11 / 10);
  }
}

TEST(Glyphs, ItalicIsSynthesisedSlanted) {
  CGlyphFont regular, italic;
  ASSERT_TRUE(regular.Open(DefaultFace(), 28, 400, false));
  ASSERT_TRUE(italic.Open(DefaultFace(), 28, 400, true));
  EXPECT_TRUE(italic.SyntheticItalic());
  GlyphBitmap r = *regular.Glyph(Code("|"));
  const GlyphBitmap* i = italic.Glyph(Code("|"));
  ASSERT_NE(i, nullptr);
  // A slanted stem is wider than the upright one; its top row sits to the right of its bottom row.
  EXPECT_GT(i->blackBoxX, r.blackBoxX + 2);
  auto firstInk = [](const GlyphBitmap& g, int row) {
    for (int c = 0; c < g.blackBoxX; ++c)
      if (g.levels[row * g.rowBytes + c] >= 32) return c;
    return -1;
  };
  EXPECT_GT(firstInk(*i, 0), firstInk(*i, i->blackBoxY - 1));
}

TEST(Glyphs, UnknownOrEmptyFaceStillRendersJapanese) {
  for (const char* face : {"NoSuchFaceAnywhere", "", SJ("存在しない書体")}) {
    SCOPED_TRACE(face);
    CGlyphFont font;
    ASSERT_TRUE(font.Open(face, 28, 400, false));
    EXPECT_EQ(font.Height(), 28);
    const GlyphBitmap* g = font.Glyph(Code("あ"));
    ASSERT_NE(g, nullptr);
    EXPECT_GT(Ink(*g), 0);
  }
}

TEST(Glyphs, LatinFaceBorrowsJapaneseGlyphs) {
  CGlyphFont font;
  ASSERT_TRUE(font.Open("DejaVu Sans", 28, 400, false));
  EXPECT_EQ(font.Family(), "DejaVu Sans");
  EXPECT_EQ(font.Height(), 28);
  const GlyphBitmap* g = font.Glyph(Code("あ"));
  ASSERT_NE(g, nullptr);
  EXPECT_GT(Ink(*g), 0);
  EXPECT_NE(font.Glyph(Code("A")), nullptr);
}

TEST(Glyphs, BadHeightsAreRefusedAndSharedFontsAreReused) {
  CGlyphFont font;
  EXPECT_FALSE(font.Open(DefaultFace(), 0, 400, false));
  EXPECT_FALSE(font.Open(DefaultFace(), 100000, 400, false));
  EXPECT_FALSE(font.IsOpen());
  auto a = GetGlyphFont(DefaultFace(), 28, 400, false);
  auto b = GetGlyphFont(DefaultFace(), 28, 400, false);
  auto c = GetGlyphFont(DefaultFace(), 14, 400, false);
  ASSERT_TRUE(a && c);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(c->Height(), 14);
}
