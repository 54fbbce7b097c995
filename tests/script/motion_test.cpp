// Fades, positions, alpha and moves through the real interpreter: frames
// counted and read as the window shows them, the record read after each line.
#include <climits>
#include <cstring>
#include <functional>

#include "graphics/pixels.h"
#include "platform/sjis.h"
#include "script/layers.h"
#include "scene_support.h"

namespace {
constexpr uint32_t kRoom = 0xFFE0D0, kChara = 0xC08040, kWall = 0x507090;
}  // namespace

class MotionTest : public SceneTest {
 protected:
  explicit MotionTest(bool direct3d = false) : SceneTest(direct3d) {}
  void SetUp() override {
    SceneTest::SetUp();
    Picture("room", 1024, 600, kRoom);
    Picture("chara", 16, 16, kChara);
    Picture("wall", 64, 32, kWall);
    SaveData.SetFlagI16(FLAG_DEFAULT_X, 100);      // left
    SaveData.SetFlagI16(FLAG_DEFAULT_X + 4, 300);  // right
  }
  bool Black(int fromRow, int toRow) const {
    const uint32_t* f = Display->FrameBits();
    for (int i = fromRow * SCREEN_WIDTH; i < toRow * SCREEN_WIDTH; ++i)
      if (f[i] & 0xFFFFFF) return false;
    return true;
  }
};

class MotionD3DTest : public MotionTest {
 protected:
  MotionD3DTest() : MotionTest(true) {}
};

TEST_F(MotionTest, FadeOutDarkensTheWholeSceneToBlackAndEmptiesItsSlots) {
  EffectSpeed = 0;
  RunText("bg3 room chara chara\r\nsp -1 wall FADE_SET");
  SaveData.ScreenPan = 30;
  EffectSpeed = -4;
  std::vector<uint32_t> seen = Frames("fade_out", 500, 300);
  // Sixteen darkening frames (255, 239 .. 15), then the empty screen.
  ASSERT_EQ(seen.size(), 17u);
  EXPECT_EQ(seen[0], Over(kRoom));
  for (size_t i = 1; i < 16; ++i) EXPECT_EQ(seen[i] >> 16, (seen[i - 1] >> 16) - 16) << i;
  EXPECT_NE(seen[15], 0u);
  EXPECT_TRUE(Black(0, SCREEN_HEIGHT));
  for (int slot : {0, 1, 2, 3, 5, 6, 7}) EXPECT_EQ(Name(slot), "") << slot;
  for (int object : {0, 2, 12, 16}) EXPECT_FALSE(Holds(object)) << object;
  EXPECT_EQ(Display->Scroll(), 0);
  EXPECT_EQ(SaveData.ScreenPan, 0);
}

TEST_F(MotionTest, FadesTakeTheirStepFromTheEffectSpeedAndTheDivisor) {
  const struct {
    int speed;
    const char* word;
    int frames;
  } rows[] = {{-4, "fo", 17}, {-4, "fo2", 33}, {-11, "fo", 256}, {-11, "fo2", 256},
              {-4, "sp_fo", 17}, {0, "fi", 3}, {0, "fi2", 5}, {0, "sp_fade FADE_STOP", 1}};
  for (const auto& r : rows) {
    EffectSpeed = 0;
    RunText("bg3 room chara chara");
    EffectSpeed = r.speed;
    EXPECT_EQ(Presents(r.word), r.frames) << r.word << " at " << r.speed;
  }
  // The characters alone fade by their opacity; the background stays.
  EffectSpeed = 0;
  RunText("bg3 room chara chara");
  RunText("sp_fade_out");
  EXPECT_TRUE(Holds(0));
  EXPECT_EQ(Name(0), "room");
  EXPECT_EQ(Name(1), "");
  EXPECT_EQ(Name(2), "");
  // Nothing shown, nothing faded, no frame.
  for (int i = 0; i < SPRITE_COUNT; ++i) Sprites[i]->Release();
  EXPECT_EQ(Presents("fade_in\r\nfade_out\r\nsp_fade_in"), 0);
}

TEST_F(MotionTest, ABackgroundFadeOutClearsTheEffectFlagAndTheRainOfWhatItReleasesInBothModes) {
  for (bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "fast-forward" : "live");
    SaveData.Reset();
    EffectSpeed = 0;
    RunText("bg3 room chara chara\r\nsp -2 wall FADE_SET");
    SaveData.Flags[FLAG_BG_EFFECT] = 3;
    for (int slot : {4, 6}) SaveData.SlotRainDrops[slot] = 40;
    script->FastForward = fast;
    RunText("fo");
    EXPECT_EQ(SaveData.Flags[FLAG_BG_EFFECT], 0);
    EXPECT_EQ(SaveData.SlotRainDrops[6], 0);
    EXPECT_EQ(SaveData.SlotRainDrops[4], 40);  // the front layer stays on the screen
    script->FastForward = 0;
  }
}

