// A sprite's frame: motion, fades and animation, and how it lands in the frame
// in either mode.
#include <limits>

#include "display_support.h"

namespace {

class SpriteDraw : public DisplayTest {
 protected:
  // A picture whose pixel (x, y) is (x, y, 7) with full alpha, opaque or blended.
  CDIBSprite& Gradient(int index, int w, int h, bool hasAlpha) {
    CDIBSprite& s = Box(index, w, h, 0, hasAlpha);
    D3DLOCKED_RECT r;
    EXPECT_EQ(s.Bitmap()->Lock(0, &r, 0), D3D_OK);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.pBits) + y * r.Pitch)[x] = Argb(255, x, y, 7);
    s.Bitmap()->Unlock(0);
    return s;
  }
};

class SpriteDrawGdi : public SpriteDraw {};
class SpriteDrawDirect3D : public SpriteDraw {};

TEST_P(SpriteDraw, MovesAndFadesStopAtTheirTargets) {
  CDIBSprite& s = Box(12, 2, 2, Argb(255, 9, 9, 9), false);
  s.SetVelocity(2 * 65536, -65536);
  s.SetTarget(5, -2);
  s.FadeTo(0, -10);
  s.SetBrightnessStep(100);
  s.SetBrightness(100);
  s.SetScaleStep(0.5f, 0.0f);
  s.SetScaleTarget(1.7f, 1.0f);
  std::vector<int> xs, ys;
  for (int i = 0; i < 3; ++i) {
    Frame();
    xs.push_back(s.X());
    ys.push_back(s.Y());
  }
  EXPECT_EQ(xs, (std::vector<int>{2, 4, 5}));
  EXPECT_EQ(ys, (std::vector<int>{-1, -2, -2}));
  EXPECT_EQ(s.VelocityX(), 0);
  EXPECT_EQ(s.BrightnessStep(), 0);  // 100, 200, then capped at 255
  EXPECT_FLOAT_EQ(s.ScaleX(), 1.7f);
  EXPECT_EQ(s.ScaleStepX(), 0.0f);
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(s.Alpha(), 0);
  EXPECT_EQ(s.AlphaStep(), 0);
}

// Frames per step 2 over three frames: 0, 0, 1, 1, 2, 2, then round again or held.
TEST_P(SpriteDraw, AnimationStepsThroughThePages) {
  std::vector<TestPicture> frames;
  for (uint32_t c : {0x10u, 0x20u, 0x30u}) frames.emplace_back(2, 2, Argb(255, c, 0, 0));
  CDIBSprite& s = Psd(12, "anim.psd", frames);
  s.SetFrameTime(2);
  auto shown = [&](int n) {
    std::vector<uint32_t> seen;
    for (int i = 0; i < n; ++i) {
      Frame();
      seen.push_back(Rgb(0, 0) >> 16);
    }
    return seen;
  };
  // GDI draws these pages through the alpha blend, which takes 1/256 off.
  uint32_t a = Direct3D() ? 0x10 : 0x0F, b = Direct3D() ? 0x20 : 0x1F, c = Direct3D() ? 0x30 : 0x2F;
  EXPECT_EQ(shown(8), (std::vector<uint32_t>{a, a, b, b, c, c, a, a}));
  s.SetFrame(0);
  s.SetHold(true);
  EXPECT_EQ(shown(8), (std::vector<uint32_t>{a, a, b, b, c, c, c, c}));
  EXPECT_TRUE(s.AtLastFrame());
  s.StopAnimation(true);
  s.SetFrame(0);
  EXPECT_EQ(shown(3), (std::vector<uint32_t>{a, a, a}));
}

// GDI steps the animation only for a sprite on the screen; Direct3D always.
TEST_P(SpriteDraw, OffScreenAnimationRunsOnlyInDirect3D) {
  TestPicture p(2, 2, Argb(255, 1, 1, 1));
  CDIBSprite& s = Psd(12, "two.psd", {p, p});
  s.SetPos(2000, 0);
  Frame();
  EXPECT_EQ(s.Frame(), Direct3D() ? 1 : 0);
}

