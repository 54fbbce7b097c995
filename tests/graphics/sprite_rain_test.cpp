// Rain: 60 precomputed frames of lines, stepped by a countdown shared by all
// rain sprites.
#include <cmath>
#include <ostream>

#include "display_support.h"
#include "graphics/rain.h"

namespace {

// A fixed sequence for the drops: start (x, y) as set, length 30.
int32_t g_startX = 100, g_startY = 50;
int32_t FixedRandom() {
  static int n = 0;
  const int32_t values[3] = {g_startX, g_startY, 5};
  return values[n++ % 3];
}

struct Line {
  int x0, y0, x1, y1;
  bool operator==(const Line&) const = default;
  friend std::ostream& operator<<(std::ostream& o, const Line& l) {
    return o << "(" << l.x0 << "," << l.y0 << ")-(" << l.x1 << "," << l.y1 << ")";
  }
};
}  // namespace

// The drops' ends and slopes are whole numbers: many slanting drops fall upright
// (70, 300 degrees) or shrink to a point (20, 45). A drop under a pixel across
// or down falls straight (0, 1, 89, 90, 180, 270 degrees) instead of dividing
// by zero. A drop that leaves the screen sideways is cut at its edge and comes
// back from the other side. Worked out by hand for a drop of length 30.
TEST(Rain, DropsFollowTheWholeNumberSlopes) {
  struct {
    int angle, x, y;
    Line first, second;
  } cases[] = {
      {0, 100, 50, {100, 50, 70, 50}, {70, 50, 40, 50}},
      {1, 100, 50, {100, 50, 70, 50}, {70, 50, 40, 50}},
      {20, 100, 50, {100, 50, 100, 50}, {71, 60, 71, 60}},
      {45, 100, 50, {100, 50, 100, 50}, {78, 71, 78, 71}},
      {70, 100, 50, {100, 50, 100, 72}, {89, 78, 89, 100}},
      {89, 100, 50, {100, 50, 100, 79}, {100, 79, 100, 108}},
      {90, 100, 50, {100, 50, 100, 80}, {100, 80, 100, 110}},
      {135, 100, 50, {100, 50, 121, 71}, {121, 71, 142, 92}},
      {135, 1015, 50, {1015, 50, 1023, 58}, {12, 71, 33, 92}},
      {180, 100, 50, {100, 50, 130, 50}, {130, 50, 160, 50}},
      {270, 100, 50, {100, 50, 100, 20}, {100, 20, 100, -10}},
      {300, 100, 50, {100, 50, 100, 35}, {85, 24, 85, 9}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.angle);
    g_startX = c.x, g_startY = c.y;
    std::vector<tagRAIN_VERTEX> v(RAIN_FRAMES * 2);
    BuildRainFrames(v.data(), 1, c.angle, 0xFF112233u, FixedRandom);
    auto line = [&](int j) {
      const tagRAIN_VERTEX *a = &v[2 * j], *b = a + 1;
      return Line{int(a->x), int(a->y), int(b->x), int(b->y)};
    };
    EXPECT_EQ(line(0), c.first);
    EXPECT_EQ(line(1), c.second);
    for (int j = 0; j < RAIN_FRAMES; ++j) {
      EXPECT_EQ(v[2 * j].colour, 0xFF112233u);
      EXPECT_EQ(v[2 * j].rhw, 1.0f);
      EXPECT_GE(v[2 * j + 1].x, 0.0f) << j;
      EXPECT_LE(v[2 * j + 1].x, 1023.0f) << j;
    }
  }
  g_startX = 100, g_startY = 50;
}

namespace {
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
