#include <filesystem>

#include "display_support.h"

namespace {
// The blend of the GDI routines, one colour byte: (s*a + d*(255-a)) >> 8.
uint32_t Gdi(uint32_t s, uint32_t d, uint32_t a) { return (s * a + d * (255 - a)) >> 8; }
// The Direct3D blend, rounded: (s*a + d*(255-a)) / 255.
uint32_t D3d(uint32_t s, uint32_t d, uint32_t a) { return (s * a + d * (255 - a) + 127) / 255; }
// Per colour byte.
template <class F>
uint32_t Each(uint32_t s, uint32_t d, F f) {
  uint32_t out = 0;
  for (int sh = 0; sh < 24; sh += 8) out |= f((s >> sh) & 0xFF, (d >> sh) & 0xFF) << sh;
  return out;
}

TestPicture Background() {
  TestPicture pic(SCREEN_WIDTH, SCREEN_HEIGHT);
  for (int y = 0; y < SCREEN_HEIGHT; ++y)
    for (int x = 0; x < SCREEN_WIDTH; ++x) pic.At(x, y) = Argb(255, 0x40, y & 0xFF, x & 0xFF);
  return pic;
}

// 200x300: a transparent top row, a half-transparent left half, an opaque right half.
TestPicture Character() {
  TestPicture pic(200, 300);
  for (int y = 1; y < 300; ++y)
    for (int x = 0; x < 200; ++x) pic.At(x, y) = x < 100 ? Argb(128, 200, 100, 50) : Argb(255, 10, 20, 30);
  return pic;
}

class DisplayFrame : public DisplayTest {};
class DisplayFrameGdi : public DisplayTest {};
class DisplayFrameDirect3D : public DisplayTest {};

// A background, a translucent character and a translucent window box compose
// in table order: exactly by the GDI rules (both rule sets), and by the device's
// blend in Direct3D.
TEST_P(DisplayFrame, SceneComposesInTableOrder) {
  WriteFile(Path("bg.bmp"), MakeBmp(Background(), BmpKind::Rgb24));
  ASSERT_TRUE(S(0).LoadImage("bg.bmp", false));
  Psd(12, "chara.psd", {Character()}).SetPos(100, 50);
  Box(31, 300, 100, Argb(128, 0, 0, 128), true, 50, 300).SetAlpha(200);

  for (int mmx : {0, 1}) {
    if (Direct3D() && mmx) continue;
    MmxEnabled = static_cast<uint8_t>(mmx);
    SCOPED_TRACE(mmx ? "MMX rules" : "plain rules");
    ASSERT_TRUE(Frame());
    auto bg = [&](int x, int y) {
      uint32_t s = Argb(0, 0x40, y & 0xFF, x & 0xFF);
      return Direct3D() || mmx ? s : Each(s, 0, [](uint32_t c, uint32_t d) { return Gdi(c, d, 255); });
    };
    auto over = [&](uint32_t s, uint32_t d, uint32_t a) {
      return Each(s, d, [&](uint32_t c, uint32_t e) { return Direct3D() ? D3d(c, e, a) : Gdi(c, e, a); });
    };
    uint32_t opaqueChara = Direct3D() || mmx ? 0x0A141E : Each(0x0A141E, 0, [](uint32_t c, uint32_t d) {
      return Gdi(c, d, 255);
    });
    // The window box's alpha 128 at sprite alpha 200: (128 * 200) >> 8 in GDI, rounded in Direct3D.
    uint32_t boxAlpha = Direct3D() ? 100 : (128 * 200) >> 8;
    struct Probe {
      int x, y;
      uint32_t want;
    } probes[] = {
        {10, 20, bg(10, 20)},
        {150, 50, bg(150, 50)},  // the character's transparent top row
        {150, 100, over(0xC86432, bg(150, 100), 128)},
        {250, 100, opaqueChara},
        {60, 310, over(0x000080, bg(60, 310), boxAlpha)},
        {250, 320, over(0x000080, opaqueChara, boxAlpha)},
        {299, 349, over(0x000080, opaqueChara, boxAlpha)},
        {300, 349, over(0x000080, bg(300, 349), boxAlpha)},
        {1023, 599, bg(1023, 599)},
    };
    for (const Probe& p : probes) {
      if (Direct3D())
        EXPECT_TRUE(Near(Px(p.x, p.y), p.want, 1)) << p.x << "," << p.y;
      else
        EXPECT_EQ(Rgb(p.x, p.y), p.want) << p.x << "," << p.y;
    }
  }
  EXPECT_EQ(display_test::g_presented, Direct3D() ? 1 : 2);
}

// Scaled pictures are filtered in Direct3D, so only a tolerance holds there.
TEST_P(DisplayFrame, ScaledPictureCoversTwiceItsSize) {
  TestPicture pic(4, 4, Argb(255, 200, 0, 0));
  Psd(12, "red.psd", {pic}).SetPos(100, 100);
  S(12).SetScale(2.0f, 2.0f);
  S(12).SetScaleAnchor(ScaleAnchor::OBJECT_CENTER);
  ASSERT_TRUE(Frame());
  // Around the centre (102, 102): from 98 to 105 in both directions.
  for (int d : {98, 101, 105}) EXPECT_TRUE(Near(Px(d, 102), 0xC80000, 2)) << d;
  for (int d : {96, 107}) EXPECT_EQ(Rgb(d, 102), 0u) << d;
}

// Far layers 0-9 scroll at a third, 10-28 fully, the capture layer not at all;
// Direct3D moves the scene layers with the shake, GDI leaves that to the window.
TEST_P(DisplayFrame, LayersFollowScrollAndShake) {
  Box(0, 1, 1, Argb(255, 1, 0, 0), false, 100, 10);
  Box(12, 1, 1, Argb(255, 2, 0, 0), false, 100, 20);
  Box(CAPTURE_LAYER, 1, 1, Argb(255, 3, 0, 0), false, 100, 30);
  Box(31, 1, 1, Argb(255, 4, 0, 0), false, 100, 40);
  Display->SetScroll(-30);
  Display->SetShakeX(5);
  Display->SetShakeY(2);
  ASSERT_TRUE(Frame());
  int sx = Direct3D() ? 5 : 0, sy = Direct3D() ? 2 : 0;
  EXPECT_EQ(Rgb(90 + sx, 10 + sy), 0x010000u);
  EXPECT_EQ(Rgb(70 + sx, 20 + sy), 0x020000u);
  EXPECT_EQ(Rgb(100 + sx, 30 + sy), 0x030000u);
  EXPECT_EQ(Rgb(100, 40), 0x040000u);
}

TEST_P(DisplayFrame, ScrollStepsToItsTarget) {
  struct {
    int from, target, step;
    std::vector<int> seen;
  } cases[] = {{0, 12, 5, {5, 10, 12, 12}}, {12, 0, -5, {7, 2, 0, 0}}};
  for (auto& c : cases) {
    Display->SetScroll(c.from);
    Display->SetScrollTarget(c.target);
    Display->SetScrollStep(c.step);
    for (int want : c.seen) {
      Frame();
      EXPECT_EQ(Display->Scroll(), want);
    }
    EXPECT_EQ(Display->ScrollStep(), 0);
  }
}

// Pacing follows the frame-time setting; a frame without the full wait that
// comes too early draws nothing and moves nothing.
TEST_P(DisplayFrame, PacingFollowsDrawWait) {
  using display_test::g_now;
  using display_test::g_slept;
  Display->SetScrollTarget(100);
  Display->SetScrollStep(1);
  struct {
    int drawWait;
    int64_t frameMs;
  } cases[] = {{1, 66}, {2, 33}, {3, 16}, {7, 16}, {4, 0}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.drawWait);
    DisplayDrawWait = c.drawWait;
    Frame();
    int presented = display_test::g_presented, scroll = Display->Scroll();
    g_now += 10;
    g_slept = 0;
    EXPECT_TRUE(Display->RunFrame(true, false));
    bool early = c.frameMs > 10;
    EXPECT_EQ(display_test::g_presented, presented + (early ? 0 : 1));
    EXPECT_EQ(Display->Scroll(), scroll + (early ? 0 : 1));
    int64_t before = g_now;
    Frame();
    // The full wait sleeps for what is left of the frame time, counted from the
    // last frame drawn.
    EXPECT_EQ(g_slept, early ? c.frameMs - 10 : 0);
    EXPECT_EQ(g_now - before, g_slept);
  }
  // The frame capture runs unpaced.
  DisplayDrawWait = 1;
  FrameCapture = 1;
  g_slept = 0;
  Frame();
  Frame();
  EXPECT_EQ(g_slept, 0);
  FrameCapture = 0;
}

