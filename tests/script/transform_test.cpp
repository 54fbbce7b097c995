// Zoom, rotation, mosaic, orbit, drift, free fades, rain, slides, back layers
// and the snapshot through the real interpreter, in both drawing modes.
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>

#include "script/layers.h"
#include "scene_support.h"

namespace {
constexpr uint32_t kRoom = 0xFFE0D0, kChara = 0xC08040, kLeft = 0x30C030, kRight = 0x3030C0;
}  // namespace

class TransformTest : public SceneTest {
 protected:
  explicit TransformTest(bool direct3d = false) : SceneTest(direct3d) {}
  void SetUp() override {
    SceneTest::SetUp();
    Picture("room", 1024, 600, kRoom);
    Picture("chara", 16, 16, kChara);
    Picture("lefty", 16, 16, kLeft);
    Picture("righty", 16, 16, kRight);
    SaveData.SetFlagI16(FLAG_DEFAULT_CENTRE, 500);
    SaveData.SetFlagI16(FLAG_DEFAULT_LEFT3, 100);
    SaveData.SetFlagI16(FLAG_DEFAULT_RIGHT3, 900);
  }
  // Samples a value on every presented frame while the script runs.
  template <class F>
  auto Each(const std::string& text, F sample) {
    std::vector<decltype(sample())> seen;
    scene_test::g_onPresent = [&] { seen.push_back(sample()); };
    EXPECT_EQ(RunText(text), 1) << text;
    scene_test::g_onPresent = nullptr;
    return seen;
  }
};

class TransformD3DTest : public TransformTest {
 protected:
  TransformD3DTest() : TransformTest(true) {}
};

TEST_F(TransformTest, ZoomRunsTwentyNineFramesAndPutsTheRecordedScalesBack) {
  RunText("bg1 room\r\nsp 2 chara FADE_SET\r\nzoom2 2 2 2 0");
  std::vector<float> factors = Each("zoom ZOOM_OUT", [] { return Sprites[0]->ScaleX(); });
  ASSERT_EQ(factors.size(), 29u);
  EXPECT_EQ(factors.front(), 1.0f);
  EXPECT_EQ(factors[1], 1.5f);
  EXPECT_EQ(factors.back(), 15.0f);
  // The recorded scale, not 1, is what each layer is zoomed from and put back to.
  EXPECT_EQ(Sprites[0]->ScaleX(), 1.0f);
  EXPECT_EQ(Sprites[12]->ScaleX(), 2.0f);
  factors = Each("zoom ZOOM_IN", [] { return Sprites[12]->ScaleY(); });
  ASSERT_EQ(factors.size(), 29u);
  EXPECT_EQ(factors.front(), 30.0f);
  EXPECT_EQ(factors.back(), 2.0f);
  Ctrl(true);
  EXPECT_EQ(Presents("zoom ZOOM_OUT"), 1);
  EXPECT_EQ(Sprites[0]->ScaleX(), 1.0f);
  Ctrl(false);
  EXPECT_EQ(Presents("zoom ZOOM_SIDEWAYS"), 0);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"パラメータが不正 ZOOM_SIDEWAYS"}));
  script->FastForward = 1;
  EXPECT_EQ(Presents("zoom ZOOM_OUT"), 0);
}