TEST_F(MotionTest, AFreeMoveRecordsItsEndAtOnceAndTheWaitLandsExactlyThere) {
  RunText("sp 2 chara FADE_SET");
  EXPECT_EQ(Presents("move_xyset 2 600 0 60 0 0"), 0);
  EXPECT_EQ(SaveData.SlotX[2], 600);
  EXPECT_EQ(Sprites[12]->VelocityX(), 655360);
  // Ten pixels a frame: at 600 on the sixtieth, stopped there on the next.
  EXPECT_EQ(Presents("move_xywait 2"), 61);
  EXPECT_EQ(Px(600, 1), Over(kChara));
  EXPECT_EQ(Px(599, 1), 0u);
  EXPECT_EQ(Px(615, 15), Over(kChara));
  EXPECT_EQ(Px(616, 1), 0u);

  // Ctrl ends the wait on its first frame with the layer in its recorded state.
  RunText("move_xyset 2 0 40 60 -8 -10");
  EXPECT_EQ(SaveData.SlotBrightness[2], 0);
  EXPECT_EQ(SaveData.SlotAlpha[2], 0);
  Ctrl(true);
  EXPECT_EQ(Presents("move_xywait 2"), 1);
  EXPECT_EQ(Sprites[12]->X(), 0);
  EXPECT_EQ(Sprites[12]->Y(), 40);
  EXPECT_EQ(Sprites[12]->Alpha(), 0);

  // A brightness step starts from black and records full light.
  Ctrl(false);
  RunText("set_alpha 2 255\r\nmove_xyset 2 0 0 10 8 0");
  EXPECT_EQ(SaveData.SlotBrightness[2], 255);
  EXPECT_EQ(Sprites[12]->BrightnessStep(), 8);
}

TEST_F(MotionTest, MovesThatCouldNeverEndEndAtTheirTarget) {
  RunText("sp 2 chara FADE_SET");
  const struct {
    const char* line;
    int frames;
    int x, y, alpha;
  } rows[] = {
      {"move_xyposi 2 10 10 0", 1, 10, 10, 255},
      {"move_xyposi 2 40 10 -3", 1, 40, 10, 255},
      // Already there: the steps are 0, the frames still end it.
      {"move_xyposi 2 40 10 5", 6, 40, 10, 255},
      {"set_alpha2 2 100 0", 1, 40, 10, 100},
      {"set_alpha2 2 255 0", 1, 40, 10, 255},
      {"move_yposi 2 100 0", 1, 40, 100, 255},
      {"move_yposi 2 100 -5", 1, 40, 100, 255},
      // Too few frames point away from the target: placed there at once.
      {"move_xyset 2 600 0 -5 0 0\r\nmove_xywait 2", 1, 600, 0, 255},
      // 40000 pixels in 16.16 is past 32 bits: the velocity still points there,
      // and the layer stops there although a step would run past the field's end.
      {"posi 2 -20000 0\r\nmove_xyset 2 20000 0 1 0 0\r\nmove_xywait 2", 2, 20000, 0, 255},
      {"posi 2 100 0\r\nloop_change 2 32767 0\r\nall_wait", 1, 100, 0, 255},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(Presents(r.line), r.frames) << r.line;
    EXPECT_EQ(Sprites[12]->X(), r.x) << r.line;
    EXPECT_EQ(Sprites[12]->Y(), r.y) << r.line;
    EXPECT_EQ(Sprites[12]->Alpha(), r.alpha) << r.line;
  }
}