// GDI: a blended picture ignores brightness below full alpha; an opaque one
// ignores alpha; Direct3D modulates with both.
TEST_P(SpriteDraw, AlphaAndBrightnessRules) {
  Box(0, 8, 8, Argb(255, 0, 0, 0), false);
  Box(12, 2, 2, Argb(255, 200, 200, 200), true).SetAlpha(128);
  S(12).SetBrightness(100);
  Box(13, 2, 2, Argb(255, 200, 200, 200), false, 4, 0).SetAlpha(128);
  S(13).SetBrightness(100);
  Frame();
  if (Direct3D()) {
    // 200 x 100/255 = 78, then half over black.
    EXPECT_TRUE(Near(Px(0, 0), 0x272727, 1));
    EXPECT_TRUE(Near(Px(4, 0), 0x272727, 1));
  } else {
    uint32_t blended = (200 * ((255 * 128) >> 8)) >> 8;
    EXPECT_EQ(Rgb(0, 0), blended * 0x010101);
    uint32_t dark = 200 - (255 - 100);  // opaque: darkened, alpha ignored
    EXPECT_EQ(Rgb(4, 0), dark * 0x010101);
  }
}

// GDI mosaic: from 16 up, blocks of strength / 16 + 1 pixels (even sizes).
TEST_P(SpriteDrawGdi, MosaicStrengthsInGdi) {
  CDIBSprite& s = Gradient(12, 40, 40, false);
  struct {
    int strength, block;
  } cases[] = {{15, 1}, {16, 2}, {47, 2}, {64, 4}, {255, 16}};
  for (auto& c : cases) {
    s.SetMosaic(c.strength);
    Frame();
    SCOPED_TRACE(c.strength);
    EXPECT_EQ(Rgb(c.block - 1, c.block - 1), 0x000007u);
    EXPECT_EQ(Rgb(c.block, 0), uint32_t(c.block) << 16 | 7);
  }
}

TEST_P(SpriteDraw, GreyPicturesInGdi) {
  CDIBSprite& s = Box(12, 2, 2, Argb(255, 255, 0, 0), false);
  s.SetGrey(true);
  MmxEnabled = 1;
  Frame();
  EXPECT_EQ(Rgb(0, 0), Direct3D() ? 0xFF0000u : 0x4B4B4Bu);
}

// The clipped opaque box of the page is all that is drawn; the rest of the
// screen stays as it was.
TEST_P(SpriteDraw, PicturesAreClippedAtTheScreenEdges) {
  CDIBSprite& s = Gradient(12, 30, 20, false);
  s.SetPos(-10, 590);
  Frame();
  EXPECT_EQ(Rgb(0, 590), 10u << 16 | 7);
  EXPECT_EQ(Rgb(19, 599), 29u << 16 | 9 << 8 | 7);
  EXPECT_EQ(Rgb(20, 599), 0u);
  EXPECT_EQ(Rgb(0, 589), 0u);
}

// Scaling about the bottom centre keeps the feet in place (both modes).
TEST_P(SpriteDraw, ScaleAnchorUnderKeepsTheBottomEdge) {
  CDIBSprite& s = Box(12, 10, 10, Argb(255, 0, 200, 0), false, 100, 100);
  s.SetScale(0.5f, 0.5f);
  s.SetScaleAnchor(ScaleAnchor::OBJECT_UNDER);
  Frame();
  for (auto [x, y] : {std::pair{102, 105}, {106, 109}}) EXPECT_TRUE(Near(Px(x, y), 0x00C800, 1)) << x << "," << y;
  for (auto [x, y] : {std::pair{101, 107}, {107, 107}, {104, 104}, {104, 110}})
    EXPECT_EQ(Rgb(x, y), 0u) << x << "," << y;
}

