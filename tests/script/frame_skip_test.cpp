// The frame skip: a scene with text, an animation, a moving and fading
// sprite, a click wait with the blinking return cursor, a shake and a rule
// transition, run through the interpreter with the skip and without it, shows
// the same picture at every moment, in both drawing modes, while the idle
// click wait leaves most of its frames uncomposed and small changes are
// composed in their own place only.
#include <fstream>
#include <memory>
#include <set>

#include "fixtures/bmp_writer.h"
#include "graphics/picture_support.h"
#include "message_support.h"
#include "platform/present.h"

namespace {

int g_presents = 0;
void CountPresent() { ++g_presents; }

// The picture as the window shows it: the frame's bytes and the shake.
uint64_t ShownHash() {
  const uint32_t* f = Display ? Display->FrameBits() : nullptr;
  if (!f) return 0;
  uint64_t h = 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(Display->ShakeX) ^
               uint64_t(static_cast<uint32_t>(Display->ShakeY)) << 32;
  const auto* words = reinterpret_cast<const uint64_t*>(f);
  for (size_t i = 0; i < size_t(SCREEN_WIDTH) * SCREEN_HEIGHT / 2; ++i) h = (h ^ words[i]) * 0x100000001B3ull + i;
  return h;
}

struct SceneRun {
  std::vector<uint64_t> shown;  // at every read of the clock
  uint64_t skipped = 0, partly = 0;
  int presents = 0;
  int64_t took = 0;
};

class FrameSkipTest : public MessageTest, public ::testing::WithParamInterface<bool> {
 protected:
  void TearDown() override {
    MessageTest::TearDown();
    MmxEnabled = 0;
    SetPresentHook(nullptr);
    FrameSkipEnabled = 1;
  }

  void WriteScene() {
    TestPicture room(SCREEN_WIDTH, SCREEN_HEIGHT), rule(SCREEN_WIDTH, SCREEN_HEIGHT);
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
      for (int x = 0; x < SCREEN_WIDTH; ++x) {
        room.At(x, y) = 0xFF000000u | uint32_t(x * 7 & 0xFF) << 16 | uint32_t(y * 5 & 0xFF) << 8 | 0x40;
        rule.At(x, y) = 0xFF000000u | uint32_t(x / 4) << 8;
      }
    WriteFile(dir.Path() + "/cg/room.bmp", MakeBmp(room, BmpKind::Rgb24));
    WriteFile(dir.Path() + "/cg/rule.bmp", MakeBmp(rule, BmpKind::Rgb24));
    WriteFile(dir.Path() + "/cg/newbg.bmp", MakeBmp(TestPicture(SCREEN_WIDTH, SCREEN_HEIGHT, 0xFF2050A0), BmpKind::Rgb24));
    WriteFile(dir.Path() + "/cg/chara.bmp", MakeBmp(TestPicture(48, 120, 0xFFC08040), BmpKind::Rgb24));
    std::vector<TestPicture> frames;
    for (uint32_t c : {0xFFFF0000u, 0xFF00FF00u, 0x800000FFu, 0xFFFFFF00u}) frames.emplace_back(40, 40, c);
    std::ofstream(dir.Path() + "/cg/anim.psd", std::ios::binary) << MakePsd(LayeredPsd(frames, false));
    // A return cursor whose blink shows.
    std::ofstream(dir.Path() + "/cg/_Ret.psd", std::ios::binary)
        << MakePsd(LayeredPsd({TestPicture(16, 16, 0xFFFFFFFF), TestPicture(16, 16, 0xFF00FFFF)}, false));
  }

  // One run of the scene on a fresh display and interpreter.
  SceneRun RunScene(bool skip) {
    SceneRun run;
    FrameSkipEnabled = skip ? 1 : 0;
    g_presents = 0;
    SetPresentHook(CountPresent);
    WriteScene();
    MessageSpeed = 80;  // the text types itself out, a character every ten frames
    // The drawing's dim over the scene layers (GDI).
    MmxEnabled = 1;
    SaveData.Flags[2034] = 0xF0;
    const uint64_t skippedBefore = FramesSkipped, partlyBefore = FramesPartlyComposed;
    // Clicks end the two waits; the first one idles for about two seconds.
    ClickAt(3000);
    ClickAt(9000);
    message_test::g_onNow = [&run] { run.shown.push_back(ShownHash()); };
    const int64_t start = Clock();
    EXPECT_EQ(RunText(std::string(kWindow0) +
                      "bg1_ room\r\n"
                      "mask 96 544\r\n"
                      "sp 4 chara FADE_SET\r\n"
                      "move_xyset 4 600 0 20 0 0\r\n"
                      "set_alpha2 4 40 8\r\n"
                      "sp 2 anim FADE_SET\r\n"
                      "sp_loop 2 6 LOOP_NONE\r\n" +
                      Utf8ToSjis("あいう") + "\r\nret\r\n" +
                      "shake SHAKE_2\r\n"
                      "effect FADE_IN 255 rule newbg\r\n" +
                      Utf8ToSjis("かきく") + "\r\nret\r\n"),
              1);
    message_test::g_onNow = nullptr;
    run.took = Clock() - start;
    run.skipped = FramesSkipped - skippedBefore;
    run.partly = FramesPartlyComposed - partlyBefore;
    run.presents = g_presents;
    return run;
  }

  // A fresh interpreter, sprites and display for the next run.
  void Renew() {
    MessageTest::TearDown();
    display_.reset();
    display_ = std::make_unique<RenderModeScope>(GetParam());
    MessageTest::SetUp();
  }

  std::unique_ptr<RenderModeScope> display_ = std::make_unique<RenderModeScope>(GetParam());
};

TEST_P(FrameSkipTest, TheSceneLooksTheSameAtEveryMomentWithTheSkipAndWithout) {
  const SceneRun plain = RunScene(false);
  Renew();
  const SceneRun skipping = RunScene(true);

  EXPECT_TRUE(g_scriptErrors.empty());
  EXPECT_EQ(plain.skipped, 0u);
  EXPECT_EQ(plain.partly, 0u);
  // Frames take their time alike, so the clock is read alike.
  EXPECT_EQ(skipping.took, plain.took);
  ASSERT_EQ(skipping.shown.size(), plain.shown.size());
  size_t firstDifference = plain.shown.size();
  for (size_t i = 0; i < plain.shown.size(); ++i)
    if (skipping.shown[i] != plain.shown[i]) {
      firstDifference = i;
      break;
    }
  EXPECT_EQ(firstDifference, plain.shown.size()) << "of " << plain.shown.size() << " moments";
  // The picture did change along the scene.
  EXPECT_GT(std::set<uint64_t>(plain.shown.begin(), plain.shown.end()).size(), 30u);
  // Two idle seconds at the first wait: most of their frames were not composed.
  EXPECT_GT(skipping.skipped, 60u);
  EXPECT_LT(skipping.presents + 60, plain.presents);
  // The cursor's blinks, the animation and the sprite's move and fade changed
  // only their own place.
  EXPECT_GT(skipping.partly, 30u);
}

INSTANTIATE_TEST_SUITE_P(Modes, FrameSkipTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Direct3D" : "Gdi"; });

}  // namespace