TEST_F(MotionTest, BlockingMovesStepFrameByFrame) {
  RunText("sp 2 chara FADE_SET\r\nposi 2 0 0");
  std::vector<int> ys;
  scene_test::g_onPresent = [&] { ys.push_back(Sprites[12]->Y()); };
  RunText("move_yposi 2 12 5");
  EXPECT_EQ(ys, (std::vector<int>{5, 10, 12}));
  // A tall picture placed above the screen slides down to its top edge.
  ys.clear();
  RunText("posi 2 0 -12\r\nscroll 2 SCROLL_DOWN");
  EXPECT_EQ(ys, (std::vector<int>{-7, -2, 0}));
  EXPECT_EQ(SaveData.SlotY[2], 0);
  ys.clear();
  RunText("move_xyposi 2 30 90 3");
  EXPECT_EQ(ys, (std::vector<int>{30, 60, 90}));
  EXPECT_EQ(Sprites[12]->X(), 30);
  // A distance beyond 16 bits of 16.16 still divides exactly.
  ys.clear();
  RunText("posi 2 -30000 0\r\nmove_xyposi 2 30000 0 2");
  EXPECT_EQ(Sprites[12]->X(), 30000);
  EXPECT_EQ(ys.size(), 2u);
  ys.clear();
  RunText("set_alpha2 2 40 100");
  EXPECT_EQ(ys.size(), 3u);
  EXPECT_EQ(Sprites[12]->Alpha(), 40);
  scene_test::g_onPresent = nullptr;
}

TEST_F(MotionTest, LevelsAreClampedOnceAndRecordedAsShown) {
  RunText("sp 2 chara FADE_SET");
  const struct {
    const char* line;
    int brightness, alpha;
  } rows[] = {{"set_fade 2 256", 255, 255}, {"set_fade 2 -5", 0, 255},  {"set_fade 2 90", 90, 255},
              {"set_alpha 2 300", 90, 255}, {"set_alpha 2 -1", 90, 0},  {"set_alpha2 2 300 50", 90, 255},
              {"set_alpha2 2 -9 -2147483648", 90, 0}};
  for (const auto& r : rows) {
    RunText(r.line);
    EXPECT_EQ(SaveData.SlotBrightness[2], r.brightness) << r.line;
    EXPECT_EQ(SaveData.SlotAlpha[2], r.alpha) << r.line;
    EXPECT_EQ(Sprites[12]->Alpha(), r.alpha) << r.line;
  }
  // set_all_fade reads its value and does nothing else.
  const std::string before = LayerRecordBytes();
  EXPECT_EQ(Presents("set_all_fade 7\r\nA=1"), 0);
  EXPECT_EQ(LayerRecordBytes(), before);
  EXPECT_EQ(Var('A'), 1);
}

TEST_F(MotionTest, TheMaskBlacksOutItsBandsInGdi) {
  RunText("bg1 room\r\nmask 100 500");
  EXPECT_EQ(SaveData.Flags[FLAG_MASK_TOP], 12);
  EXPECT_EQ(SaveData.Flags[FLAG_MASK_TOP + 1], 62);
  script->PresentFrame(1);
  EXPECT_TRUE(Black(0, 96));
  EXPECT_TRUE(Black(496, 600));
  for (int row : {96, 300, 495}) EXPECT_EQ(Px(500, row), Over(kRoom)) << row;
}

TEST_F(MotionD3DTest, Direct3DDrawsNoMaskBand) {
  RunText("bg1 room\r\nmask 100 500");
  EXPECT_EQ(SaveData.Flags[FLAG_MASK_TOP], 12);
  script->PresentFrame(1);
  for (int row : {0, 95, 300, 599}) EXPECT_EQ(Px(500, row), kRoom) << row;
}

TEST_F(MotionTest, MonoGreysAnOpaquePictureAndABadKeywordEndsTheProgram) {
  Picture("pattern", Pattern(32, 16));
  RunText("sp 2 pattern FADE_SET\r\nposi 2 100 0");
  // Loaded pictures blend by their alpha; GDI greys only an opaque one.
  Sprites[12]->SetHasAlpha(false);
  RunText("mono 12 SET");
  script->PresentFrame(1);
  std::vector<uint32_t> grey(32 * 16);
  const TestPicture p = Pattern(32, 16);
  CopyGrey(grey.data(), 32, p.pixels.data(), 32, 16, 32);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(Px(100 + x, y), grey[y * 32 + x] & 0xFFFFFF) << x << "," << y;
  RunText("mono 12 RESET\r\nmono 9999 SET\r\nmono -1 RESET");
  script->PresentFrame(1);
  EXPECT_EQ(Px(101, 1), p.At(1, 1) & 0xFFFFFF);
  EXPECT_TRUE(g_scriptErrors.empty());

  EXPECT_EQ(RunText("mono 12 FOO\r\nA=1"), 0);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"パラメータが不正 FOO"}));
  EXPECT_EQ(Var('A'), 0);
  g_scriptErrors.clear();
  EXPECT_EQ(RunText("scroll 2 SIDEWAYS\r\nA=1"), 0);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"パラメータが不正 SIDEWAYS"}));
  // Fast-forward looks at neither keyword.
  g_scriptErrors.clear();
  script->FastForward = 1;
  EXPECT_EQ(RunText("mono 12 FOO\r\nscroll 2 SIDEWAYS\r\nA=1"), 1);
  EXPECT_TRUE(g_scriptErrors.empty());
}