// The hit test of a scaled picture where it is drawn: for every anchor, a
// pixel of the frame that shows the picture's opaque half is a hit, and one
// that shows nothing (its transparent half, or beside it) is none.
TEST_P(SpriteDraw, AScaledPictureIsHitWhereItIsDrawn) {
  TestPicture picture(100, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 50; ++x) picture.At(x, y) = Argb(255, 0, 200, 0);
  for (int32_t anchor : {ScaleAnchor::DISPLAY_CENTER, ScaleAnchor::OBJECT_UNDER, ScaleAnchor::OBJECT_CENTER}) {
    SCOPED_TRACE(anchor);
    CDIBSprite& s = Psd(12, "half.psd", {picture});
    s.SetPos(500, 290);
    s.SetScale(0.3f, 0.5f);
    s.SetScaleAnchor(anchor);
    Frame();
    int hits = 0;
    for (int y = 270; y < 330; ++y)
      for (int x = 450; x < 640; ++x) {
        const uint32_t p = Rgb(x, y);
        if (p == 0) {
          EXPECT_FALSE(s.HitTestAsDrawn(x, y)) << x << "," << y;
        }
        if (!Near(p, 0x00C800, 8)) continue;
        EXPECT_TRUE(s.HitTestAsDrawn(x, y)) << x << "," << y;
        ++hits;
      }
    EXPECT_GT(hits, 40);
  }
}

// Direct3D: rotation about the centre, stepping to its target.
TEST_P(SpriteDrawDirect3D, RotationStepsToItsTarget) {
  // A 4x2 bar turned by 90 degrees about its centre stands 2 wide and 4 high.
  CDIBSprite& s = Box(12, 4, 2, Argb(255, 0, 0, 200), false, 100, 100);
  s.SetAngleTarget(90);
  s.SetAngleStep(45);
  Frame();
  EXPECT_EQ(s.Angle(), 45.0f);
  Frame();
  EXPECT_EQ(s.Angle(), 90.0f);
  EXPECT_EQ(s.AngleStep(), 0.0f);
  EXPECT_TRUE(Near(Px(101, 99), 0x0000C8, 1));
  EXPECT_TRUE(Near(Px(102, 102), 0x0000C8, 1));
  EXPECT_EQ(Rgb(100, 100), 0u);
  EXPECT_EQ(Rgb(103, 100), 0u);
}

// Direct3D LOOP: the picture stays within one width of the origin and a copy
// follows it one width to the right.
TEST_P(SpriteDrawDirect3D, LoopTilingWrapsAndDrawsACopy) {
  CDIBSprite& s = Gradient(12, SCREEN_WIDTH, 4, false);
  s.SetTiling(LOOP);
  s.SetVelocity(-65536, 0);
  s.SetPos(-1022, 0);
  Frame();
  EXPECT_EQ(s.X(), -1023);
  EXPECT_EQ(Rgb(0, 0), ((1023u << 16) & 0xFF0000) | 7);  // the picture's last column
  EXPECT_EQ(Rgb(1, 0), 7u);                            // the copy's first
  Frame();
  EXPECT_EQ(s.X(), 0);
  EXPECT_EQ(Rgb(5, 1), 5u << 16 | 1 << 8 | 7);
}

// Direct3D orbit: from 90 degrees the picture circles its place.
TEST_P(SpriteDrawDirect3D, OrbitCirclesThePosition) {
  CDIBSprite& s = Box(12, 1, 1, Argb(255, 0, 0, 200), false, 100, 100);
  s.SetOrbit(90.0f, 0);
  s.SetOrbitRadius(10, 20);
  Frame();  // 180 degrees: ten to the left
  EXPECT_TRUE(Near(Px(90, 100), 0x0000C8, 1));
  Frame();  // 270 degrees: twenty up
  EXPECT_TRUE(Near(Px(100, 80), 0x0000C8, 1));
}