TEST_F(TransformTest, Zoom2StepsToItsScaleAndOnlyCtrlOrSkipCutItShort) {
  RunText("sp 2 chara FADE_SET");
  std::vector<float> xs = Each("zoom2 2 2.0 1.5 4", [] { return Sprites[12]->ScaleX(); });
  EXPECT_EQ(xs, (std::vector<float>{1.0f, 1.25f, 1.5f, 1.75f, 2.0f}));
  EXPECT_EQ(SaveData.SlotScaleX[2], 2.0f);
  EXPECT_EQ(SaveData.SlotScaleY[2], 1.5f);
  EXPECT_EQ(SaveData.SlotScaleAnchor[2], ScaleAnchor::OBJECT_UNDER);
  // A click does not cut it short; Ctrl does.
  EffectClickCancel = 1;
  InputPressedMask = INPUT_DECIDE;
  EXPECT_EQ(Presents("zoom2 2 1 1 4"), 5);
  Ctrl(true);
  EXPECT_EQ(Presents("zoom2 2 3 3 4"), 1);
  EXPECT_EQ(Sprites[12]->ScaleX(), 3.0f);
  Ctrl(false);
  EXPECT_EQ(Presents("zoom2 2 0.5 0.5 0"), 0);
  EXPECT_EQ(Sprites[12]->ScaleX(), 0.5f);
  // Fewer frames change only the record.
  EXPECT_EQ(Presents("zoom2 2 4 4 -1"), 0);
  EXPECT_EQ(SaveData.SlotScaleX[2], 4.0f);
  EXPECT_EQ(Sprites[12]->ScaleX(), 0.5f);
}

TEST_F(TransformTest, DecimalScalesAreFiniteAndWithinRange) {
  const struct {
    const char* sx;
    float recorded;
  } rows[] = {{"1.5", 1.5f}, {"nan", 1.0f}, {"inf", 1.0f}, {"1e9", 64.0f}, {"-1e9", -64.0f}, {"x", 0.0f}};
  RunText("sp 2 chara FADE_SET");
  for (const auto& r : rows) {
    RunText(std::string("zoom2 2 ") + r.sx + " 1 0");
    EXPECT_EQ(SaveData.SlotScaleX[2], r.recorded) << r.sx;
    EXPECT_EQ(Sprites[12]->ScaleX(), r.recorded) << r.sx;
  }
  script->PresentFrame(1);  // drawn without trouble
}

TEST_F(TransformTest, ZoomSetScalesFreelyAndZoomWaitConsumesAClickEvenUnderCtrl) {
  RunText("sp 2 chara FADE_SET");
  EXPECT_EQ(Presents("zoom_set 2 3 3 4 OBJECT_CENTER"), 0);
  EXPECT_EQ(SaveData.SlotScaleAnchor[2], ScaleAnchor::OBJECT_CENTER);
  EXPECT_EQ(Sprites[12]->ScaleStepX(), 0.5f);
  EXPECT_EQ(Presents("zoom_wait 2"), 4);
  EXPECT_EQ(Sprites[12]->ScaleX(), 3.0f);
  RunText("zoom_set 2 1 1 2 UNDERNEATH");
  EXPECT_EQ(Messages(), (std::vector<std::string>{"パラメータが不正 UNDERNEATH"}));
  EXPECT_EQ(SaveData.SlotScaleAnchor[2], ScaleAnchor::DISPLAY_CENTER);
  // The click is taken first: C is set and automatic play ends although Ctrl ends the wait.
  RunText("zoom_set 2 5 5 100 OBJECT_UNDER");
  script->SetAutoMode(true);
  InputPressedMask = INPUT_DECIDE;
  Ctrl(true);
  EXPECT_EQ(Presents("zoom_wait 2"), 0);
  EXPECT_EQ(Var('C'), 1);
  EXPECT_FALSE(script->IsAutoMode());
  EXPECT_EQ(Sprites[12]->ScaleX(), 5.0f);
  // The other waits test Ctrl first and leave the click for later.
  SaveData.Vars['C' - 'A'] = 0;
  InputPressedMask = INPUT_DECIDE;
  RunText("alpha_wait 2\r\nmove_xywait 2");
  EXPECT_EQ(Var('C'), 0);
  EXPECT_EQ(InputPressedMask & INPUT_DECIDE, INPUT_DECIDE);
}