// The debug key wait pumps until the decide key is pressed, then lets frames
// pass while the pressed bit stays.
TEST_P(DisplayFrame, KeyWaitPumpsUntilDecide) {
  static int pumps, clears;
  static bool pressed;
  pumps = clears = 0;
  pressed = false;
  // An interpreter whose pump only counts: the wait needs nothing else of it.
  static bool running;
  running = true;
  DisplayInterpreterLink interpreter;
  interpreter.running = [] { return running; };
  interpreter.pumpFrame = [] {};
  SetDisplayInterpreterLink(interpreter);
  DisplayGameLink link;
  link.decidePressed = [] {
    if (++pumps == 3) pressed = true;
    return pressed;
  };
  link.clearDecideHeld = [] { ++clears; };
  SetDisplayGameLink(link);
  DisplayDrawWait = 0;
  Frame();
  EXPECT_EQ(pumps, 3);
  EXPECT_EQ(clears, 1);
  Frame();
  EXPECT_EQ(pumps, 4);
  running = false;
  Frame();  // no interpreter: nothing to wait for
  EXPECT_EQ(pumps, 4);
}

TEST_P(DisplayFrame, FreezeKeepsPacingAndScrollButNoSpriteMoves) {
  CDIBSprite& s = Box(12, 2, 2, Argb(255, 9, 9, 9), false, 10, 10);
  s.SetVelocity(65536, 0);
  s.SetTarget(500, 10);
  Display->SetScrollTarget(10);
  Display->SetScrollStep(2);
  Display->Freeze(true);
  int presented = display_test::g_presented;
  EXPECT_TRUE(Frame());
  EXPECT_EQ(Display->Scroll(), 2);
  EXPECT_EQ(s.X(), 10);
  EXPECT_EQ(display_test::g_presented, presented);
  Display->Freeze(false);
  Frame();
  EXPECT_EQ(s.X(), 11);
  EXPECT_EQ(display_test::g_presented, presented + 1);
}