// Scales, turns and orbits no script would ask for (a save file can hold any
// float) draw something sane or nothing, in whole and in partial frames.
TEST_P(SpriteDraw, ExtremeScalesTurnsAndOrbitsDrawSafely) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    float sx, sy, angle, orbitStep;
    int32_t anchor, tiling;
    int32_t x;
    bool drawsNothing;  // else it may draw anything on the screen
  };
  const Case cases[] = {
      {"NaN scale", nan, 1, 0, 0, ScaleAnchor::OBJECT_CENTER, NOLOOP, 100, true},
      {"infinite scale", inf, inf, 0, 0, ScaleAnchor::OBJECT_CENTER, NOLOOP, 100, true},
      {"huge scale", 1e30f, 1e30f, 0, 0, ScaleAnchor::OBJECT_UNDER, NOLOOP, 100, false},
      {"huge scale about the screen", 1e30f, 3e38f, 0, 0, ScaleAnchor::DISPLAY_CENTER, NOLOOP, 100, false},
      {"huge negative scale", -1e30f, 1e30f, 0, 0, ScaleAnchor::OBJECT_CENTER, NOLOOP, 100, false},
      {"huge scale far away", 3e38f, 3e38f, 0, 0, ScaleAnchor::OBJECT_UNDER, NOLOOP, 30000, false},
      {"tiny scale turned", 1e-30f, 1, 45, 0, ScaleAnchor::OBJECT_CENTER, NOLOOP, 100, false},
      {"tiny scale turned, big", 1e-30f, 64, 45, 0, ScaleAnchor::DISPLAY_CENTER, NOLOOP, 100, false},
      {"NaN turn", 1, 1, nan, 0, ScaleAnchor::OBJECT_CENTER, NOLOOP, 100, false},
      {"huge turn", 1, 1, 1e30f, 0, ScaleAnchor::OBJECT_CENTER, NOLOOP, 100, false},
      {"carousel with a NaN turn", 1, 1, nan, 0, ScaleAnchor::OBJECT_CENTER, LOOP_X, 100, false},
      {"carousel with an infinite turn", 1, 1, inf, 0, ScaleAnchor::OBJECT_CENTER, LOOP_X, 100, false},
      {"NaN orbit", 1, 1, 0, nan, ScaleAnchor::OBJECT_CENTER, NOLOOP, 100, false},
      {"infinite orbit", 1, 1, 0, inf, ScaleAnchor::OBJECT_CENTER, NOLOOP, 100, false},
      {"huge orbit", 2, 2, 30, 1e30f, ScaleAnchor::OBJECT_CENTER, NOLOOP, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDIBSprite& back = Box(0, SCREEN_WIDTH, SCREEN_HEIGHT, Argb(255, 0, 0, 40), false);
    CDIBSprite& s = Gradient(12, 16, 16, false);
    s.SetPos(c.x, 100);
    s.SetScaleAnchor(c.anchor);
    s.SetTiling(c.tiling);
    s.SetVelocity(c.tiling == LOOP_X ? 65536 : 0, 0);
    s.SetScale(c.sx, c.sy);
    s.SetAngle(c.angle);
    s.SetOrbit(c.orbitStep, 10);
    s.SetOrbitRadius(30, 20);
    ASSERT_TRUE(Frame());
    // A frame in which only the sprite changes composes just around it.
    s.SetPos(c.x + 1, 101);
    ASSERT_TRUE(Frame());
    if (c.drawsNothing) {
      for (auto [x, y] : {std::pair{0, 0}, {108, 108}, {512, 300}, {1023, 599}})
        EXPECT_EQ(Rgb(x, y), 40u) << x << "," << y;
    }
    s.Release();
    back.Release();
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, SpriteDraw, ::testing::Bool(), DisplayModeName);
INSTANTIATE_TEST_SUITE_P(Modes, SpriteDrawGdi, ::testing::Values(false), DisplayModeName);
INSTANTIATE_TEST_SUITE_P(Modes, SpriteDrawDirect3D, ::testing::Values(true), DisplayModeName);
}  // namespace
