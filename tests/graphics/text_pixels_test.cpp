#include <gtest/gtest.h>

#include "platform/glyphs.h"
#include "settings/settings.h"
#include "text_support.h"

namespace {

constexpr uint8_t kSentinel = 0x5A;

// A page inside a larger canvas filled with a sentinel: writes off the page show.
struct FramedPage {
  static constexpr int kMargin = 40;
  int w, h, cw, ch;
  std::vector<uint8_t> canvas;
  TextPage page;
  FramedPage(int width, int height)
      : w(width), h(height), cw(width + 2 * kMargin), ch(height + 2 * kMargin),
        canvas(static_cast<size_t>(cw) * ch * 4, kSentinel) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int i = 0; i < 4; ++i) *Byte(x, y, i) = 0;
    page = {Byte(0, 0, 0), w, h, cw * 4};
  }
  uint8_t* Byte(int x, int y, int i) {
    return canvas.data() + (static_cast<size_t>(y + kMargin) * cw + x + kMargin) * 4 + i;
  }
  uint32_t Pixel(int x, int y) {
    uint8_t* p = Byte(x, y, 0);
    return static_cast<uint32_t>(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
  }
  void Set(int x, int y, uint32_t argb) {
    uint8_t* p = Byte(x, y, 0);
    p[0] = argb & 0xFF;
    p[1] = argb >> 8 & 0xFF;
    p[2] = argb >> 16 & 0xFF;
    p[3] = argb >> 24;
  }
  bool FrameUntouched() {
    for (int y = -kMargin; y < h + kMargin; ++y)
      for (int x = -kMargin; x < w + kMargin; ++x) {
        if (x >= 0 && y >= 0 && x < w && y < h) continue;
        for (int i = 0; i < 4; ++i)
          if (*Byte(x, y, i) != kSentinel) return false;
      }
    return true;
  }
};

GlyphBitmap Levels(int w, int h, std::vector<uint8_t> levels) {
  GlyphBitmap g;
  g.blackBoxX = w;
  g.blackBoxY = h;
  g.rowBytes = (w + 3) & ~3;
  g.levels = std::move(levels);
  return g;
}

// One line of text laid out on a framed page, with what was drawn recorded.
struct LineRun {
  TextRecorder rec;
  FramedPage fp;
  SjisText text;
  MessageText m;
  TextEnvironment env;
  LineRun(int w, int h, const char* utf8, uint32_t colour, int x, int y) : fp(w, h), text(utf8), env(rec.Env()) {
    m.text = text.data();
    m.font = Gothic(28);
    m.colour = colour;
    m.columns = 20;
    m.lines = 2;
    m.autoIndent = 1;
    m.x = x;
    m.y = y;
  }
  bool Run() { return LayOutMessage(m, &fp.page, 0, -1, false, env); }
};

}  // namespace

TEST(TextPixels, GlyphLevelsBecomeGreyWithTwoAlphas) {
  FramedPage fp(16, 8);
  fp.Set(5, 1, 0xFF123456);  // a filler column of the glyph's row: overwritten with 0
  GlyphBitmap g = Levels(5, 1, {64, 32, 31, 1, 0, 0, 0, 0});
  DrawGlyphPixels(fp.page, 200, g, 2, 1, 0);
  struct {
    int x;
    uint32_t pixel;
  } expected[] = {
      {2, 0xFFC8C8C8},  // 200 * 4 * 64 / 256 = 200
      {3, 0xFF646464},  // 100
      {4, 0x80606060},  // 96, faint
      {5, 0x80030303},  // 3
      {6, 0}, {7, 0}, {8, 0}, {9, 0},
  };
  for (auto e : expected) EXPECT_EQ(fp.Pixel(e.x, 1), e.pixel) << e.x;
  EXPECT_EQ(fp.Pixel(10, 1), 0u);
}

