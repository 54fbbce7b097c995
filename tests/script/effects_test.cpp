// Screen effects, tints, character groups and the pair cross-fade through the
// real interpreter, in both drawing modes: pictures from a cg folder written by
// the test, frames paced by a fake clock, and every frame the window is given
// to show seen by the present hook.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "settings/settings.h"
#include "fixtures/bmp_writer.h"
#include "fixtures/psd_writer.h"
#include "graphics/bitmap.h"
#include "graphics/dib.h"
#include "graphics/display_support.h"
#include "graphics/pixels.h"
#include "graphics/sprite.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/present.h"
#include "script/input_words.h"
#include "script/layers.h"
#include "script/script_fixture.h"

namespace {
int64_t g_now = 0;
int64_t Now() { return g_now; }
void Sleep(int64_t ms) { g_now += ms; }
// Tests store lambdas here that refer to their own local variables, so it has to be emptied before
// those go out of scope. The tests reset it after the run they watch, and TearDown does so again.
std::function<void()> g_onPresent;
int g_presented = 0;
void Presented() {
  ++g_presented;
  if (g_onPresent) g_onPresent();
}
// Stands in for the Ctrl key. A test can set it inside the present hook, so that the key appears
// to go down after a chosen frame.
bool g_ctrl = false;
bool CtrlHeld() { return g_ctrl; }

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kRoom = 0x204060, kGreen = 0x00C000;

uint32_t Channel(uint32_t v, int shift) { return (v >> shift) & 0xFF; }
// The pixel rules of the pair cross-fade, new pixel p and old pixel q: where one
// is clear the other keeps its colour and fades by its alpha; else per byte
// (p*f + q*(255-f)) >> 8.
uint32_t CrossFadeRule(uint32_t p, uint32_t q, uint32_t f) {
  // A pixel covered by only one picture is not mixed with the empty one, which would darken it.
  // With an opaque old pixel and f = 128 the colour stays and the alpha becomes 255 * 127 >> 8 =
  // 126.
  if ((p >> 24) == 0) return (q & 0xFFFFFF) | ((q >> 24) * (255 - f) >> 8) << 24;
  if ((q >> 24) == 0) return (p & 0xFFFFFF) | ((p >> 24) * f >> 8) << 24;
  uint32_t out = 0;
  // Alpha is mixed like the colours. Two opaque pixels give 255 * 255 >> 8 = 254 at each level, so
  // the blended character is never quite opaque.
  for (int sh = 0; sh < 32; sh += 8) out |= ((Channel(p, sh) * f + Channel(q, sh) * (255 - f)) >> 8) << sh;
  return out;
}
}  // namespace

class EffectsTest : public ScriptTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The hooks are installed before the sprites are made and the first frame is shown, so nothing
  // runs on real time. That first frame is presented on purpose and then taken out of the count,
  // so tests start from zero.
  void SetUp() override {
    ScriptTest::SetUp();
    std::filesystem::create_directories(dir.Path() + "/cg");
    g_now = 1000;
    g_presented = 0;
    g_onPresent = nullptr;
    SetClockHook(Now, Sleep);
    SetPresentHook(Presented);
    DisplayDrawWait = 3;
    EffectSpeed = -4;  // 16 per frame
    EffectWaitCancel = 0;
    // These tests count frames by their presents, so every frame presents.
    FrameSkipEnabled = 0;
    InputHeldMask = InputPressedMask = 0;
    g_ctrl = false;
    SetCtrlKeyHook(CtrlHeld);
    CreateSprites();
    script->PresentFrame(1);
    g_presented = 0;
    Picture("room", SCREEN_WIDTH, SCREEN_HEIGHT, kRoom);
    Picture("red", 40, 30, kRed);
    Picture("blue", 40, 30, kBlue);
    Picture("green", 20, 30, kGreen);
  }
  // The present hook is emptied first, since its lambda may refer to locals of the test that just
  // ended. The sprites go before the base teardown, and the tints are cleared by hand because they
  // lie outside the save record.
  void TearDown() override {
    g_onPresent = nullptr;
    FrameSkipEnabled = 1;
    DeleteSprites();
    SetClockHook(nullptr);
    SetPresentHook(nullptr);
    SetDisplayGameLink({});
    DisplayDrawWait = 3;
    EffectSpeed = 0;
    EffectWaitCancel = 0;
    MmxEnabled = 0;
    InputHeldMask = InputPressedMask = 0;
    SetCtrlKeyHook(nullptr);
    std::memset(BackgroundTints, 0, sizeof BackgroundTints);
    script->SetSkipMode(false);
    script->FastForward = 0;
    ScriptTest::TearDown();
  }
  bool Direct3D() const { return GetParam(); }
  // The BMP has 24 bits and no alpha, so these pictures are solid throughout. Tests that need
  // clear pixels write a PSD instead.
  void Picture(const std::string& name, int w, int h, uint32_t rgb) {
    WriteFile(dir.Path() + "/cg/" + name + ".bmp", MakeBmp(TestPicture(w, h, 0xFF000000u | rgb), BmpKind::Rgb24));
  }
  void Picture(const std::string& name, const TestPicture& pic) {
    WriteFile(dir.Path() + "/cg/" + name + ".bmp", MakeBmp(pic, BmpKind::Rgb24));
  }
  // A picture's colour as the frame shows it: GDI blends loaded pictures at alpha
  // 255, which keeps 255/256 of each channel.
  uint32_t Drawn(uint32_t rgb) const {
    // In GDI a channel of 255 becomes 255 * 255 >> 8 = 254, and the room colour 0x204060 becomes
    // 0x1F3F5F. Direct3D keeps the colour as it is.
    if (Direct3D()) return rgb;
    uint32_t out = 0;
    for (int sh = 0; sh < 24; sh += 8) out |= ((Channel(rgb, sh) * 255) >> 8) << sh;
    return out;
  }
  // The top byte of the frame is dropped, so comparisons are of colour alone.
  uint32_t Px(int x, int y) const { return Display->FrameBits()[y * SCREEN_WIDTH + x] & 0xFFFFFF; }
  std::vector<uint32_t> FrameCopy() const {
    const uint32_t* f = Display->FrameBits();
    std::vector<uint32_t> out(f, f + SCREEN_WIDTH * SCREEN_HEIGHT);
    for (uint32_t& p : out) p &= 0xFFFFFF;
    return out;
  }
  bool Holds(int i) { return Sprites[i]->IsReady(); }
  std::string Name(int slot) const { return SaveData.SlotName[slot]; }
  // The shake offsets of each frame shown.
  std::vector<std::pair<int, int>> Shakes(const std::string& text) {
    // Collects one pair per present, so the length of the result is also the number of frames that
    // the command showed.
    std::vector<std::pair<int, int>> seen;
    g_onPresent = [&] { seen.emplace_back(Display->ShakeX, Display->ShakeY); };
    RunText(text);
    g_onPresent = nullptr;
    return seen;
  }

  // As a member it is built before SetUp runs and destroyed after TearDown, so the drawing mode is
  // in force for the whole life of the sprites.
  RenderModeScope display_{GetParam()};
  BoxLog boxes_;
};