TEST_F(MotionTest, AllWaitWaitsForEveryLayerAndPutsTheRecordInPlace) {
  RunText("sp 2 chara FADE_SET\r\nsp 3 chara FADE_SET\r\nsp -1 wall FADE_SET");
  RunText("move_xyset 2 100 0 4 0 0\r\nmove_xyset 3 0 80 8 0 -32");
  // The longer of the two: eight frames and one to stop.
  EXPECT_EQ(Presents("all_wait"), 9);
  EXPECT_EQ(Sprites[14]->Y(), 80);
  EXPECT_EQ(Sprites[14]->Alpha(), 0);
  EXPECT_EQ(Sprites[12]->X(), 100);
  // Layers moved behind the record's back are put where the record says.
  Sprites[2]->SetPos(7, 7);
  Sprites[2]->SetAlpha(3);
  SaveData.SlotScaleX[5] = 2.0f;
  EXPECT_EQ(Presents("all_wait"), 1);
  EXPECT_EQ(Sprites[2]->X(), 0);
  EXPECT_EQ(Sprites[2]->Alpha(), 255);
  EXPECT_EQ(Sprites[2]->ScaleX(), 2.0f);
  // A hidden layer never moves, so it counts as at rest.
  RunText("move_xyset -1 500 0 100 0 0");
  Sprites[2]->Show(false);
  EXPECT_EQ(Presents("all_wait"), 1);
  EXPECT_EQ(Sprites[2]->X(), 500);
  RunText("move_xyset -1 0 0 100 0 0");
  EXPECT_EQ(Presents("move_xywait -1"), 1);
  EXPECT_EQ(Sprites[2]->X(), 0);
  // Fast-forward waits for nothing.
  script->FastForward = 1;
  EXPECT_EQ(Presents("all_wait\r\nmove_xywait 2"), 0);
}

TEST_F(MotionTest, TheMotionWordsLeaveTheRecordAsATable) {
  const struct {
    const char* line;
    std::function<void()> check;
  } rows[] = {
      {"posi 3 -20 45", [] { EXPECT_EQ(SaveData.SlotX[3], -20); EXPECT_EQ(SaveData.SlotY[3], 45); }},
      {"posi 9 5 6", [] { EXPECT_EQ(SaveData.SlotX[4], 5); EXPECT_EQ(SaveData.SlotY[4], 6); }},
      {"mask -8 8", [] { EXPECT_EQ(SaveData.Flags[2035], 255); EXPECT_EQ(SaveData.Flags[2036], 1); }},
      {"move_yposi -2 33 1000", [] { EXPECT_EQ(SaveData.SlotY[6], 33); }},
      {"move_xyposi 1 7 8 2", [] { EXPECT_EQ(SaveData.SlotX[1], 7); EXPECT_EQ(SaveData.SlotY[1], 8); }},
      {"move_xyset2 2 1 2 10 0 0 30 -40 6",
       [] {
         EXPECT_EQ(SaveData.SlotOrbitStep[2], 6.0f);
         EXPECT_EQ(SaveData.SlotOrbitRadiusX[2], 30);
         EXPECT_EQ(SaveData.SlotOrbitRadiusY[2], -40);
         EXPECT_EQ(SaveData.SlotOrbitAngle[2], 90.0f);
         EXPECT_EQ(SaveData.SlotTiling[2], 0);
       }},
      {"move_xyset2 2 1 2 10 0 0 99999 -99999 0",
       [] { EXPECT_EQ(SaveData.SlotOrbitRadiusX[2], 32767); EXPECT_EQ(SaveData.SlotOrbitRadiusY[2], -32768); }},
      {"set_fade -3 1000", [] { EXPECT_EQ(SaveData.SlotBrightness[7], 255); }},
      {"set_alpha 0 17", [] { EXPECT_EQ(SaveData.SlotAlpha[0], 17); }},
      {"scroll 1 UP", [] { EXPECT_EQ(SaveData.SlotY[1], 0); }},
  };
  for (const auto& r : rows) {
    SaveData.Reset();
    RunText(r.line);
    SCOPED_TRACE(r.line);
    r.check();
  }
  EXPECT_TRUE(g_scriptErrors.empty());
}