TEST_P(DisplayFrame, NothingIsDrawnWhileTheDisplayIsNotReady) {
  Box(12, 2, 2, Argb(255, 9, 9, 9), false);
  Direct3DLost = Direct3D() ? 1 : 0;
  if (!Direct3D()) Display->Release();
  EXPECT_FALSE(Display->IsReady());
  EXPECT_FALSE(Frame());
  EXPECT_EQ(display_test::g_presented, 0);
  EXPECT_EQ(Display->ScrollTarget(), 0);
}

// A whole picture shown as the frame: exactly its pixels, read through its own
// pitch, paced as a frame, with no sprite drawn or advanced; frozen shows nothing.
TEST_P(DisplayFrame, APictureIsShownAsTheWholeFrame) {
  CDIBSprite& s = Box(12, 2, 2, Argb(255, 9, 9, 9), false, 10, 10);
  s.SetVelocity(65536, 0);
  s.SetTarget(500, 10);
  const int pitch = SCREEN_WIDTH + 7;  // pixels, padded rows
  std::vector<uint32_t> picture(size_t(pitch) * SCREEN_HEIGHT, 0xDEADBEEFu);
  for (int y = 0; y < SCREEN_HEIGHT; ++y)
    for (int x = 0; x < SCREEN_WIDTH; ++x) picture[size_t(y) * pitch + x] = Argb(255, y & 0xFF, x & 0xFF, 0x33);
  DisplayDrawWait = 3;
  const int presented = display_test::g_presented;
  const int64_t slept = display_test::g_slept;
  ASSERT_TRUE(Display->PresentPicture(picture.data(), pitch * 4));
  ASSERT_TRUE(Display->PresentPicture(picture.data(), pitch * 4));
  EXPECT_EQ(display_test::g_slept - slept, 16);  // the second waited for its frame time
  EXPECT_EQ(display_test::g_presented, presented + 2);
  for (int y : {0, 10, 599})
    for (int x : {0, 10, 11, 1023}) EXPECT_EQ(Rgb(x, y), Argb(0, y & 0xFF, x & 0xFF, 0x33)) << x << "," << y;
  EXPECT_EQ(s.X(), 10);
  Display->Freeze(true);
  std::vector<uint32_t> white(size_t(SCREEN_WIDTH) * SCREEN_HEIGHT, 0xFFFFFFFFu);
  EXPECT_TRUE(Display->PresentPicture(white.data()));
  EXPECT_EQ(Rgb(5, 5), Argb(0, 5, 5, 0x33));
  Display->Freeze(false);
  EXPECT_FALSE(Display->PresentPicture(white.data(), 16));  // rows shorter than the frame
  Direct3DLost = 1;
  EXPECT_FALSE(Display->PresentPicture(white.data()));
}

// GDI: the letterbox band blacks out whole rows in units of 8; the dim darkens
// only with the MMX rules.
TEST_P(DisplayFrameGdi, MaskBandAndDim) {
  static uint8_t flags[2048];
  std::fill(std::begin(flags), std::end(flags), 0);
  DisplayGameLink link;
  link.flag = [](int32_t n) { return flags[n]; };
  SetDisplayGameLink(link);
  Box(0, SCREEN_WIDTH, SCREEN_HEIGHT, Argb(255, 200, 200, 200), false);
  flags[2036] = 70;
  Frame();
  EXPECT_EQ(Rgb(0, 0), 0xC8C8C8u);  // no top value: no band at all
  EXPECT_EQ(Rgb(0, 599), 0xC8C8C8u);
  flags[2035] = 10;
  Frame();
  for (int y : {0, 79, 560, 599}) EXPECT_EQ(Rgb(5, y), 0u) << y;
  for (int y : {80, 559}) EXPECT_EQ(Rgb(5, y), 0xC8C8C8u) << y;
  flags[2035] = 0;
  flags[2021] = 128;
  Frame();
  EXPECT_EQ(Rgb(5, 5), 0xC8C8C8u);  // without MMX no dim
  MmxEnabled = 1;
  Frame();
  EXPECT_EQ(Rgb(5, 5) & 0xFF, (200u * 127) >> 8);
}