INSTANTIATE_TEST_SUITE_P(Modes, EffectsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Direct3D" : "Gdi"; });

// ---------------------------------------------------------------- shakes

TEST_P(EffectsTest, ShakesFollowTheirSquaresAndCirclesAndEndStill) {
  using V = std::vector<std::pair<int, int>>;
  auto ys = [](std::initializer_list<int> v) {
    V out;
    for (int y : v) out.emplace_back(0, y);
    return out;
  };
  // The offsets are squares: one frame of 5 * 5 upwards, then four frames each for 4, 3, 2, 1 and
  // 0 with the sign changing, 21 in all.
  EXPECT_EQ(Shakes("shake SHAKE_2"),
            ys({-25, 16, -16, 16, -16, 9, -9, 9, -9, 4, -4, 4, -4, 1, -1, 1, -1, 0, 0, 0, 0}));
  V one = Shakes("shake SHAKE_1");
  // The stronger shake starts from 10 * 10 and spends two frames on each root: 1 + 2 * 10 gives
  // 21.
  ASSERT_EQ(one.size(), 21u);
  EXPECT_EQ(V(one.begin(), one.begin() + 4), ys({-100, 81, -81, 64}));
  V side;
  // Eight frames a round and two rounds give 16 offsets. The circle is sampled at its quarter
  // points, each held for two frames, and with a height of 0 only the sideways part is left.
  for (int round = 0; round < 2; ++round)
    for (int x : {0, -10, 0, 10}) side.insert(side.end(), 2, {x, 0});
  // A shake ends with a frame at rest, so the scene is never left displaced.
  side.emplace_back(0, 0);
  EXPECT_EQ(Shakes("shake3 8 2 10 0"), side);
  // A decaying circle: (n / k)^2 with k = trunc(4 / sqrt(16)) = 1.
  EXPECT_EQ(Shakes("shake2 4 1 16 16"), (V{{0, -16}, {-9, 0}, {0, 4}, {1, 0}, {0, 0}}));
  // A negative amplitude shakes by nothing.
  EXPECT_EQ(Shakes("shake2 2 1 -5 -5"), (V{{0, 0}, {0, 0}, {0, 0}}));
  EXPECT_EQ(Messages(), std::vector<std::string>{});
}

TEST_P(EffectsTest, HugeShakesStayOnTheScreenAndCtrlStopsThem) {
  // (50000)^2 does not fit 32 bits; the offset is held at the screen's height.
  std::vector<std::pair<int, int>> seen;
  g_onPresent = [&] {
    seen.emplace_back(Display->ShakeX, Display->ShakeY);
    // Ctrl goes down during the first shaken frame, so of 100000 frames only that one and the
    // closing still one are shown.
    g_ctrl = true;
  };
  // The root of 2000000000 is about 44721, so k is 2 and the first offset would be (100000 / 2)^2
  // = 2500000000, beyond a signed 32-bit value.
  RunText("shake2 100000 1 0 2000000000");
  g_onPresent = nullptr;
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, -600}, {0, 0}}));
}

TEST_P(EffectsTest, AShakeMovesTheSceneAndLeavesABlackBand) {
  // Each row carries its own number, modulo 256, in the green byte, so a pixel of the shot tells
  // which row of the picture it came from.
  TestPicture bg(SCREEN_WIDTH, SCREEN_HEIGHT);
  for (int y = 0; y < SCREEN_HEIGHT; ++y)
    for (int x = 0; x < SCREEN_WIDTH; ++x) bg.At(x, y) = 0xFF000000u | uint32_t(y & 0xFF) << 8 | 0x40;
  Picture("rows", bg);
  int n = 0;
  g_onPresent = [&] {
    // Present 0 belongs to bg1, which shows the background itself; present 1 is the first of the
    // shake.
    if (n++ == 1) SaveScreenshot("shake.bmp");  // the first shaken frame: up by 25
  };
  RunText("bg1 rows\r\nshake SHAKE_2");
  g_onPresent = nullptr;
  std::string f = ReadFile(dir.Path() + "/shake.bmp");
  // A 54-byte header and 600 rows of 1024 * 3 bytes. The rows are stored from the bottom up and
  // the bytes as blue, green, red, which the lambda below undoes.
  ASSERT_EQ(f.size(), 1843254u);
  auto pixel = [&](int x, int y) {
    size_t o = 54 + size_t(599 - y) * 3072 + size_t(x) * 3;
    return uint32_t(uint8_t(f[o])) | uint32_t(uint8_t(f[o + 1])) << 8 | uint32_t(uint8_t(f[o + 2])) << 16;
  };
  EXPECT_EQ(pixel(3, 0), Drawn((25u << 8) | 0x40));
  EXPECT_EQ(pixel(3, 574), Drawn(((599u & 0xFF) << 8) | 0x40));
  EXPECT_EQ(pixel(3, 575), 0u);
  EXPECT_EQ(pixel(3, 599), 0u);
}

TEST_P(EffectsTest, AnUnknownShakeEndsTheProgram) {
  Load("shake SHAKE_3");
  // The statement is run directly because its return value is what ends the program; 0 means stop.
  EXPECT_EQ(script->ExecuteStatement(), 0);
  EXPECT_EQ(Messages(), std::vector<std::string>{"パラメータが不正 SHAKE_3"});
}

// ---------------------------------------------------------------- cover, flashes and fades