TEST(TextPixels, GlyphsAreCutLeftOfTheirPositionAndAtThePageEdges) {
  FramedPage fp(8, 4);
  std::vector<uint8_t> solid(8 * 6, 64);
  GlyphBitmap g = Levels(8, 6, solid);
  // Left of clipLeft nothing; the glyph hangs over every edge of the page.
  DrawGlyphPixels(fp.page, 255, g, -3, -2, 1);
  EXPECT_EQ(fp.Pixel(0, 0), 0u);
  EXPECT_EQ(fp.Pixel(1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(fp.Pixel(4, 3), 0xFFFFFFFFu);
  EXPECT_TRUE(fp.FrameUntouched());
  DrawGlyphPixels(fp.page, 255, g, 5, 1, -100);
  DrawGlyphPixels(fp.page, 255, g, -100, -100, -1000);
  EXPECT_EQ(fp.Pixel(7, 3), 0xFFFFFFFFu);
  EXPECT_TRUE(fp.FrameUntouched());
}

TEST(TextPixels, RimsSurroundSolidPixelsOnly) {
  FramedPage fp(12, 8);
  fp.Set(3, 3, 0xFFFFFFFF);  // solid: all four neighbours
  fp.Set(4, 3, 0xFFFFFFFF);  // solid next to solid: no rim over it
  fp.Set(8, 3, 0x80808080);  // faint: no rim
  fp.Set(3, 2, 0x01000000);  // not entirely 0: kept
  DrawRim(fp.page, 0x102030, 0, 0, 12, 8, false);
  EXPECT_EQ(fp.Pixel(3, 2), 0x01000000u);
  EXPECT_EQ(fp.Pixel(2, 3), 0x80102030u);
  EXPECT_EQ(fp.Pixel(5, 3), 0x80102030u);
  EXPECT_EQ(fp.Pixel(3, 4), 0x80102030u);
  EXPECT_EQ(fp.Pixel(4, 2), 0x80102030u);
  EXPECT_EQ(fp.Pixel(4, 3), 0xFFFFFFFFu);
  EXPECT_EQ(fp.Pixel(7, 3), 0u);
  EXPECT_EQ(fp.Pixel(8, 2), 0u);
  // Rim pixels do not spread, and pixels on the box's border do not spread either.
  EXPECT_EQ(fp.Pixel(1, 3), 0u);
  fp.Set(0, 6, 0xFFFFFFFF);
  fp.Set(11, 7, 0xFFFFFFFF);
  DrawRim(fp.page, 0, 0, 0, 12, 8, true);
  EXPECT_EQ(fp.Pixel(1, 6), 0u);
  EXPECT_EQ(fp.Pixel(10, 7), 0u);
  // With the backgrounds off the rim is nearly opaque.
  fp.Set(6, 6, 0xFFFFFFFF);
  DrawRim(fp.page, 0, 0, 0, 12, 8, true);
  EXPECT_EQ(fp.Pixel(6, 5), 0xFE000000u);
  // A box hanging over the page is clipped: solid pixels at the page edge rim inwards only.
  fp.Set(11, 0, 0xFFFFFFFF);
  DrawRim(fp.page, 0, 4, -5, 20, 20, false);
  EXPECT_EQ(fp.Pixel(10, 0), 0x80000000u);
  EXPECT_EQ(fp.Pixel(11, 1), 0x80000000u);
  EXPECT_TRUE(fp.FrameUntouched());
}

TEST(TextPixels, RimFollowsTheSettings) {
  struct {
    int32_t fontRim, windowAlpha;
    uint8_t backgroundOff;
    bool rim;
  } cases[] = {{0, 64, 0, true}, {0, 65, 0, false}, {1, 0, 0, false}, {2, 255, 0, true}, {1, 255, 1, true}};
  for (auto c : cases) {
    TextStyle s;
    s.fontRim = c.fontRim;
    s.windowAlpha = c.windowAlpha;
    s.backgroundOff = c.backgroundOff;
    EXPECT_EQ(RimRequired(s), c.rim) << c.fontRim << " " << c.windowAlpha;
  }
  TextStyle s;
  s.readedLumi = 100;
  s.readedLumi2 = 40;
  EXPECT_EQ(ChooseTextColours(0xFFFFFF, s).grey, 0xFF);
  EXPECT_EQ(ChooseTextColours(0xFFFFFF, s).rim, 0u);
  EXPECT_EQ(ChooseTextColours(0xFF000000u | 0xFFFFFF, s).grey, 0xFF);
  EXPECT_EQ(ChooseTextColours(0xFEFEFE, s).grey, 100);
  EXPECT_EQ(ChooseTextColours(0xFEFEFE, s).rim, 0x282828u);
}

// A rendered line matches the font's own glyphs pixel for pixel, cell by cell.
TEST(TextPixels, RenderedLineHoldsTheFontsGlyphs) {
  auto font = GetGlyphFont(SJ("ＭＳ ゴシック"), 28, 400, false);
  ASSERT_TRUE(font);
  struct {
    uint32_t colour;
    int32_t lumi;
    uint8_t grey;
  } colours[] = {{0xFFFFFF, 128, 255}, {0x646464, 100, 100}, {0x010101, 300, 44}};
  for (auto col : colours) {
    SCOPED_TRACE(col.colour);
    LineRun run(160, 80, "あA。", col.colour, 10, 20);
    run.env.style.readedLumi = col.lumi;
    ASSERT_TRUE(run.Run());
    ASSERT_EQ(run.rec.placed.size(), 3u);
    // The expected page: each glyph's box in drawing order, its blank levels clear.
    std::vector<uint32_t> want(160 * 80, 0);
    long ink = 0;
    for (const auto& p : run.rec.placed) {
      const GlyphBitmap* g = font->Glyph(CodeOf(p.ch.c_str()));
      ASSERT_NE(g, nullptr);
      int left = p.x + g->originX, top = p.y + font->Ascent() - g->originY;
      for (int r = 0; r < g->blackBoxY; ++r)
        for (int c = 0; c < g->rowBytes; ++c) {
          unsigned level = g->levels[r * g->rowBytes + c];
          uint32_t grey = col.grey * 4u * level / 256u;
          uint32_t alpha = level == 0 ? 0 : level >= 32 ? 0xFF : 0x80;
          want[(top + r) * 160 + left + c] = level ? alpha << 24 | grey << 16 | grey << 8 | grey : 0;
          ink += level != 0;
        }
    }
    EXPECT_GT(ink, 150);
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 160; ++x) ASSERT_EQ(run.fp.Pixel(x, y), want[y * 160 + x]) << x << "," << y;
    EXPECT_TRUE(run.fp.FrameUntouched());
  }
}

TEST(TextPixels, RimsAreDrawnInTheTextColours) {
  struct {
    uint32_t colour;
    uint8_t backgroundOff;
    uint32_t rim;
  } cases[] = {{0xFFFFFF, 0, 0x80000000u}, {0x808080, 0, 0x80292929u}, {0xFFFFFF, 1, 0xFE000000u}};
  for (auto c : cases) {
    LineRun run(120, 60, "あ", c.colour, 4, 4);
    run.env.style.fontRim = 2;
    run.env.style.readedLumi2 = 41;  // odd: no faint glyph pixel (grey 2L) takes the rim's colour
    run.env.style.backgroundOff = c.backgroundOff;
    ASSERT_TRUE(run.Run());
    FramedPage& fp = run.fp;
    int rims = 0, others = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 120; ++x) {
        uint32_t p = fp.Pixel(x, y);
        if (p == c.rim) {
          ++rims;
          // Next to a solid glyph pixel.
          bool nearSolid = false;
          for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
            if (x + dx >= 0 && y + dy >= 0 && x + dx < 120 && y + dy < 60 && fp.Pixel(x + dx, y + dy) >> 24 == 0xFF)
              nearSolid = true;
          EXPECT_TRUE(nearSolid) << x << "," << y;
        } else if (p >> 24 != 0xFF && p >> 24 != 0x80 && p != 0) {
          ++others;
        }
      }
    EXPECT_GT(rims, 40);
    EXPECT_EQ(others, 0);
  }
}