TEST_F(TransformTest, MosaicDissolvesItsLayerIntoBlocksWhateverTheCentreMode) {
  Picture("pattern", Pattern(32, 32));
  for (uint8_t mode : {MODE_FRONT, MODE_BEHIND}) {
    SaveData.Flags[FLAG_SP1_MODE] = mode;
    RunText("sp 2 pattern FADE_SET\r\nposi 2 64 32");
    // 0, 16 .. 240, then the final strength 255.
    EXPECT_EQ(Presents("mosaic 1 MOSAIC_OUT"), 17) << int(mode);
    const TestPicture p = Pattern(32, 32);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        ASSERT_EQ(Px(64 + x, 32 + y), p.At(x / 16 * 16, y / 16 * 16) & 0xFFFFFF) << x << "," << y;
    EXPECT_EQ(Presents("mosaic 1 MOSAIC_IN"), 17);
    EXPECT_EQ(Px(64 + 5, 32 + 3), Over(p.At(5, 3) & 0xFFFFFF));
  }
  SaveData.Flags[FLAG_SP1_MODE] = MODE_FRONT;
  // 0 is the background; the out-and-in ends clear.
  RunText("bg1 room");
  EXPECT_EQ(Presents("mosaic 0 MOSAIC_OUTIN"), 33);
  Ctrl(true);
  EXPECT_EQ(Presents("mosaic 0 MOSAIC_OUTIN"), 1);
  Ctrl(false);
  EXPECT_EQ(Presents("mosaic 500 MOSAIC_OUT\r\nmosaic -99 MOSAIC_IN"), 0);
  EXPECT_EQ(Presents("mosaic 1 MOSAIC_SIDEWAYS"), 0);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"パラメータが不正 MOSAIC_SIDEWAYS"}));
}

// The blocks reach the picture's edges: where a block is cut by the edge (the
// bottom 8 rows of 600 in blocks of 16, the last columns of 1024 in blocks of
// 6, 10, 12 and 14) its part takes the colour of its top left pixel like a
// whole block, and no frame shows black there.
TEST_F(TransformTest, MosaicBlocksCoverThePictureToItsEdges) {
  const TestPicture p = Pattern(1024, 600);  // no pixel of it is black
  Picture("pattern", p);
  RunText("bg1 pattern");
  int black = 0, frames = 0;
  scene_test::g_onPresent = [&] {
    ++frames;
    const uint32_t* f = Display->FrameBits();
    for (int i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i) black += (f[i] & 0xFFFFFF) == 0;
  };
  EXPECT_EQ(RunText("mosaic 0 MOSAIC_OUT"), 1);
  scene_test::g_onPresent = nullptr;
  EXPECT_EQ(frames, 17);
  EXPECT_EQ(black, 0) << "black pixels in the frames of the mosaic";
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 1024; ++x) ASSERT_EQ(Px(x, y), p.At(x / 16 * 16, y / 16 * 16) & 0xFFFFFF) << x << "," << y;
}

TEST_F(TransformTest, RotateRecordsEveryLayerAndTurnsByHalfSteps) {
  RunText("bg1 room\r\nsp 2 chara FADE_SET");
  // Step 8 at speed -4: 50 frames for 400 degrees, then the recorded angle.
  EXPECT_EQ(Presents("rotate 400 ROTATE_MOVE"), 51);
  for (int slot = 0; slot < SLOT_COUNT; ++slot) {
    EXPECT_EQ(SaveData.SlotAngle[slot], 40) << slot;
    EXPECT_EQ(SaveData.SlotRotateCentre[slot], RotationCentre::DISPLAY_CENTER) << slot;
  }
  const struct {
    const char* line;
    int angle, frames;
  } rows[] = {{"rotate -370 ROTATE_MOVE", 30, 1}, {"rotate 40000 ROTATE_SET", 40, 0},
              {"rotate -7 ROTATE_SET", -7, 0},    {"rotate -2147483647 ROTATE_MOVE", 226, 1},
              {"rotate 5 ROTATE_SPIN", 226, 0}};
  for (const auto& r : rows) {
    EXPECT_EQ(Presents(r.line), r.frames) << r.line;
    EXPECT_EQ(SaveData.SlotAngle[3], r.angle) << r.line;
  }
  EXPECT_EQ(Messages(), (std::vector<std::string>{"パラメータが不正 ROTATE_SPIN"}));
}