TEST_P(EffectsTest, AColourCoversTheScreenUntilANegativeFlash) {
  RunText("bg1_ room\r\nflash 255 0 0");
  // Neither command shows a frame itself; the colour appears with the next present.
  EXPECT_EQ(g_presented, 0);
  script->PresentFrame(1);
  for (int x : {0, 512, 1023})
    for (int y : {0, 599}) EXPECT_EQ(Px(x, y), kRed) << x << "," << y;
  RunText("flash 300 256 0");  // each channel stays in its byte
  script->PresentFrame(1);
  // 300 and 256 are held at 255. Cutting them to their low byte would give 44 and 0 instead.
  EXPECT_EQ(Px(5, 5), 0xFFFF00u);
  RunText("flash -1 0 0");
  script->PresentFrame(1);
  EXPECT_EQ(Px(5, 5), Drawn(kRoom));
  EXPECT_FALSE(Holds(OBJ_OVERLAY));
}

TEST_P(EffectsTest, WhiteFlashesAlternateAndAreSkippedWhenWaitsAreCut) {
  RunText("bg1_ room");
  std::vector<uint32_t> seen;
  g_onPresent = [&] { seen.push_back(Px(5, 5)); };
  RunText("flash2 0.05 0.05 0.05");
  g_onPresent = nullptr;
  ASSERT_FALSE(seen.empty());
  // The three times of 50 ms are a white, a dark and a white phase, so the first, middle and last
  // samples each fall into a different one.
  EXPECT_EQ(seen.front(), 0xFFFFFFu);
  EXPECT_EQ(seen[seen.size() / 2], Drawn(kRoom));  // the dark phase shows the scene
  EXPECT_EQ(seen.back(), 0xFFFFFFu);
  EXPECT_FALSE(Holds(OBJ_OVERLAY));
  EffectWaitCancel = 1;
  g_presented = 0;
  RunText("flash3 1 1 1 1 1");
  // With waits cut the whole flash is left out: no frame is shown and no overlay stays behind.
  EXPECT_EQ(g_presented, 0);
  EXPECT_FALSE(Holds(OBJ_OVERLAY));
}

TEST_P(EffectsTest, TheScreenDipsToBlackByTheStepAndRisesAgain) {
  RunText("bg1_ room");
  std::vector<int> alphas;
  std::vector<uint32_t> pixels;
  g_onPresent = [&] {
    // The -1 marks a frame without an overlay, to tell it from an overlay at alpha 0.
    alphas.push_back(Holds(OBJ_OVERLAY) ? Sprites[OBJ_OVERLAY]->Alpha() : -1);
    pixels.push_back(Px(5, 5));
  };
  RunText("fade_all_out");
  std::vector<int> want;
  // The levels run 0, 16, ... 240 and the last step is pulled to exactly 255, so the fade always
  // ends in full black, whatever the step.
  for (int a = 0; a < 255; a += 16) want.push_back(a);
  want.push_back(255);
  EXPECT_EQ(alphas, want);
  EXPECT_EQ(pixels.back(), 0u);
  EXPECT_FALSE(Holds(OBJ_OVERLAY));
  // Half-way the scene shows through the black by the blend rule of the mode.
  const uint32_t a = 128, room = Drawn(kRoom);
  uint32_t half = 0;
  for (int sh = 0; sh < 24; sh += 8)
    half |= (Direct3D() ? (Channel(room, sh) * (255 - a) + 127) / 255 : (Channel(room, sh) * (255 - a)) >> 8) << sh;
  // Frame 8 stands at alpha 8 * 16 = 128. The room's red there is 31 * 127 >> 8 = 15 in GDI, and
  // (32 * 127 + 127) / 255 = 16 in Direct3D.
  EXPECT_EQ(pixels[8], half);

  alphas.clear();
  RunText("fade_all_in");
  want.clear();
  // Coming back, the levels run 255, 239, ... 15 and then exactly 0, the mirror of the way out.
  for (int l = 255; l > 0; l -= 16) want.push_back(l);
  want.push_back(0);
  EXPECT_EQ(alphas, want);

  alphas.clear();
  g_ctrl = true;
  RunText("fade_all_out");
  // With Ctrl held the steps between are dropped, but the first and last levels are still shown,
  // so the fade ends in the same state.
  EXPECT_EQ(alphas, (std::vector<int>{0, 255}));
  g_ctrl = false;
  alphas.clear();
  InputPressedMask = INPUT_DECIDE;
  RunText("fade_all_in\r\nfade_all_white_out");
  // The click cuts the first fade to its two end levels and is used up. The -1 is the one frame of
  // the white fade, shown with no overlay standing.
  EXPECT_EQ(alphas, (std::vector<int>{255, 0, -1}));
  EXPECT_EQ(InputPressedMask, 0u);
  EXPECT_EQ(Var('C'), 0);  // a click only ends the fade
  g_onPresent = nullptr;
}

// ---------------------------------------------------------------- rule wipe

namespace {
TestPicture NewBackground() {
  // Red holds x and blue holds y, both modulo 256, so a pixel taken from the wrong place gives a
  // wrong colour.
  TestPicture p(SCREEN_WIDTH, SCREEN_HEIGHT);
  for (int y = 0; y < SCREEN_HEIGHT; ++y)
    for (int x = 0; x < SCREEN_WIDTH; ++x) p.At(x, y) = 0xFF000000u | uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF);
  return p;
}
// Green rises along x: a column changes once the level reaches x / 4.
TestPicture Rule(int w, int h) {
  // At the full width of 1024 the green runs from 0 to 255 in groups of four columns. A rule 512
  // wide only reaches 127.
  TestPicture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.At(x, y) = 0xFF000000u | uint32_t(x / 4) << 8;
  return p;
}
}  // namespace