// A screenshot is the window's picture as a bottom-up 24-bit BMP of exactly
// 1,843,254 bytes; in GDI the shake the window applies is in it.
TEST_P(DisplayFrame, ScreenshotIsTheWindowsPictureAsA24BitBmp) {
  Box(0, SCREEN_WIDTH, SCREEN_HEIGHT, Argb(255, 10, 20, 30), false);
  Box(12, 1, 1, Argb(255, 0xAA, 0xBB, 0xCC), false, 0, 0);
  Box(13, 1, 1, Argb(255, 0x11, 0x22, 0x33), false, 1023, 599);
  Display->SetShakeY(Direct3D() ? 0 : -1);
  Frame();
  SaveScreenshot("shot.bmp");
  std::string f = ReadFile(Path("shot.bmp"));
  ASSERT_EQ(f.size(), 1843254u);
  auto le32 = [&](size_t o) { return uint32_t(uint8_t(f[o])) | uint32_t(uint8_t(f[o + 1])) << 8 |
                                     uint32_t(uint8_t(f[o + 2])) << 16 | uint32_t(uint8_t(f[o + 3])) << 24; };
  EXPECT_EQ(f.substr(0, 2), "BM");
  EXPECT_EQ(le32(2), 1843254u);
  EXPECT_EQ(le32(6), 0u);
  EXPECT_EQ(le32(10), 54u);
  EXPECT_EQ(le32(14), 40u);
  EXPECT_EQ(le32(18), 1024u);
  EXPECT_EQ(le32(22), 600u);
  EXPECT_EQ(le32(26), 1u | 24u << 16);
  EXPECT_EQ(le32(30), 0u);
  EXPECT_EQ(le32(34), 1843200u);
  for (size_t o = 38; o < 54; o += 4) EXPECT_EQ(le32(o), 0u);
  auto pixel = [&](int x, int y) {  // file rows run bottom-up, 3 bytes a pixel
    size_t o = 54 + size_t(599 - y) * 3072 + size_t(x) * 3;
    return uint32_t(uint8_t(f[o])) | uint32_t(uint8_t(f[o + 1])) << 8 | uint32_t(uint8_t(f[o + 2])) << 16;
  };
  if (Direct3D()) {
    EXPECT_EQ(pixel(0, 0), 0xAABBCCu);
    EXPECT_EQ(pixel(1023, 599), 0x112233u);
    EXPECT_EQ(pixel(500, 300), 0x0A141Eu);
  } else {
    // Shaken up by one row: the top row is gone and the bottom row is black.
    EXPECT_EQ(pixel(0, 0), 0x0A141Eu);
    EXPECT_EQ(pixel(1023, 598), 0x112233u);
    EXPECT_EQ(pixel(1023, 599), 0u);
  }
}

// Frame capture (Direct3D): frames run unpaced, every second presented frame is
// written as second_picture, the others are only counted.
TEST_P(DisplayFrameDirect3D, FrameCaptureWritesEverySecondFrame) {
  FrameCapture = 1;
  for (int i = 0; i < 61; ++i) Frame();
  EXPECT_EQ(FrameCaptureCount, 61);
  namespace fs = std::filesystem;
  EXPECT_TRUE(fs::exists(Path("0000_00.bmp")));
  EXPECT_TRUE(fs::exists(Path("0000_01.bmp")));
  EXPECT_TRUE(fs::exists(Path("0000_29.bmp")));
  EXPECT_TRUE(fs::exists(Path("0001_00.bmp")));
  EXPECT_FALSE(fs::exists(Path("0001_01.bmp")));
  int files = 0;
  for (auto& e : fs::directory_iterator(dir_.Path())) files += e.path().extension() == ".bmp";
  EXPECT_EQ(files, 31);
  EXPECT_EQ(fs::file_size(Path("0000_00.bmp")), 1843254u);
  FrameCapture = 0;
}

INSTANTIATE_TEST_SUITE_P(Modes, DisplayFrame, ::testing::Bool(), DisplayModeName);
INSTANTIATE_TEST_SUITE_P(Modes, DisplayFrameGdi, ::testing::Values(false), DisplayModeName);
INSTANTIATE_TEST_SUITE_P(Modes, DisplayFrameDirect3D, ::testing::Values(true), DisplayModeName);
}  // namespace