TEST_F(TransformD3DTest, RotationTurnsTheSpritesInDirect3D) {
  RunText("bg1 room\r\nsp 2 chara FADE_SET\r\nrotate 90 ROTATE_SET");
  EXPECT_EQ(Sprites[0]->Angle(), 90.0f);
  EXPECT_EQ(Presents("rotate_set 2 30 3 OBJECT_UNDER"), 0);
  EXPECT_EQ(SaveData.SlotRotateCentre[2], RotationCentre::OBJECT_UNDER);
  std::vector<float> angles = Each("rotate_wait 2", [] { return Sprites[12]->Angle(); });
  EXPECT_EQ(angles, (std::vector<float>{70.0f, 50.0f, 30.0f}));
  RunText("rotate_set 2 0 0 DISPLAY_CENTER");
  EXPECT_EQ(Sprites[12]->Angle(), 0.0f);
  RunText("rotate_set 2 10 5 NOWHERE");
  EXPECT_EQ(SaveData.SlotAngle[2], 0);
}

// The smallest scale a script may give, turned: a line with no width, which
// shows nothing and leaves the frame's arithmetic in range.
TEST_F(TransformD3DTest, AVanishingScaleTurnedShowsNothing) {
  RunText("bg1 room\r\nsp 2 chara FADE_SET\r\nposi 2 200 200\r\nzoom_set 2 1e-30 1 0 OBJECT_CENTER\r\n"
          "rotate_set 2 45 0 OBJECT_CENTER");
  EXPECT_EQ(Sprites[12]->ScaleX(), 1e-30f);
  script->PresentFrame(1);
  for (int d = 0; d < 16; ++d) EXPECT_EQ(Px(200 + d, 200 + d), kRoom) << d;
}

TEST_F(TransformD3DTest, ACarouselTurnsWhenItComesRoundAndEndsOnItsOwn) {
  Picture("wide", 800, 100, kChara);
  RunText("sp 2 wide FADE_SET");
  // An 800-pixel carousel drifting left by 3: its x is never 0.
  CDIBSprite* s = Sprites[12];
  s->SetTiling(LOOP_X);
  s->SetPos(110, 250);
  s->SetVelocity(-3 * 65536, 0);
  SaveData.SlotTiling[2] = LOOP_X;
  SaveData.SlotVelocityX[2] = -3 * 65536;
  const int frames = Presents("rotate_set 2 90 4 OBJECT_CENTER");
  // Round to the start (x 112), then four frames of turning.
  EXPECT_GE(frames, 266);
  EXPECT_LE(frames, 275);
  EXPECT_EQ(s->Angle(), 90.0f);
  // The drift follows the angle at the same speed.
  EXPECT_EQ(SaveData.SlotVelocityX[2], 0);
  EXPECT_NEAR(SaveData.SlotVelocityY[2], 3 * 65536, 1);
  EXPECT_EQ(s->VelocityY(), SaveData.SlotVelocityY[2]);
  // A carousel that does not drift sideways never comes round: two frames.
  s->SetVelocity(0, 65536);
  s->SetPos(5, 0);
  EXPECT_LE(Presents("rotate_set 2 0 1 OBJECT_CENTER"), 4);
}

TEST_F(TransformTest, FreeFadesTakeAStepOrAFrameCount) {
  RunText("sp 2 chara FADE_SET");
  const struct {
    const char* line;
    int step, recorded;
  } rows[] = {{"alpha 2 0 /10", -25, 0},   {"alpha 2 255 /1000", 1, 255}, {"alpha 2 128 7", 7, 128},
              {"alpha 2 999 /0", 0, 255},  {"alpha 2 -5 -2147483647", -255, 0}, {"alpha 2 60 /-2", -30, 60}};
  for (const auto& r : rows) {
    Sprites[12]->SetAlpha(SaveData.SlotAlpha[2]);
    RunText(r.line);
    EXPECT_EQ(Sprites[12]->AlphaStep(), r.step) << r.line;
    EXPECT_EQ(SaveData.SlotAlpha[2], r.recorded) << r.line;
  }
  RunText("set_alpha 2 255\r\nalpha 2 0 /10");
  // 255 - 25 x 10 = 5, then 0 on the eleventh frame.
  EXPECT_EQ(Presents("alpha_wait 2"), 11);
  EXPECT_EQ(Sprites[12]->Alpha(), 0);
  RunText("alpha 2 255 /100");
  Ctrl(true);
  EXPECT_EQ(Presents("alpha_wait 2"), 1);
  EXPECT_EQ(Sprites[12]->Alpha(), 255);
}