TEST_P(EffectsTest, TheRuleWipeRevealsColumnsByTheRulesGreen) {
  Picture("newbg", NewBackground());
  Picture("rule", Rule(SCREEN_WIDTH, SCREEN_HEIGHT));
  // The character and the background effect are there to be removed: the wipe has to end with both
  // gone from the record.
  RunText("bg1_ room\r\nsp 2 red FADE_SET\r\nbg_effect_on");
  std::vector<std::vector<uint32_t>> frames;
  g_onPresent = [&] { frames.push_back(FrameCopy()); };
  RunText("effect FADE_IN 255 rule newbg");
  g_onPresent = nullptr;
  // The old scene, the levels 0, 8, ... 248 (half the step), then 255.
  ASSERT_EQ(frames.size(), 1u + 32 + 1);
  const std::vector<uint32_t> old = frames[0];
  const TestPicture fresh = NewBackground();
  for (size_t i = 1; i < frames.size(); ++i) {
    // Frame 1 is level 0, frame 32 is 31 * 8 = 248, and the last one is set to 255, because steps
    // of 8 never land on it.
    const int level = i == frames.size() - 1 ? 255 : int(i - 1) * 8;
    int wrong = 0;
    // Every seventh row is enough, since the rule does not change with y; all columns are
    // compared.
    for (int y = 0; y < SCREEN_HEIGHT; y += 7)
      for (int x = 0; x < SCREEN_WIDTH; ++x) {
        // The new pixels are compared unchanged, because the wipe copies them into the frame
        // without blending. Once the picture is an ordinary background, it is drawn by the mode's
        // rule, and Drawn applies again further down.
        const uint32_t want = x / 4 <= level ? fresh.At(x, y) & 0xFFFFFF : old[size_t(y) * SCREEN_WIDTH + x];
        wrong += frames[i][size_t(y) * SCREEN_WIDTH + x] != want;
      }
    EXPECT_EQ(wrong, 0) << "level " << level;
  }
  EXPECT_EQ(Name(0), "newbg");
  EXPECT_EQ(Name(2), "");
  EXPECT_EQ(SaveData.Flags[FLAG_BG_EFFECT], 0);
  EXPECT_FALSE(Holds(OBJ_LEFT));
  EXPECT_EQ(SaveData.Flags[FLAG_WINDOW_OFF], 0);
  script->PresentFrame(1);
  EXPECT_EQ(Px(300, 7), Drawn(fresh.At(300, 7) & 0xFFFFFF));
  EXPECT_EQ(Messages(), std::vector<std::string>{});
}

TEST_P(EffectsTest, ASmallRuleIsReportedAndWipesTheRestLast) {
  Picture("newbg", NewBackground());
  Picture("rule", Rule(512, 300));
  RunText("bg1_ room");
  std::vector<std::vector<uint32_t>> frames;
  g_onPresent = [&] { frames.push_back(FrameCopy()); };
  RunText("ef2 rule newbg");
  g_onPresent = nullptr;
  EXPECT_EQ(Messages(), std::vector<std::string>{"パラメータが不正 cg\\rule.bmp"});
  ASSERT_GE(frames.size(), 3u);
  const TestPicture fresh = NewBackground();
  // At this frame the level is far above 127, the highest green in the small rule, so each column
  // inside it has changed. What is still old lies outside the rule and follows with the last
  // frame.
  const std::vector<uint32_t>& beforeLast = frames[frames.size() - 2];
  EXPECT_EQ(beforeLast[10 * SCREEN_WIDTH + 100], fresh.At(100, 10) & 0xFFFFFF);  // inside the rule
  EXPECT_EQ(beforeLast[10 * SCREEN_WIDTH + 600], Drawn(kRoom));  // outside: still old
  EXPECT_EQ(beforeLast[400 * SCREEN_WIDTH + 100], Drawn(kRoom));
  EXPECT_EQ(frames.back()[400 * SCREEN_WIDTH + 600], fresh.At(600, 400) & 0xFFFFFF);
}

TEST_P(EffectsTest, AWipeThatCannotRunStillEndsOnTheNewBackground) {
  Picture("newbg", NewBackground());
  Picture("rule", Rule(SCREEN_WIDTH, SCREEN_HEIGHT));
  const struct {
    const char* line;
    const char* error;
  } rows[] = {{"effect FADE_OUT 255 rule newbg", "パラメータが不正 FADE_OUT"},
              {"effect FADE_IN 255 norule newbg", "ファイルが存在しない cg\\norule.psd"}};
  for (const auto& r : rows) {
    // Each row starts from the old background with a character standing, so the checks show that
    // the failed wipe still loads the new background and takes the character away.
    g_scriptErrors.clear();
    RunText("bg1_ room\r\nsp 3 red FADE_SET");
    RunText(r.line);
    EXPECT_EQ(Messages(), std::vector<std::string>{r.error}) << r.line;
    EXPECT_EQ(Name(0), "newbg");
    EXPECT_FALSE(Holds(OBJ_LEFT)) << r.line;
    EXPECT_FALSE(Holds(OBJ_RIGHT)) << r.line;
    script->PresentFrame(1);
    EXPECT_EQ(Px(300, 7), Drawn(NewBackground().At(300, 7) & 0xFFFFFF)) << r.line;
  }
}

// The novel dim darkens GDI frames only.
class GdiEffectsTest : public EffectsTest {};
// The suite runs for the value false alone. Deriving from EffectsTest shares the fixture but not
// its tests, so they are not run a second time.
INSTANTIATE_TEST_SUITE_P(Modes, GdiEffectsTest, ::testing::Values(false),
                         [](const ::testing::TestParamInfo<bool>&) { return "Gdi"; });

// With the novel dim the new pixels of the wipe are dimmed like the frame
// around them, and the background loaded afterwards keeps its own pixels.
TEST_P(GdiEffectsTest, TheWipeMatchesTheNovelDimWithoutDimmingThePictureTwice) {
  Picture("newbg", NewBackground());
  Picture("rule", Rule(SCREEN_WIDTH, SCREEN_HEIGHT));
  MmxEnabled = 1;
  SaveData.Flags[FLAG_NOVEL_DIM] = 64;
  RunText("bg1_ room");
  std::vector<std::vector<uint32_t>> frames;
  g_onPresent = [&] { frames.push_back(FrameCopy()); };
  RunText("effect FADE_IN 255 rule newbg");  // ef2 would put the window up, which ends the dim
  g_onPresent = nullptr;
  ASSERT_GE(frames.size(), 2u);
  uint32_t fresh = NewBackground().At(300, 7) | 0xFF000000u;
  // The expected colour comes from the engine's own darkening, applied once to the plain pixel. A
  // second dimming in the wipe would show up as a darker frame.
  DarkenPixels(&fresh, 1, 1, -64);
  EXPECT_EQ(frames.back()[7 * SCREEN_WIDTH + 300], fresh & 0xFFFFFF);
  // Reads the loaded picture itself, not the frame, to see that the dim was never written into its
  // pixels.
  const uint32_t loaded = Sprites[0]->Bitmap()->Bits(0)[7 * SCREEN_WIDTH + 300] & 0xFFFFFF;
  EXPECT_EQ(loaded, NewBackground().At(300, 7) & 0xFFFFFF);
}

