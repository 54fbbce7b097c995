/*
 * Checks which full-screen modes are offered, where the 1024 x 600 picture lands within a mode and
 * on the screen, and how painting and the pointer follow. EnterFullScreenMode works from the
 * globals Direct3DMode and DisplayFullType, so a test sets those first; the outcome is read from
 * Letterbox, LetterboxRect, ScaleX and ScaleY. RestoreDesktopMode drops the letterbox and returns
 * the scale to 1. These globals outlive a test, so a test that enters full screen puts them back
 * at its end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <cmath>
#include <string>

#include "app/mode_switch.h"
#include "app/main_form.h"
#include "app/main_window.h"
#include "fixtures/qt_app.h"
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
  // Six of the ten candidates drop out: 800x600, 1440x900, the 32-bit 1024x768, the one whose last
  // field is 4, the second 1280x720 at 60 Hz and the desktop's own 1920x1080. The same size at 75
  // Hz counts as a separate mode.
  BuildFullScreenModes(desk, c);
  ASSERT_EQ(DisplayModeCount, 4);
  EXPECT_EQ(DisplayModeTable[0].width, 1024);
  EXPECT_EQ(DisplayModeTable[1].width, 1600);
  EXPECT_EQ(DisplayModeTable[2].frequency, 60);
  EXPECT_EQ(DisplayModeTable[3].frequency, 75);
  // The slot after the last mode has width 0, so the end of the list can be seen in the table
  // itself.
  EXPECT_EQ(DisplayModeTable[4].width, 0);
  EXPECT_EQ(SjisToUtf8(DisplayModeTexts[0]), "1024 × 768 :  60Hz");

  std::vector<DisplayMode> many;
  for (int i = 0; i < 40; ++i) many.push_back({1024, 600, 16, 50 + i, 0});
  // A new call starts the table over and stops at 30 entries. The frequencies run from 50 to 89,
  // so the last one kept is 50 + 29 = 79.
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
  // With full type 1 under Direct3D the smaller axis ratio wins: 1280x720 gives min(1.25, 1.2) =
  // 1.2, the width 1228.8 is cut to 1228, and (1280 - 1228) / 2 = 26 is the left edge.
  for (auto& c : cases) {
    Direct3DMode = c.d3d;
    DisplayFullType = c.fullType;
    // Each case starts without the letterbox of the one before.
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
  // Type 2 scales each axis by itself: 1280 / 1024 = 1.25 and 768 / 600 = 1.28.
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
  // A shift of -10 moves the picture left: its first 10 columns are skipped, 1014 are drawn from x
  // 128, and the band left free at 128 + 1014 = 1142 is painted black.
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

// Full screen on real screens of three shapes: the chosen mode's surface is
// scaled alike on both axes and centred, so the picture keeps its shape except
// for the stretch full type 2 asks for within the mode; the pointer comes back
// through the same rectangles.
TEST(DisplayModes, FullScreenKeepsTheShapeOnEveryScreenAndThePointerFollows) {
  EnsureQtApp();
  struct Case {
    int screenW, screenH, fullType;
    double left, top, right, bottom;  // the picture on the real screen
  } cases[] = {
      // 16:9
      {1920, 1080, 0, 192, 90, 1728, 990},
      {1920, 1080, 1, 39, 0, 1881, 1080},
      {1920, 1080, 2, 0, 0, 1920, 1080},
      // 16:10: bars above and below the mode
      {1920, 1200, 0, 192, 150, 1728, 1050},
      {1920, 1200, 1, 39, 60, 1881, 1140},
      {1920, 1200, 2, 0, 60, 1920, 1140},
      // 4:3
      {1600, 1200, 0, 160, 225, 1440, 975},
      {1600, 1200, 1, 32.5, 150, 1567.5, 1050},
      {1600, 1200, 2, 0, 150, 1600, 1050},
  };
  TMainForm form(1, KalenoArgv(), false);
  Direct3DMode = 1;
  for (const Case& c : cases) {
    const std::string at = std::to_string(c.screenW) + "x" + std::to_string(c.screenH) + " type " +
                           std::to_string(c.fullType);
    DisplayFullType = c.fullType;
    EnterFullScreenMode(1280, 720);
    ASSERT_NE(Letterbox, nullptr) << at;
    // Two steps are chained here: LetterboxRect places the picture in the mode, PlaceSurface the
    // mode on the screen. For 1600x1200 the factor is 1.25, so a left edge of 26 lands at 32.5.
    const SurfacePlacement place = PlaceSurface(1280, 720, c.screenW, c.screenH);
    EXPECT_DOUBLE_EQ(place.left + LetterboxRect.left * place.factor, c.left) << at;
    EXPECT_DOUBLE_EQ(place.top + LetterboxRect.top * place.factor, c.top) << at;
    EXPECT_DOUBLE_EQ(place.left + LetterboxRect.right * place.factor, c.right) << at;
    EXPECT_DOUBLE_EQ(place.top + LetterboxRect.bottom * place.factor, c.bottom) << at;

    // The real window: a pointer on the picture's first pixel is the letterbox's
    // corner in the mode's pixels; one on the top-left bar lies outside it.
    form.Window->setFixedSize(c.screenW, c.screenH);
    form.Window->SetVirtualSize(1280, 720);
    auto move = [&](QPointF p) {
      QMouseEvent e(QEvent::MouseMove, p, form.Window->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(form.Window, &e);
    };
    // Rounding up keeps the pointer inside a fractional edge: 33 / 1.25 = 26.4 reads as 26, while
    // 32 would give 25.6 and fall on the bar.
    move(QPointF(std::ceil(c.left), std::ceil(c.top)));
    EXPECT_EQ(form.MouseX, LetterboxRect.left) << at;
    EXPECT_EQ(form.MouseY, LetterboxRect.top) << at;
    move(QPointF(c.right - 1, c.bottom - 1));
    EXPECT_EQ(form.MouseX, LetterboxRect.right - 1) << at;
    EXPECT_EQ(form.MouseY, LetterboxRect.bottom - 1) << at;
    // Type 2 on 1920x1080 fills the screen and has no bar to point at.
    if (c.left > 0 || c.top > 0) {
      move(QPointF(0, 0));
      EXPECT_TRUE(form.MouseX < LetterboxRect.left || form.MouseY < LetterboxRect.top) << at;
    }
  }
  // A window: the surface is the window, one to one.
  RestoreDesktopMode();
  const SurfacePlacement window = PlaceSurface(1024, 600, 1024, 600);
  EXPECT_EQ(window.factor, 1.0);
  EXPECT_EQ(window.left, 0);
  EXPECT_EQ(window.width, 1024);
  Direct3DMode = 0;
  DisplayFullType = 0;
}