TEST_F(TransformTest, OrbitDriftAndEffectWordsRecordWhatTheSpritesGet) {
  const struct {
    const char* line;
    std::function<void()> check;
  } rows[] = {
      {"sin_cos 2 30 -20 2.5 15",
       [] {
         EXPECT_EQ(SaveData.SlotOrbitStep[2], 2.5f);
         EXPECT_EQ(SaveData.SlotOrbitTilt[2], 15);
         EXPECT_EQ(SaveData.SlotOrbitRadiusX[2], 30);
         EXPECT_EQ(SaveData.SlotOrbitRadiusY[2], -20);
         EXPECT_EQ(SaveData.SlotOrbitAngle[2], 90.0f);
       }},
      {"sin_cos 2 70000 -70000 nan 99999",
       [] {
         EXPECT_EQ(SaveData.SlotOrbitStep[2], 0.0f);
         EXPECT_EQ(SaveData.SlotOrbitTilt[2], 32767);
         EXPECT_EQ(SaveData.SlotOrbitRadiusX[2], 32767);
         EXPECT_EQ(SaveData.SlotOrbitRadiusY[2], -32768);
       }},
      {"sin_cos 3 1 1 1e30 0", [] { EXPECT_EQ(SaveData.SlotOrbitStep[3], 3600.0f); }},
      {"sin_cos_start -1 45.5", [] { EXPECT_EQ(SaveData.SlotOrbitAngle[5], 45.5f); }},
      {"sin_cos_start -1 -inf", [] { EXPECT_EQ(SaveData.SlotOrbitAngle[5], 90.0f); }},
      {"loop_change 2 2.5 0",
       [] {
         EXPECT_EQ(SaveData.SlotVelocityX[2], 163840);
         EXPECT_EQ(SaveData.SlotVelocityY[2], 0);
         EXPECT_EQ(Sprites[12]->VelocityX(), 163840);
       }},
      {"loop_change 2 -1.5 /1",
       [] {
         EXPECT_EQ(SaveData.SlotVelocityX[2], -98304);
         EXPECT_EQ(Sprites[12]->VelocityX(), 0);  // not applied
       }},
      {"loop_change 2 1e12 /0", [] { EXPECT_EQ(SaveData.SlotVelocityX[2], 32767 * 65536); }},
      {"loop_change 2 nan 0", [] { EXPECT_EQ(SaveData.SlotVelocityX[2], 0); }},
      {"rotate_set 3 90 0 OBJECT_CENTER\r\nloop_change 3 2 /x",
       [] {
         EXPECT_EQ(SaveData.SlotVelocityX[3], 0);
         EXPECT_NEAR(SaveData.SlotVelocityY[3], -131072, 1);
       }},
      {"set_effect 2 3",
       [] {
         EXPECT_EQ(SaveData.Flags[FLAG_EFFECT_LOW], 35);
         EXPECT_EQ(SaveData.SlotX[2], 0);
         EXPECT_EQ(std::string(SaveData.SlotName[2]), "chara");
         EXPECT_TRUE(Sprites[12]->IsReady());
       }},
      {"set_effect -2 0",
       [] {
         EXPECT_EQ(SaveData.Flags[FLAG_EFFECT_HIGH], 0);
         EXPECT_FALSE(Sprites[4]->IsReady());
       }},
      {"set_effect 9 21", [] { EXPECT_EQ(SaveData.Flags[FLAG_EFFECT_LOW], 85); }},
  };
  for (const auto& r : rows) {
    RunText("sp 2 chara FADE_SET\r\nposi 2 40 0\r\nsp -2 chara FADE_SET");
    RunText(r.line);
    SCOPED_TRACE(r.line);
    r.check();
  }
  EXPECT_TRUE(g_scriptErrors.empty());
}