// ---------------------------------------------------------------- frozen scene

TEST_P(EffectsTest, TheFrozenSceneFadesAwayOverTheNewOne) {
  RunText("bg1_ room\r\nbg_effect 1\r\nsp 2 red FADE_SET\r\nsp 4 green FADE_SET\r\ntrans_sp4");
  // The scene now exists only as one picture in the capture layer, and the slots that built it are
  // empty.
  for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(Name(slot), "") << slot;
  EXPECT_EQ(SaveData.Flags[FLAG_BG_EFFECT], 0);
  EXPECT_FALSE(Holds(0));
  EXPECT_FALSE(Holds(OBJ_LEFT));
  ASSERT_TRUE(Holds(CAPTURE_LAYER));
  script->PresentFrame(1);
  // The red character beside the green front layer, frozen with the room.
  EXPECT_EQ(Px(25, 5), Direct3D() ? kRed : Drawn(Drawn(kRed)));
  // The green picture is 20 wide and the red one 40, so x = 5 is green over red and x = 25 is red
  // alone. In GDI both were blended twice, into the page and then into the frame: 255, 254, 253.
  EXPECT_EQ(Px(5, 5), Direct3D() ? kGreen : Drawn(Drawn(kGreen)));
  // What the frozen page holds at the sample (GDI: the page is drawn once more).
  const uint32_t frozenRoom =
      Direct3D() ? Px(500, 300) : Sprites[CAPTURE_LAYER]->Bitmap()->Bits(0)[300 * SCREEN_WIDTH + 500] & 0xFFFFFF;

  Picture("hall", SCREEN_WIDTH, SCREEN_HEIGHT, 0x808080);
  std::vector<std::pair<int, uint32_t>> seen;
  g_onPresent = [&] {
    // The alpha is recorded together with the pixel, so the check below can work out the blend for
    // whatever level it picks and needs no fixed frame number.
    seen.emplace_back(Holds(CAPTURE_LAYER) ? Sprites[CAPTURE_LAYER]->Alpha() : -1, Px(500, 300));
  };
  RunText("bg1_ hall\r\nfade_sp4");
  g_onPresent = nullptr;
  ASSERT_GE(seen.size(), 3u);
  const auto [alpha, pixel] = seen[seen.size() / 2];
  ASSERT_GT(alpha, 0);
  ASSERT_LT(alpha, 255);
  uint32_t want = 0;
  for (int sh = 0; sh < 24; sh += 8) {
    const uint32_t s = Channel(frozenRoom, sh), d = Channel(Drawn(0x808080), sh);
    if (Direct3D()) {
      want |= ((s * alpha + d * (255 - alpha) + 127) / 255) << sh;
    } else {
      // GDI first scales the page's own opaque alpha by the sprite's: at 128 that gives 255 * 128
      // >> 8 = 127, so the share is slightly lower than in Direct3D.
      const uint32_t a = (255u * alpha) >> 8;
      want |= ((s * a + d * (255 - a)) >> 8) << sh;
    }
  }
  if (Direct3D())
    EXPECT_TRUE(Near(pixel, want, 1));
  else
    EXPECT_EQ(pixel, want);
  // The last frame comes after the layer is gone and shows the new background alone.
  EXPECT_EQ(seen.back().second, Drawn(0x808080u));
  EXPECT_FALSE(Holds(CAPTURE_LAYER));
}

TEST_P(EffectsTest, AClickTakesTheFrozenSceneAwayAtOnce) {
  RunText("bg1_ room\r\ntrans_sp4\r\nbg1_ room");
  // INPUT_UP is added to show that the whole mask is emptied, not just the bit that ended the
  // fade.
  InputPressedMask = INPUT_DECIDE | INPUT_UP;
  g_presented = 0;
  RunText("fade_sp4");
  EXPECT_EQ(g_presented, 0);
  EXPECT_FALSE(Holds(CAPTURE_LAYER));
  EXPECT_EQ(Var('C'), 1);
  EXPECT_EQ(InputPressedMask, 0u);
}

// ---------------------------------------------------------------- sky strips

TEST_P(EffectsTest, SkyStripsFollowEachOtherAndEndWithoutAClick) {
  auto strip = [&](const std::string& name, int frames) {
    std::vector<TestPicture> pics;
    // Each layer of the PSD is one frame of the strip, in a colour of its own.
    for (int i = 0; i < frames; ++i) pics.emplace_back(8, 4, 0xFF000000u | uint32_t(i));
    WriteFile(dir.Path() + "/cg/" + name + ".psd", MakePsd(LayeredPsd(pics, false)));
  };
  strip("BlueSky1", 3);
  strip("BlueSky2", 3);
  strip("BlueSky3", 3);
  g_presented = 0;
  RunText("blue_sky");
  // Three strips of three frames have to play and stop by themselves; the upper limit catches a
  // strip that loops while waiting for a click.
  EXPECT_GE(g_presented, 2);
  EXPECT_LT(g_presented, 20);
  EXPECT_FALSE(Sprites[14]->IsVisible());  // the last strip ran out
  EXPECT_TRUE(Holds(14));
  std::filesystem::remove(dir.Path() + "/cg/BlueSky3.psd");
  RunText("blue_sky");
  // With the third file gone, the two strips before it add no message of their own.
  EXPECT_EQ(Messages(), std::vector<std::string>{"ファイルが存在しない cg\\BlueSky3.psd"});
}

// ---------------------------------------------------------------- colours and groups

