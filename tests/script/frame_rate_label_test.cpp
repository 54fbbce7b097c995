// The debug frame-rate label: measured once a second and placed in the corner
// the settings name.
#include "graphics/dib.h"
#include "graphics/sprite.h"
#include "platform/clock.h"
#include "platform/sjis.h"
#include "script/script_fixture.h"
#include "settings/settings.h"

namespace {
int64_t g_now = 0;
int64_t Now() { return g_now; }
void NoSleep(int64_t) {}
}  // namespace

class FrameRateLabel : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    SetClockHook(Now, NoSleep);
    Display = new CDIB;
    ASSERT_TRUE(Display->Init(nullptr, true));
    CreateSprites();
    keptCorner = DisplayTimeTop;
    DebugMode = 1;
  }
  void TearDown() override {
    DebugMode = 0;
    DisplayTimeTop = keptCorner;
    DeleteSprites();
    delete Display;
    Display = nullptr;
    SetClockHook(nullptr);
    ScriptTest::TearDown();
  }
  // Presents `frames` frames in ten seconds: the label then reads frames / 10.
  void PresentAtRate(int frames) {
    g_now += 100000;
    script->PresentFrame(1);  // a measurement: the count starts again
    for (int i = 1; i < frames; ++i) script->PresentFrame(1);
    g_now += 10000;
    script->PresentFrame(1);
  }
  int32_t keptCorner = 0;
};

// A label of 8 bytes ("59.9 FPS") on the right ends 14 pixels before x 1024.
TEST_F(FrameRateLabel, TheLabelSitsInTheCornerTheSettingsName) {
  struct Case {
    int corner, frames;
    int32_t x, y;
  } cases[] = {
      {0, 599, 14, 0},
      {1, 599, 14, 576},
      {2, 599, 898, 0},
      {3, 599, 898, 576},
      {2, 1205, 884, 0},  // "120.5 FPS", 9 bytes
  };
  for (const Case& c : cases) {
    DisplayTimeTop = c.corner;
    PresentAtRate(c.frames);
    CDIBSprite* label = Sprites[TOP_SPRITE];
    ASSERT_TRUE(label->IsReady());
    EXPECT_EQ(label->X(), c.x) << c.corner << " " << c.frames;
    EXPECT_EQ(label->Y(), c.y) << c.corner << " " << c.frames;
  }
  // Outside debug mode the label goes at the next measurement.
  DebugMode = 0;
  PresentAtRate(600);
  EXPECT_FALSE(Sprites[TOP_SPRITE]->IsReady());
}