TEST(TextPixels, RubyAndTextAtThePageTopAreClipped) {
  LineRun run(60, 30, "$rかなかな$あいう", 0xFFFFFF, 0, 0);
  run.m.columns = 2;
  run.env.style.fontRim = 2;
  ASSERT_TRUE(run.Run());
  FramedPage& fp = run.fp;
  EXPECT_TRUE(fp.FrameUntouched());
  // The second ruby line lies on the page: its pixels are there.
  bool rubyInk = false;
  for (int y = 24; y < 30; ++y)
    for (int x = 0; x < 28; ++x) rubyInk = rubyInk || fp.Pixel(x, y) != 0;
  EXPECT_TRUE(rubyInk);
}

TEST(TextPixels, LabelsTakeFourteenPixelsPerByte) {
  EXPECT_EQ(LabelWidth("abc"), 46);
  EXPECT_EQ(LabelWidth(""), 4);
  TextRecorder rec;
  std::string label = Utf8ToSjis("a\tあ") + "\x82";  // a lead byte at the end is dropped
  FramedPage fp(LabelWidth(label.c_str()), kLabelHeight);
  TextStyle style;
  style.fontRim = 1;
  RenderLabelText(fp.page, label.c_str(), Gothic(28), 0xFFFFFF, style);
  EXPECT_EQ(rec.placed, (std::vector<TextRecorder::Placed>{{"a", 0, 0}, {"あ", 28, 0}}));
  auto inkIn = [&](int x0, int x1) {
    for (int y = 0; y < kLabelHeight; ++y)
      for (int x = x0; x < x1; ++x)
        if (fp.Pixel(x, y)) return true;
    return false;
  };
  EXPECT_TRUE(inkIn(0, 14));
  EXPECT_FALSE(inkIn(14, 28));  // the TAB's empty cell
  EXPECT_TRUE(inkIn(28, 56));
  // A rim over the whole label when the settings want one.
  style.fontRim = 2;
  RenderLabelText(fp.page, label.c_str(), Gothic(28), 0xFFFFFF, style);
  bool rim = false;
  for (int y = 0; y < kLabelHeight; ++y)
    for (int x = 0; x < fp.w; ++x) rim = rim || fp.Pixel(x, y) == 0x80000000u;
  EXPECT_TRUE(rim);
  EXPECT_TRUE(fp.FrameUntouched());
}

TEST(TextPixels, LiveStyleFollowsTheSettings) {
  const int32_t saved[] = {FontRim, WindowAlpha, MessageReadedLumi, MessageReadedLumi2};
  FontRim = 2;
  WindowAlpha = 50;
  MessageReadedLumi = 77;
  MessageReadedLumi2 = 33;
  TextEnvironment env = CurrentTextEnvironment();
  EXPECT_EQ(env.style.fontRim, 2);
  EXPECT_EQ(env.style.windowAlpha, 50);
  EXPECT_EQ(env.style.readedLumi, 77);
  EXPECT_EQ(env.style.readedLumi2, 33);
  EXPECT_EQ(env.rubyFont.height, 14);
  FontRim = saved[0];
  WindowAlpha = saved[1];
  MessageReadedLumi = saved[2];
  MessageReadedLumi2 = saved[3];
}