TEST_P(EffectsTest, ColourWordsWriteTheirBytesAndTintLaterCharacters) {
  Picture("pure", 16, 16, 0xFF0000);
  RunText("sp2 pure pure\r\nset_hsv -31 0 0\r\nsp 1 pure FADE_SET");
  // The hue is stored halved in one signed byte: -31 / 2 is -15, which is 0xF1. Doubled again it
  // turns the hue by 30 degrees, not 31.
  EXPECT_EQ(SaveData.Flags[FLAG_HSV_HUE], 0xF1);
  script->PresentFrame(1);
  const int centre = SaveData.FlagI16(FLAG_DEFAULT_CENTRE);
  EXPECT_EQ(Px(centre + 3, 3), Drawn(0xFF007Fu));  // 30 degrees back: (255, 0, 127)
  // The left one was shown before the command and keeps its red.
  EXPECT_EQ(Sprites[OBJ_LEFT]->IsReady() ? ReadPage(*Sprites[OBJ_LEFT]->Bitmap(), 0)[0] & 0xFFFFFF : 0u, 0xFF0000u);
  RunText("set_rgb2 10 -20 300\r\nset_rgb_ex2 1 2 3\r\nset_rgb4 -1 -2 -3\r\nset_hsv 7 8 9");
  EXPECT_EQ(SaveData.Flags[FLAG_RGB_EX_RED], 10);
  // Colour parts keep their low byte: -20 becomes 256 - 20 = 0xEC, and 300 becomes 44. They are
  // not held at the limits as in flash.
  EXPECT_EQ(SaveData.Flags[FLAG_RGB_EX_RED + 1], 0xEC);
  EXPECT_EQ(SaveData.Flags[FLAG_RGB_EX_RED + 2], 300 & 0xFF);
  EXPECT_EQ(BackgroundTints[1][2], 3);
  EXPECT_EQ(SaveData.Flags[FLAG_RGB4_RED + 2], 0xFD);
  // Halved like the hue above: 7 / 2 is 3. The third value is stored as given.
  EXPECT_EQ(SaveData.Flags[FLAG_HSV_HUE], 3);
  EXPECT_EQ(SaveData.Flags[FLAG_HSV_HUE + 2], 9);
}

TEST_P(EffectsTest, GroupsStandAtTheDefaultsAndTakeTheOthersAway) {
  // Five different places, so a picture put at a default of the wrong group, such as left instead
  // of left3, misses its sample point.
  SaveData.SetFlagI16(FLAG_DEFAULT_LEFT3, 100);
  SaveData.SetFlagI16(FLAG_DEFAULT_CENTRE, 400);
  SaveData.SetFlagI16(FLAG_DEFAULT_RIGHT3, 800);
  SaveData.SetFlagI16(FLAG_DEFAULT_LEFT, 200);
  SaveData.SetFlagI16(FLAG_DEFAULT_RIGHT, 600);
  RunText("bg1_ room\r\nsp3 red green blue");
  script->PresentFrame(1);
  EXPECT_EQ(Px(100, 5), Drawn(kRed));
  EXPECT_EQ(Px(99, 5), Drawn(kRoom));
  EXPECT_EQ(Px(400, 5), Drawn(kGreen));
  EXPECT_EQ(Px(800, 5), Drawn(kBlue));
  EXPECT_EQ(SaveData.SlotX[1], 400);
  g_presented = 0;
  RunText("sp2 blue red");
  // Both new characters and the removal of the centre one share a single frame, so no mixed group
  // is ever seen.
  EXPECT_EQ(g_presented, 1);
  EXPECT_EQ(Px(400, 5), Drawn(kRoom));  // the centre went on the same frame
  EXPECT_EQ(Px(200, 5), Drawn(kBlue));
  EXPECT_EQ(Px(600, 5), Drawn(kRed));
  EXPECT_EQ(Name(1), "");
  g_presented = 0;
  RunText("sp4_ green");
  // The form with a trailing underscore changes the record and the sprite but shows no frame.
  EXPECT_EQ(g_presented, 0);
  EXPECT_EQ(Name(4), "green");
  EXPECT_EQ(SaveData.SlotX[4], 0);
  EXPECT_TRUE(Holds(OBJ_FRONT));
}

// The pair cross-fade: at every level the old sprite holds exactly the blend of
// the old and the new picture, the new sprite stays hidden, and nothing of the
// background shows through the character.
TEST_P(EffectsTest, ACharacterOfTheSameSizeBlendsPixelByPixel) {
  SaveData.SetFlagI16(FLAG_DEFAULT_CENTRE, 300);
  RunText("bg1_ room\r\nsp1_cf red");
  std::vector<int> levels;
  std::vector<uint32_t> pixels;
  bool hidden = true;
  int wrongPages = 0;
  g_onPresent = [&] {
    CDIBSprite* partner = Sprites[OBJ_CENTRE_FRONT + 1];
    // The partner sprite exists only while the fade runs, so frames shown without it are not
    // counted as levels.
    if (!partner->IsReady()) return;
    hidden = hidden && !Sprites[OBJ_CENTRE_FRONT]->IsVisible();
    // The level comes from the number of frames so far: 0, 16, ... 240. That makes 16 frames and
    // relies on each frame being presented, which SetUp arranges.
    const int level = int(levels.size()) * 16;
    levels.push_back(level);
    pixels.push_back(Px(310, 10));
    for (uint32_t p : ReadPage(*partner->Bitmap(), 0))
      wrongPages += p != CrossFadeRule(0xFF000000u | kBlue, 0xFF000000u | kRed, uint32_t(level));
  };
  RunText("sp1_cf blue");
  g_onPresent = nullptr;
  ASSERT_EQ(levels.size(), 16u);
  EXPECT_TRUE(hidden);
  EXPECT_EQ(wrongPages, 0);
  // At 128 the blend of blue and red is red 126 and blue 127. GDI then draws the page once more,
  // and its samples are compared exactly.
  const uint32_t half = Drawn(CrossFadeRule(0xFF000000u | kBlue, 0xFF000000u | kRed, 128) & 0xFFFFFF);
  if (Direct3D())
    EXPECT_TRUE(Near(pixels[8], half, 2));
  else
    EXPECT_EQ(pixels[8], half);
  script->PresentFrame(1);
  EXPECT_EQ(Px(310, 10), Drawn(kBlue));
  EXPECT_FALSE(Holds(OBJ_CENTRE_FRONT + 1));
  EXPECT_TRUE(Sprites[OBJ_CENTRE_FRONT]->IsVisible());
  EXPECT_EQ(Name(1), "blue");

  // The same picture at the same place stays; the side characters fade out.
  RunText("sp 2 green FADE_SET");
  const std::string before(SaveData.SlotName[1]);
  // The name differs from the standing one only in case, so it counts as the same picture and the
  // recorded spelling stays.
  RunText("sp1_cf BLUE");
  EXPECT_EQ(Name(1), before);
  EXPECT_FALSE(Holds(OBJ_LEFT));
  EXPECT_EQ(Name(2), "");
  EXPECT_TRUE(Holds(OBJ_CENTRE_FRONT));
}