TEST_F(TransformD3DTest, TheOrbitCirclesTheLayerInDirect3D) {
  RunText("sp 2 chara FADE_SET\r\nposi 2 200 200\r\nsin_cos 2 50 0 90 0");
  script->PresentFrame(1);
  // 90 + 90 degrees: the left end of the ellipse.
  EXPECT_EQ(Px(150, 201), kChara);
  EXPECT_EQ(Px(201, 201), 0u);
}

TEST_F(TransformD3DTest, RainRecordsItsColourExactlyAndFallsInGreen) {
  RunText("rain -1 200 80 2 #FF00FF00");
  EXPECT_EQ(static_cast<uint32_t>(SaveData.SlotRainColour[5]), 0xFF00FF00u);
  EXPECT_EQ(SaveData.SlotRainDrops[5], 200);
  EXPECT_EQ(SaveData.SlotRainAngle[5], 80);
  EXPECT_EQ(SaveData.SlotRainFrameTime[5], 2);
  EXPECT_EQ(Name(5), "");
  EXPECT_EQ(Sprites[2]->RainDrops(), 200);
  script->PresentFrame(1);
  int green = 0, other = 0;
  const uint32_t* f = Display->FrameBits();
  for (int i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i) {
    const uint32_t p = f[i] & 0xFFFFFF;
    if (!p) continue;
    ((p & 0xFF00FF) == 0 ? green : other)++;
  }
  EXPECT_GT(green, 100);
  EXPECT_EQ(other, 0);
  RunText("rain -1 0 80 2 #FF00FF00");
  EXPECT_EQ(Sprites[2]->RainDrops(), 0);
  EXPECT_EQ(SaveData.SlotRainDrops[5], 0);
}

TEST_F(TransformTest, RainKeepsItsNumbersWithinTheirRecordCells) {
  const struct {
    const char* line;
    int drops, angle, time;
    uint32_t colour;
  } rows[] = {{"rain 4 70000 -70000 300 #FFFFFFFF", 32767, -32768, 255, 0xFFFFFFFFu},
              {"rain 4 5 1 -3 #123456789", 5, 1, 0, 0xFFFFFFFFu},
              {"rain 4 5 1 2 #", 5, 1, 2, 0u},
              {"A=16\r\nrain 4 5 1 2 A*2", 5, 1, 2, 32u}};
  for (const auto& r : rows) {
    RunText(r.line);
    EXPECT_EQ(SaveData.SlotRainDrops[4], r.drops) << r.line;
    EXPECT_EQ(SaveData.SlotRainAngle[4], r.angle) << r.line;
    EXPECT_EQ(SaveData.SlotRainFrameTime[4], r.time) << r.line;
    EXPECT_EQ(static_cast<uint32_t>(SaveData.SlotRainColour[4]), r.colour) << r.line;
  }
}

