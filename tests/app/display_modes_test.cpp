#include <gtest/gtest.h>

#include "app/display_modes.h"
#include "graphics/dib.h"
#include "platform/sjis.h"
#include "settings/settings.h"

TEST(DisplayModes, ListKeepsQualifyingModesOnceInOrder) {
  DisplayMode desk{1920, 1080, 16, 60, 0};
  std::vector<DisplayMode> c = {
      {1024, 768, 16, 60, 0}, {800, 600, 16, 60, 0},   {1600, 900, 16, 60, 0}, {1440, 900, 16, 60, 0},
      {1024, 768, 32, 60, 0}, {1024, 768, 16, 60, 4},  {1280, 720, 16, 60, 0}, {1280, 720, 16, 75, 0},
      {1280, 720, 16, 60, 0}, {1920, 1080, 16, 60, 0},
  };
  BuildFullScreenModes(desk, c);
  ASSERT_EQ(DisplayModeCount, 4);
  EXPECT_EQ(DisplayModeTable[0].width, 1024);
  EXPECT_EQ(DisplayModeTable[1].width, 1600);
  EXPECT_EQ(DisplayModeTable[2].frequency, 60);
  EXPECT_EQ(DisplayModeTable[3].frequency, 75);
  EXPECT_EQ(DisplayModeTable[4].width, 0);
  EXPECT_EQ(SjisToUtf8(DisplayModeTexts[0]), "1024 × 768 :  60Hz");

  std::vector<DisplayMode> many;
  for (int i = 0; i < 40; ++i) many.push_back({1024, 600, 16, 50 + i, 0});
  BuildFullScreenModes(desk, many);
  EXPECT_EQ(DisplayModeCount, 30);
  EXPECT_EQ(DisplayModeTable[29].frequency, 79);
}

TEST(DisplayModes, PicturePlacementFollowsModeAndScaling) {
  struct Case {
    int d3d, fullType, w, h;
    bool letterbox;
    RECT r;
    float scale;
  } cases[] = {
      {1, 1, 1024, 600, false, {0, 0, 0, 0}, 1.0f},
      {0, 1, 1280, 720, true, {128, 60, 1152, 660}, 1.0f},  // GDI: real size, centred
      {1, 0, 1280, 720, true, {128, 60, 1152, 660}, 1.0f},
      {1, 1, 1280, 720, true, {26, 0, 1254, 720}, 1.2f},
      {1, 1, 1280, 768, true, {0, 9, 1280, 759}, 1.25f},
      {1, 1, 1600, 900, true, {32, 0, 1568, 900}, 1.5f},
      {1, 1, 1366, 768, true, {28, 1, 1338, 768}, 768.0f / 600.0f},
  };
  for (auto& c : cases) {
    Direct3DMode = c.d3d;
    DisplayFullType = c.fullType;
    RestoreDesktopMode();
    EnterFullScreenMode(c.w, c.h);
    ASSERT_EQ(Letterbox != nullptr, c.letterbox) << c.w << "x" << c.h;
    if (c.letterbox) {
      EXPECT_EQ(LetterboxRect.left, c.r.left) << c.w << "x" << c.h;
      EXPECT_EQ(LetterboxRect.top, c.r.top) << c.w << "x" << c.h;
      EXPECT_EQ(LetterboxRect.right, c.r.right) << c.w << "x" << c.h;
      EXPECT_EQ(LetterboxRect.bottom, c.r.bottom) << c.w << "x" << c.h;
    }
    EXPECT_FLOAT_EQ(ScaleX, c.scale);
  }
  // Stretched: the scales differ.
  DisplayFullType = 2;
  EnterFullScreenMode(1280, 768);
  EXPECT_FLOAT_EQ(ScaleX, 1.25f);
  EXPECT_FLOAT_EQ(ScaleY, 1.28f);
  RestoreDesktopMode();
  EXPECT_EQ(Letterbox, nullptr);
  EXPECT_EQ(ScaleX, 1.0f);
  Direct3DMode = 0;
  DisplayFullType = 0;
}

TEST(DisplayModes, GdiPaintCopiesShiftedPictureAndBlackensBandsAndBars) {
  Direct3DMode = 0;
  DisplayFullType = 0;
  EnterFullScreenMode(1280, 720);
  auto blits = GdiPaintBlits(-10, 0, 1280, 720);
  ASSERT_EQ(blits.size(), 6u);
  EXPECT_FALSE(blits[0].black);
  EXPECT_EQ(blits[0].dx, 128);
  EXPECT_EQ(blits[0].dy, 60);
  EXPECT_EQ(blits[0].w, 1014);
  EXPECT_EQ(blits[0].sx, 10);
  EXPECT_TRUE(blits[1].black);
  EXPECT_EQ(blits[1].dx, 1142);
  EXPECT_EQ(blits[1].w, 10);
  EXPECT_EQ(blits[1].h, 600);
  // Bars: 128 x 720 at both sides, 1024 x 60 above and below.
  EXPECT_EQ(blits[2].w, 128);
  EXPECT_EQ(blits[3].dx, 1152);
  EXPECT_EQ(blits[4].h, 60);
  EXPECT_EQ(blits[5].dy, 660);
  // A vertical shake wins over a horizontal one.
  auto v = GdiPaintBlits(7, 5, 1280, 720);
  EXPECT_EQ(v[0].dy, 65);
  EXPECT_EQ(v[0].h, 595);
  EXPECT_EQ(v[0].dx, 128);
  RestoreDesktopMode();
  auto plain = GdiPaintBlits(0, 0, 1024, 600);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].w, 1024);
}