namespace {
// A character of w x 30 whose left or right half is opaque and the rest clear.
TestPicture HalfPicture(int w, uint32_t rgb, bool leftHalf) {
  TestPicture p(w, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < w; ++x)
      if ((x < w / 2) == leftHalf) p.At(x, y) = 0xFF000000u | rgb;
  return p;
}
}  // namespace

// Pictures with clear halves: of the same size they are blended into the old
// sprite, where a pixel only one of them covers fades by that picture's share
// alone; of different sizes they fade as two alpha sprites. At every level the
// frame shows each opaque half at its share over the room and the room where
// neither covers, also where the new picture's opaque half lies outside the
// old picture's opaque part.
TEST_P(EffectsTest, PicturesWithClearHalvesCrossFadeByTheirShares) {
  constexpr int kX = 300, kY = 10;
  SaveData.SetFlagI16(FLAG_DEFAULT_CENTRE, kX);
  const TestPicture old = HalfPicture(40, kRed, true);
  WriteFile(dir.Path() + "/cg/halfold.psd", MakePsd(LayeredPsd({old}, false)));
  // One pixel over `below`: the sprite's own alpha g scales the pixel's.
  auto over = [&](uint32_t argb, uint32_t below, uint32_t g) {
    uint32_t a = argb >> 24;
    // The sprite's alpha scales the pixel's before the blend, with rounding in Direct3D and
    // truncation in GDI. For an opaque pixel at 128 this is 128 against 127.
    if (g < 255) a = Direct3D() ? (a * g + 127) / 255 : (a * g) >> 8;
    if (a == 0) return below;
    uint32_t out = 0;
    for (int sh = 0; sh < 24; sh += 8) {
      const uint32_t sc = Channel(argb, sh), dc = Channel(below, sh);
      out |= (Direct3D() ? (sc * a + dc * (255 - a) + 127) / 255 : (sc * a + dc * (255 - a)) >> 8) << sh;
    }
    return out;
  };
  const struct {
    int newWidth;
    bool blended;
  } cases[] = {{40, true}, {60, false}};
  for (const auto& c : cases) {
    const std::string name = "halfnew" + std::to_string(c.newWidth);
    const TestPicture fresh = HalfPicture(c.newWidth, kBlue, false);
    WriteFile(dir.Path() + "/cg/" + name + ".psd", MakePsd(LayeredPsd({fresh}, false)));
    RunText("bg1_ room\r\nsp1_ halfold");
    script->PresentFrame(1);
    const uint32_t room = Px(100, kY);
    // Positions outside a picture count as clear, so the same formula serves pictures of different
    // width.
    auto pixel = [](const TestPicture& p, int x) { return x >= 0 && x < p.width ? p.At(x, kY) : 0u; };
    // What the frame shows at x (from the characters' left edge) at level l.
    auto want = [&](int x, uint32_t l) {
      const uint32_t o = pixel(old, x), n = pixel(fresh, x);
      // Same size: both pictures are already blended into one sprite, which is drawn at full
      // alpha. With different sizes the new one is drawn at l and the old one over it at 255 - l,
      // so the nesting order below matters.
      if (c.blended) return over(CrossFadeRule(n, o, l), room, 255);
      return over(o, over(n, room, l), 255 - l);
    };
    int level = 0, wrong = 0, worst = 0;
    g_onPresent = [&] {
      if (!Holds(OBJ_CENTRE_FRONT + 1)) return;
      // Starts left of the characters and goes past the wider picture's 60 columns, so spill over
      // either edge is caught as well.
      for (int x = -4; x < 64; ++x) {
        const uint32_t got = Px(kX + x, kY), w = want(x, uint32_t(level));
        for (int sh = 0; sh < 24; sh += 8)
          worst = std::max(worst, std::abs(int(Channel(got, sh)) - int(Channel(w, sh))));
        wrong += !(Direct3D() ? Near(got, w, 2) : ::testing::AssertionResult(got == w));
      }
      level += 16;
    };
    RunText("sp1_cf " + name);
    g_onPresent = nullptr;
    // 16 frames of 16 each. Any other sum means that frames were missed and the levels above were
    // compared wrongly.
    EXPECT_EQ(level, 256) << name;
    EXPECT_EQ(wrong, 0) << name << ": off by up to " << worst;
    script->PresentFrame(1);
    // For the 40-wide picture the last two points lie outside it and must show the room again.
    for (int x : {5, 25, 35, 45, 55})
      EXPECT_EQ(Px(kX + x, kY), over(pixel(fresh, x), room, 255)) << name << " at " << x;
    EXPECT_FALSE(Holds(OBJ_CENTRE_FRONT + 1)) << name;
    EXPECT_EQ(Name(1), name);
  }
  EXPECT_EQ(Messages(), std::vector<std::string>{});
}

