// Rain: 60 precomputed frames of lines, stepped by a countdown shared by all
// rain sprites.
#include <cmath>

#include "display_support.h"
#include "graphics/rain.h"

namespace {

// A fixed sequence for the drops: start (100, 50), length 30.
int32_t FixedRandom() {
  static const int32_t kValues[3] = {100, 50, 5};
  static int n = 0;
  return kValues[n++ % 3];
}

// Angles whose slopes would divide by zero give straight drops; the others
// follow the angle and are cut at the screen's side edges.
TEST(Rain, StraightDropsWhereASlopeWouldDivideByZero) {
  struct {
    int angle;
    int dx, dy;  // direction of the drawn line: -1, 0 or 1
  } cases[] = {{90, 0, 1}, {0, -1, 0}, {180, 1, 0}, {270, 0, -1}, {1, -1, 0}, {89, 0, 1}, {45, -1, 1}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.angle);
    std::vector<tagRAIN_VERTEX> v(RAIN_FRAMES * 2);
    BuildRainFrames(v.data(), 1, c.angle, 0xFF112233u, FixedRandom);
    for (int j = 0; j < RAIN_FRAMES; ++j) {
      const tagRAIN_VERTEX& a = v[2 * j];
      const tagRAIN_VERTEX& b = v[2 * j + 1];
      EXPECT_EQ(a.colour, 0xFF112233u);
      EXPECT_EQ(a.rhw, 1.0f);
      auto sign = [](float d) { return d > 0 ? 1 : d < 0 ? -1 : 0; };
      EXPECT_EQ(sign(b.y - a.y), c.dy) << j;
      // Lines that leave the screen sideways are cut at its edge.
      if (b.x != 0 && b.x != 1023) {
        EXPECT_EQ(sign(b.x - a.x), c.dx) << j;
      }
      if (c.dx && c.dy && b.x != 0 && b.x != 1023) {
        EXPECT_GE(std::fabs(b.y - a.y), 20.0f) << j;
      }
      EXPECT_GE(b.x, 0.0f);
      EXPECT_LE(b.x, 1023.0f);
    }
    // Each frame starts where the last one's drop ended, wrapped round the screen.
    if (c.angle == 90) {
      EXPECT_EQ(v[0].x, 100.0f);
      EXPECT_EQ(v[2].y, v[1].y);
    }
  }
}

class SpriteRain : public DisplayTest {};
class SpriteRainDirect3D : public DisplayTest {};

TEST_P(SpriteRain, RainIsMadeOnlyWithADevice) {
  CDIBSprite& s = S(5);
  ASSERT_TRUE(s.CreateRain(1000, 100, 1, 0x80FFFFFFu));
  if (!Direct3D()) {
    EXPECT_EQ(s.RainDrops(), 0);
    EXPECT_EQ(s.RainVertices(), nullptr);
    return;
  }
  EXPECT_EQ(s.RainDrops(), 300);
  EXPECT_FALSE(s.IsReady());  // rain has no picture
  const tagRAIN_VERTEX* first = s.RainVertices();
  Frame();
  Frame();
  // Asked again with the same values: not rebuilt, the drops do not jump.
  ASSERT_TRUE(s.CreateRain(1000, 100, 1, 0x80FFFFFFu));
  EXPECT_EQ(s.RainVertices(), first);
  EXPECT_EQ(s.RainStep(), 2);
  ASSERT_TRUE(s.CreateRain(10, 100, 1, 0x80FFFFFFu));
  EXPECT_EQ(s.RainDrops(), 10);
  EXPECT_EQ(s.RainStep(), 0);
}

TEST_P(SpriteRainDirect3D, FramesStepOncePerDrawAndRoundAfterSixty) {
  CDIBSprite& s = S(5);
  ASSERT_TRUE(s.CreateRain(3, 95, 1, 0xFFFFFFFFu));
  std::vector<int> steps;
  for (int i = 0; i < 61; ++i) {
    steps.push_back(s.RainStep());
    Frame(false);  // rain moves whatever the advance flag
  }
  for (int i = 0; i < 60; ++i) EXPECT_EQ(steps[i], i);
  EXPECT_EQ(steps[60], 0);
  // Two frames per step; a second rain sprite shares the countdown.
  ASSERT_TRUE(s.CreateRain(3, 95, 2, 0xFFFFFFFFu));
  RainCountdown = 2;
  Frame();
  Frame();
  EXPECT_EQ(s.RainStep(), 1);
  ASSERT_TRUE(S(6).CreateRain(3, 95, 2, 0xFFFFFFFFu));
  Frame();
  EXPECT_EQ(s.RainStep() + S(6).RainStep(), 2);
}

TEST_P(SpriteRainDirect3D, DropsAreDrawnInTheirColour) {
  ASSERT_TRUE(S(5).CreateRain(300, 90, 1, 0xFF00FF00u));
  Frame();
  const tagRAIN_VERTEX* v = S(5).RainVertices();
  int x = static_cast<int>(v[0].x), y = static_cast<int>(v[0].y);
  EXPECT_EQ(Rgb(x, y), 0x00FF00u);
  // With backgrounds switched off for debugging the drops are white.
  DisplayGameLink link;
  link.backgroundOff = [] { return true; };
  SetDisplayGameLink(link);
  ASSERT_TRUE(S(6).CreateRain(1, 90, 1, 0xFF00FF00u));
  EXPECT_EQ(S(6).RainVertices()[0].colour, 0xFFFFFFFFu);
}

INSTANTIATE_TEST_SUITE_P(Modes, SpriteRain, ::testing::Bool(), DisplayModeName);
INSTANTIATE_TEST_SUITE_P(Modes, SpriteRainDirect3D, ::testing::Values(true), DisplayModeName);
}  // namespace