TEST_F(TransformTest, SlidingLeftMovesEachCharacterOnePlace) {
  RunText("sp 1 chara FADE_SET\r\nsp 2 lefty FADE_SET\r\nposi 2 100 0\r\nsp 3 righty FADE_SET\r\nposi 3 900 0");
  CDIBSprite* centre = Sprites[16];
  CDIBSprite* left = Sprites[12];
  CDIBSprite* right = Sprites[14];
  const int frames = Presents("slide_left4 \"\"");
  EXPECT_GE(frames, 25);
  EXPECT_LE(frames, 28);
  // The old centre stands left, the old right in the centre.
  EXPECT_EQ(Sprites[12], centre);
  EXPECT_EQ(Name(2), "chara");
  EXPECT_EQ(SaveData.SlotX[2], 100);
  EXPECT_EQ(centre->X(), 100);
  EXPECT_EQ(Sprites[16], right);
  EXPECT_EQ(Name(1), "righty");
  EXPECT_EQ(right->X(), 500);
  // The old left went out through back layer 3, which is empty now.
  EXPECT_EQ(Sprites[6], left);
  EXPECT_EQ(Name(7), "");
  EXPECT_FALSE(left->IsReady());
  // The right slot holds a blank box where a new character would stand.
  EXPECT_EQ(Name(3), "");
  EXPECT_EQ(Sprites[14]->Width(), 1);
  EXPECT_TRUE(Sprites[14]->IsReady());
  EXPECT_EQ(Sprites[14]->X(), 900);
  EXPECT_EQ(SaveData.SlotX[3], 900);
  EXPECT_EQ(Px(100, 1), Over(kChara));
  EXPECT_EQ(Px(500, 1), Over(kRight));

  // To the right, with a picture: it comes in at the left.
  const int more = Presents("slide_right4 lefty");
  EXPECT_GE(more, 25);
  EXPECT_EQ(Name(2), "lefty");
  EXPECT_EQ(Sprites[12]->X(), 100);
  EXPECT_EQ(Sprites[12]->Alpha(), 255);
  EXPECT_EQ(Name(1), "chara");
  EXPECT_EQ(Px(500, 1), Over(kChara));
  EXPECT_EQ(Px(100, 1), Over(kLeft));
  EXPECT_TRUE(g_scriptErrors.empty());
}

TEST_F(TransformTest, ABackLayerLoadsHiddenAndShowsWithoutAFrameBetween) {
  EXPECT_EQ(Presents("back_load chara -2"), 0);
  EXPECT_EQ(Name(6), "chara");
  EXPECT_TRUE(Holds(4));
  EXPECT_FALSE(Sprites[4]->IsVisible());
  script->PresentFrame(1);
  EXPECT_EQ(Px(1, 1), 0u);
  EXPECT_EQ(Presents("back_disp -2"), 0);
  script->PresentFrame(1);
  EXPECT_EQ(Px(1, 1), Over(kChara));
  // A free move of a hidden layer does not hold up the waits.
  RunText("back_load lefty -2\r\nmove_xyset -2 300 0 100 0 0");
  EXPECT_EQ(Presents("all_wait"), 1);
  EXPECT_EQ(Sprites[4]->X(), 300);
  // Fast-forward records the name and shows nothing.
  script->FastForward = 1;
  // Stopped before the script's end, which would rebuild the scene.
  ASSERT_TRUE(Load("back_load righty -3\r\nback_disp -3"));
  Run(2);
  EXPECT_EQ(Name(7), "righty");
  EXPECT_FALSE(Holds(6));
}

TEST_F(TransformD3DTest, TurningTheSnapshotOffGivesTheLiveSceneBack) {
  RunText("bg1 room\r\nsp 2 chara FADE_SET");
  RunText("high_contrast 0 MODE_HIGH");
  script->PresentFrame(1);
  EXPECT_TRUE(Holds(CAPTURE_LAYER));
  EXPECT_FALSE(Sprites[0]->IsVisible());
  // The flattened picture, without the layer named.
  EXPECT_EQ(Px(501, 1), kChara);
  EXPECT_EQ(Px(1, 1), 0u);
  RunText("high_contrast 0 MODE_NONE\r\nposi 2 300 0");
  script->PresentFrame(1);
  EXPECT_FALSE(Holds(CAPTURE_LAYER));
  EXPECT_TRUE(Sprites[0]->IsVisible());
  EXPECT_TRUE(Sprites[12]->IsVisible());
  EXPECT_EQ(Px(301, 1), kChara);
  EXPECT_EQ(Px(1, 1), kRoom);
  RunText("high_contrast 0 MODE_LOW");
  EXPECT_EQ(Messages(), (std::vector<std::string>{"パラメータが不正 MODE_LOW"}));
}

TEST_F(TransformTest, InGdiTheSnapshotWordReleasesTheLayer) {
  RunText("sp 2 chara FADE_SET\r\nhigh_contrast 2 MODE_HIGH");
  EXPECT_FALSE(Holds(12));
  EXPECT_EQ(Name(2), "chara");
}