TEST_P(EffectsTest, TheCentreModeSwapsAtOnceOrFadesItsFrontCopy) {
  SaveData.SetFlagI16(FLAG_DEFAULT_CENTRE, 300);
  RunText("bg1_ room\r\nsp1_ red");
  g_presented = 0;
  RunText("sp1_mode MODE_BEHIND");
  // With nothing else beside the centre, the change of depth cannot be seen, so no frame is spent
  // on it.
  EXPECT_EQ(g_presented, 0);
  EXPECT_EQ(SaveData.Flags[FLAG_SP1_MODE], MODE_BEHIND);
  EXPECT_TRUE(Holds(OBJ_CENTRE_BEHIND));
  EXPECT_FALSE(Holds(OBJ_CENTRE_FRONT));
  RunText("sp1_mode MODE_FRONT");
  SaveData.SetFlagI16(FLAG_DEFAULT_LEFT, 310);
  RunText("spl 2 green FADE_SET");  // overlapping the centre, behind it while it stands in front
  script->PresentFrame(1);
  // The centre covers 300 to 339 and the green picture 310 to 329, so x = 315 lies in both and
  // shows which one is in front.
  EXPECT_EQ(Px(315, 5), Drawn(kRed));
  g_presented = 0;
  RunText("sp1_mode MODE_BEHIND");
  EXPECT_GT(g_presented, 1);  // the front copy faded
  EXPECT_EQ(Px(315, 5), Drawn(kGreen));
  EXPECT_TRUE(Holds(OBJ_CENTRE_BEHIND));
  EXPECT_FALSE(Holds(OBJ_CENTRE_FRONT));
  EXPECT_EQ(Name(1), "red");
  RunText("sp1_mode SIDEWAYS");
  EXPECT_EQ(Messages(), std::vector<std::string>{"パラメータが不正 SIDEWAYS"});
}

TEST_P(EffectsTest, AMovingPictureKeepsItsAngleLiveAndFastForwarded) {
  for (bool ff : {false, true}) {
    // Without the reset the second pass could succeed on values left by the first.
    SaveData.Reset();
    script->FastForward = ff;
    RunText("spx_ red 4 0 2 LOOP_X");
    // Speeds are stored in 1/65536 of a pixel: 2 * 65536 = 131072. The 0 and 2 are an angle and a
    // speed here, and at 90 degrees the whole speed goes upwards, which is negative y.
    EXPECT_EQ(SaveData.SlotVelocityX[4], 131072) << ff;
    EXPECT_EQ(SaveData.SlotVelocityY[4], 0) << ff;
    EXPECT_EQ(SaveData.SlotAngle[4], 0) << ff;
    RunText("spx_ red 4 90 2 LOOP_X");
    EXPECT_EQ(SaveData.SlotVelocityX[4], 0) << ff;
    EXPECT_EQ(SaveData.SlotVelocityY[4], -131072) << ff;
    EXPECT_EQ(SaveData.SlotAngle[4], 90) << ff;
    // The 40 x 30 picture is centred on the 1024 x 600 screen, so its corner is half its size away
    // from the middle.
    EXPECT_EQ(SaveData.SlotX[4], 512 - 20) << ff;
    EXPECT_EQ(SaveData.SlotY[4], 300 - 15) << ff;
    EXPECT_EQ(SaveData.SlotTiling[4], LOOP_X) << ff;
  }
  script->FastForward = 0;
  EXPECT_EQ(Sprites[OBJ_FRONT]->VelocityY(), -131072);
  RunText("spx_ red 4 1.5 -0.25 LOOP");
  // With LOOP the two numbers are the speeds along x and y, not angle and speed: 1.5 * 65536 =
  // 98304 and -0.25 * 65536 = -16384.
  EXPECT_EQ(SaveData.SlotVelocityX[4], 98304);
  EXPECT_EQ(SaveData.SlotVelocityY[4], -16384);
  EXPECT_EQ(SaveData.SlotX[4], 0);
  g_scriptErrors.clear();
  RunText("spx_ red 4 nan 1 LOOP\r\nspx_ red 4 1 1 SPIN");
  EXPECT_EQ(SaveData.SlotVelocityX[4], 98304);  // nothing changed
  EXPECT_EQ(Messages(), (std::vector<std::string>{"パラメータが不正 nan", "パラメータが不正 SPIN"}));
  RunText("spx_ red 4 1e30 -1e30 LOOP");  // held inside 32 bits
  EXPECT_EQ(SaveData.SlotVelocityX[4], INT32_MAX);
  EXPECT_EQ(SaveData.SlotVelocityY[4], INT32_MIN);
}

// ---------------------------------------------------------------- both paths

TEST_P(EffectsTest, ASceneOfTheseWordsLeavesTheSameRecordLiveAndFastForwarded) {
  Picture("newbg", NewBackground());
  Picture("rule", Rule(SCREEN_WIDTH, SCREEN_HEIGHT));
  EffectSpeed = 0;
  // Each command has to end in a line break, because the loop below finds the lines by it and
  // would drop a last one without it.
  const std::string scene =
      "bg1 room\r\nsp3 red green blue\r\nsp2_cf green red\r\nsp1_fi blue\r\nsp1_mode MODE_BEHIND\r\n"
      "sp2_ red blue\r\nsp3_cf red blue green\r\nsp4_ green\r\nspx_ red -1 1.5 0 LOOP\r\nset_hsv 20 3 4\r\n"
      "set_rgb4 1 2 3\r\nbg_effect_on\r\neffect FADE_IN 255 rule newbg\r\nbg_effect 7\r\ntrans_sp4\r\n"
      "bg1_ room\r\nfade_sp4\r\nflash 1 2 3\r\nshake3 1 1 1 1\r\nfade_all_out\r\nfade_all_in\r\n"
      "sp1_mode MODE_FRONT\r\nsp1 red\r\n";
  std::vector<std::string> lines;
  // An entry is not a single line but the scene from its start up to and including that line, so
  // the first difference points at the command that caused it.
  for (size_t at = 0, next; (next = scene.find("\r\n", at)) != std::string::npos; at = next + 2)
    lines.push_back(scene.substr(0, next + 2));
  std::vector<std::string> out[2];
  for (bool ff : {false, true}) {
    for (const std::string& upTo : lines) {
      SaveData.Reset();
      // The sprites are not part of the record, so they are emptied as well; otherwise a run would
      // start with the pictures of the one before.
      for (int i = 0; i < SPRITE_COUNT; ++i) Sprites[i]->Release();
      script->FastForward = ff;
      RunText(upTo);
      const auto* b = reinterpret_cast<const char*>(&SaveData);
      // Keeps the whole record as raw bytes, so a field that only one of the two ways writes is
      // found without being named here.
      out[ff].emplace_back(b, b + sizeof SaveData);
    }
  }
  script->FastForward = 0;
  // The strings are compared inside EXPECT_TRUE so that a failure prints the script and not two
  // whole records of bytes.
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(out[0][i] == out[1][i]) << "after " << lines[i];
  EXPECT_EQ(Messages(), std::vector<std::string>{});
}
