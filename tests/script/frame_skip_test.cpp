// The frame skip: a scene run through the interpreter with the skip and
// without it shows the same picture at every moment, in both drawing modes.
// Scenes: text, an animation, a moving and fading sprite, a click wait with
// the blinking return cursor, a shake and a rule transition; layers drawn
// scaled, in mosaic, turned or tiled under a sprite that walks across the
// screen; a choice over an animated sprite; and every scene of the demo game.
// The idle click wait leaves most of its frames uncomposed and small changes
// are composed in their own place only.
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string_view>

#include "files/arc_file.h"
#include "fixtures/bmp_writer.h"
#include "graphics/picture_support.h"
#include "message_support.h"
#include "platform/present.h"
#include "settings/random.h"

namespace {

namespace fs = std::filesystem;

std::string J(const char* utf8) { return Utf8ToSjis(utf8); }

// The frame the window was last told to show; the window shows it moved by
// the shake of the moment.
uint64_t FrameHash() {
  const uint32_t* f = Display ? Display->FrameBits() : nullptr;
  if (!f) return 0;
  return std::hash<std::string_view>{}(
      std::string_view(reinterpret_cast<const char*>(f), size_t(SCREEN_WIDTH) * SCREEN_HEIGHT * 4));
}
int g_presents = 0;
uint64_t g_presented = 0;
void NotePresent() {
  ++g_presents;
  g_presented = FrameHash();
}
uint64_t ShownHash() {
  if (!Display) return 0;
  return g_presented ^ static_cast<uint32_t>(Display->ShakeX) ^ uint64_t(static_cast<uint32_t>(Display->ShakeY)) << 32;
}

struct SceneRun {
  std::vector<uint64_t> shown;  // at every read of the clock
  uint64_t skipped = 0, partly = 0;
  int presents = 0;
  int64_t took = 0;
  int result = 0;
};

// The sprite the tests walk across the screen, between the characters and
// the message window, over and over.
constexpr int kWalker = 22;

class FrameSkipRuns : public MessageTest {
 protected:
  void TearDown() override {
    MessageTest::TearDown();
    MmxEnabled = 0;
    SetPresentHook(nullptr);
    FrameSkipEnabled = 1;
  }

  // A fresh interpreter, sprites and display for the next run.
  void Renew(bool direct3d) {
    MessageTest::TearDown();
    display_.reset();
    display_ = std::make_unique<RenderModeScope>(direct3d);
    MessageTest::SetUp();
  }

  // One run: a fresh program folder (made by `prepare`), interpreter and
  // display; `play` runs the script while every read of the clock notes the
  // picture shown and then lets `tick` act.
  SceneRun Record(bool direct3d, bool skip, const std::function<void()>& prepare, const std::function<int()>& play,
                  const std::function<void()>& tick = nullptr) {
    for (const fs::directory_entry& e : fs::directory_iterator(dir.Path())) fs::remove_all(e.path());
    Renew(direct3d);
    SceneRun run;
    FrameSkipEnabled = skip ? 1 : 0;
    g_presents = 0;
    g_presented = 0;
    SetPresentHook(NotePresent);
    SeedEngineRandom(1);
    prepare();
    const uint64_t skippedBefore = FramesSkipped, partlyBefore = FramesPartlyComposed;
    message_test::g_onNow = [&run, &tick] {
      run.shown.push_back(ShownHash());
      if (tick) tick();
    };
    const int64_t start = Clock();
    run.result = play();
    message_test::g_onNow = nullptr;
    run.took = Clock() - start;
    run.skipped = FramesSkipped - skippedBefore;
    run.partly = FramesPartlyComposed - partlyBefore;
    run.presents = g_presents;
    return run;
  }

  // The same run with the skip and without: the same picture at every moment.
  void ExpectSamePictures(const SceneRun& plain, const SceneRun& skipping) {
    EXPECT_EQ(plain.skipped, 0u);
    EXPECT_EQ(plain.partly, 0u);
    EXPECT_EQ(skipping.result, plain.result);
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
  }

  void WritePictures() {
    TestPicture room(SCREEN_WIDTH, SCREEN_HEIGHT), rule(SCREEN_WIDTH, SCREEN_HEIGHT);
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
      for (int x = 0; x < SCREEN_WIDTH; ++x) {
        room.At(x, y) = 0xFF000000u | uint32_t(x * 7 & 0xFF) << 16 | uint32_t(y * 5 & 0xFF) << 8 | 0x40;
        rule.At(x, y) = 0xFF000000u | uint32_t(x / 4) << 8;
      }
    WriteFile(dir.Path() + "/cg/room.bmp", MakeBmp(room, BmpKind::Rgb24));
    WriteFile(dir.Path() + "/cg/rule.bmp", MakeBmp(rule, BmpKind::Rgb24));
    WriteFile(dir.Path() + "/cg/newbg.bmp", MakeBmp(TestPicture(SCREEN_WIDTH, SCREEN_HEIGHT, 0xFF2050A0), BmpKind::Rgb24));
    TestPicture chara(48, 120, 0xFFC08040);
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 48; ++x)
        if ((x / 6 + y / 6) % 2) chara.At(x, y) = 0xFF3070F0;
    WriteFile(dir.Path() + "/cg/chara.bmp", MakeBmp(chara, BmpKind::Rgb24));
    // A screen-sized tile whose every pixel differs from its neighbours.
    TestPicture tile(SCREEN_WIDTH, SCREEN_HEIGHT);
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
      for (int x = 0; x < SCREEN_WIDTH; ++x)
        tile.At(x, y) = 0xFF000000u | uint32_t(x * 3 & 0xFF) << 16 | uint32_t(y * 3 & 0xFF) << 8 | 0x80;
    WriteFile(dir.Path() + "/cg/tile.bmp", MakeBmp(tile, BmpKind::Rgb24));
    std::vector<TestPicture> frames;
    for (uint32_t c : {0xFFFF0000u, 0xFF00FF00u, 0x800000FFu, 0xFFFFFF00u}) frames.emplace_back(40, 40, c);
    std::ofstream(dir.Path() + "/cg/anim.psd", std::ios::binary) << MakePsd(LayeredPsd(frames, false));
    // A return cursor whose blink shows.
    std::ofstream(dir.Path() + "/cg/_Ret.psd", std::ios::binary)
        << MakePsd(LayeredPsd({TestPicture(16, 16, 0xFFFFFFFF), TestPicture(16, 16, 0xFF00FFFF)}, false));
    WriteWalker();
  }
  // Half see-through, so what it crosses shows through it.
  void WriteWalker() {
    std::ofstream(dir.Path() + "/cg/walker.psd", std::ios::binary)
        << MakePsd(LayeredPsd({TestPicture(40, 100, 0xA0FF2080)}, false));
  }

  // Keeps the walker going: made again (in the middle of the screen) when
  // something released it, and back at the left edge once it has left the
  // screen on the right.
  void Walk() {
    CDIBSprite& w = S(kWalker);
    if (!w.IsReady()) {
      if (!w.LoadImage("cg\\walker.psd", false)) return;
      w.SetPos(300, 360);
    } else if (w.X() < SCREEN_WIDTH) {
      return;
    } else {
      w.SetPos(-40, 360);
    }
    w.SetTarget(30000, 360);
    w.SetVelocity(7 << 16, 0);
  }

  std::unique_ptr<RenderModeScope> display_ = std::make_unique<RenderModeScope>(false);
};

// ---------------------------------------------------------------- the mixed scene

class FrameSkipTest : public FrameSkipRuns, public ::testing::WithParamInterface<bool> {};

TEST_P(FrameSkipTest, TheSceneLooksTheSameAtEveryMomentWithTheSkipAndWithout) {
  auto prepare = [this] {
    WritePictures();
    MessageSpeed = 80;  // the text types itself out, a character every ten frames
    // The drawing's dim over the scene layers (GDI).
    MmxEnabled = 1;
    SaveData.Flags[2034] = 0xF0;
    // Clicks end the two waits; the first one idles for about two seconds.
    ClickAt(3000);
    ClickAt(9000);
  };
  auto play = [this] {
    return RunText(std::string(kWindow0) +
                   "bg1_ room\r\n"
                   "mask 96 544\r\n"
                   "sp 4 chara FADE_SET\r\n"
                   "move_xyset 4 600 0 20 0 0\r\n"
                   "set_alpha2 4 40 8\r\n"
                   "sp 2 anim FADE_SET\r\n"
                   "sp_loop 2 6 LOOP_NONE\r\n" +
                   J("あいう") + "\r\nret\r\n" +
                   "shake SHAKE_2\r\n"
                   "effect FADE_IN 255 rule newbg\r\n" +
                   J("かきく") + "\r\nret\r\n");
  };
  const SceneRun plain = Record(GetParam(), false, prepare, play);
  const SceneRun skipping = Record(GetParam(), true, prepare, play);

  EXPECT_TRUE(g_scriptErrors.empty());
  EXPECT_EQ(plain.result, 1);
  ExpectSamePictures(plain, skipping);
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

// ---------------------------------------------------------------- layers not drawn texel for texel

// A layer left standing scaled, in mosaic blocks, turned or tiled while the
// walker crosses it, the text types and the return cursor blinks, in the modes
// that draw it so. A small layer leaves the changes elsewhere composed in
// their own place.
constexpr int kGdi = 1, kDirect3D = 2;
struct LayerCase {
  const char* name;
  const char* lines;
  bool small;
  int modes;
};
const LayerCase kLayerCases[] = {
    {"ZoomedBackground", "zoom2 0 1.5 1.5 0\r\n", false, kGdi | kDirect3D},
    {"CharacterZoomedByItself",
     "sp 2 chara FADE_SET\r\nposi 2 400 300\r\nzoom_set 2 1.7 1.3 10 OBJECT_CENTER\r\nzoom_wait 2\r\n", true,
     kGdi | kDirect3D},
    {"CharacterShrunkUnderTheWindow", "sp 2 chara FADE_SET\r\nposi 2 600 380\r\nzoom2 2 0.5 0.75 0\r\n", true,
     kGdi | kDirect3D},
    {"CharacterInMosaic", "sp 2 chara FADE_SET\r\nposi 2 500 330\r\nmosaic 1 MOSAIC_OUT\r\n", true, kGdi},
    {"TurnedBackground", "rotate_set 0 10 0 OBJECT_CENTER\r\n", false, kDirect3D},
    {"CharacterTurnedAllTheWayRound",
     "sp 2 chara FADE_SET\r\nposi 2 500 330\r\nrotate_set 2 360 12 OBJECT_CENTER\r\nrotate_wait 2\r\n", true,
     kDirect3D},
    {"SlowlyDriftingTiles", "spx_ tile -1 0.25 0 LOOP\r\n", false, kDirect3D},
    {"StillTiles", "spx_ tile -1 0 0 LOOP\r\n", false, kDirect3D},
};

std::vector<std::tuple<LayerCase, bool>> LayerRuns() {
  std::vector<std::tuple<LayerCase, bool>> runs;
  for (const LayerCase& c : kLayerCases)
    for (bool direct3d : {false, true})
      if (c.modes & (direct3d ? kDirect3D : kGdi)) runs.emplace_back(c, direct3d);
  return runs;
}

void PrintTo(const LayerCase& c, std::ostream* os) { *os << c.name; }

class FrameSkipLayerTest : public FrameSkipRuns, public ::testing::WithParamInterface<std::tuple<LayerCase, bool>> {};

TEST_P(FrameSkipLayerTest, StaysWholeUnderChangesWithTheSkip) {
  const LayerCase& c = std::get<0>(GetParam());
  auto prepare = [this] {
    WritePictures();
    MessageSpeed = 24;  // three frames a character
    ClickAt(1000);
  };
  auto play = [this, &c] {
    return RunText(std::string(kWindow0) + "bg1_ room\r\n" + c.lines + J("あいうえお") + "\r\nret\r\n");
  };
  auto walk = [this] { Walk(); };
  const SceneRun plain = Record(std::get<1>(GetParam()), false, prepare, play, walk);
  const SceneRun skipping = Record(std::get<1>(GetParam()), true, prepare, play, walk);
  EXPECT_EQ(Messages(), std::vector<std::string>{});
  EXPECT_EQ(plain.result, 1);
  ExpectSamePictures(plain, skipping);
  if (c.small) {
    EXPECT_GT(skipping.partly, 10u);
  }
}

INSTANTIATE_TEST_SUITE_P(Layers, FrameSkipLayerTest, ::testing::ValuesIn(LayerRuns()),
                         [](const ::testing::TestParamInfo<std::tuple<LayerCase, bool>>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_Direct3D" : "_Gdi");
                         });

// ---------------------------------------------------------------- choices

class FrameSkipChoiceTest : public FrameSkipRuns, public ::testing::WithParamInterface<bool> {};

// The choice bars (scaled to the text in Direct3D) over an animated sprite,
// while the walker passes and the highlight moves.
TEST_P(FrameSkipChoiceTest, BarsStayWholeOverAnAnimatedSprite) {
  auto prepare = [this] {
    WritePictures();
    WriteChoicePictures();
    PressAt(700, INPUT_DOWN);
    PressAt(1300, INPUT_DOWN);
    PressAt(2000, INPUT_DECIDE);
  };
  auto play = [this] {
    return RunText(std::string(kWindow0) + "window_sel 1 300 0 0 0 212 10 0 0 0 0 sel 0 -4\r\n"
                   "bg1_ room\r\n"
                   "sp 2 anim FADE_SET\r\nposi 2 480 190\r\nsp_loop 2 6 LOOP_NONE\r\n" +
                   J("def_sel あいうえ\r\ndef_sel かきくけこさし\r\nselect2 1\r\n"));
  };
  auto walk = [this] { Walk(); };
  const SceneRun plain = Record(GetParam(), false, prepare, play, walk);
  const SceneRun skipping = Record(GetParam(), true, prepare, play, walk);
  EXPECT_EQ(plain.result, 1);
  EXPECT_EQ(Var('S'), 2);
  ExpectSamePictures(plain, skipping);
}

INSTANTIATE_TEST_SUITE_P(Modes, FrameSkipChoiceTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Direct3D" : "Gdi"; });

// ---------------------------------------------------------------- the demo's scenes

const char* const kDemoScenes[] = {"_Open", "hub", "backlog", "saves", "slots", "motion", "effects", "movie"};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each scene of the built demo, with the walker added, played by a player who
// presses a key every 300 ms: the decide key and now and then Down (which
// turns the page at a click wait and moves the highlight of a choice or the
// title menu); Up once to open the backlog; the cancel key on the save and
// load screen and in the backlog. The scene ends where it changes to another
// scene, which is an empty script here.
class FrameSkipDemoTest : public FrameSkipRuns,
                      public ::testing::WithParamInterface<std::tuple<const char*, bool>> {
 protected:
  void TearDown() override {
    FrameSkipRuns::TearDown();
    ImageArc = WaveArc = nullptr;
  }

  void PrepareDemo(const std::string& scene) {
    // The demo's own pictures only, not the return cursors the fixture writes.
    fs::remove_all(dir.Path() + "/cg");
    fs::create_directories(dir.Path() + "/cg");
    WriteWalker();
    for (const char* f : {"cg.dat", "wav.dat", "scr.dat", "CharaVoice.txt", "op_movie.mpg", "tune.mid"})
      fs::copy_file(fs::path(KALENO_DEMO_DIR) / f, fs::path(dir.Path()) / f);
    for (const char* s : kDemoScenes) {
      const std::string name = std::string("/scr/") + s + ".scr";
      if (s == scene)
        fs::copy_file(std::string(KALENO_DEMO_DIR) + name, dir.Path() + name);
      else
        Put(name.substr(1), "N\r\n");
    }
    auto images = std::make_unique<CArcFile>(), sounds = std::make_unique<CArcFile>();
    ASSERT_TRUE(images->Open("cg.dat", true));
    ASSERT_TRUE(sounds->Open("wav.dat", false));
    ImageArc = images.get(), WaveArc = sounds.get();
    images_ = std::move(images), sounds_ = std::move(sounds);
    MessageSpeed = 16;  // two frames a character
    ticks_ = 0;
    nextTick_ = Clock() + 300;
    screenTicks_ = 0;
  }

  // The opening's window and layout lines, so that a scene finds the message
  // window as it does when reached through the demo.
  std::string DemoPrologue() const {
    std::string open = ReadAll(std::string(KALENO_DEMO_DIR) + "/scr/_Open.scr"), out;
    size_t at = 0;
    while (at < open.size()) {
      size_t end = open.find('\n', at);
      if (end == std::string::npos) end = open.size();
      std::string line = open.substr(at, end + 1 - at);
      if (line.rfind("window ", 0) == 0 || line.rfind("def_sp_", 0) == 0) out += line;
      at = end + 1;
    }
    return out;
  }

  void Press() {
    if (Clock() < nextTick_) return;
    nextTick_ += 300;
    ++ticks_;
    uint32_t key = INPUT_DECIDE;
    if (script->IsTitleMenuOpen()) {
      key = screenTicks_++ == 0 ? INPUT_DOWN : INPUT_DECIDE;
    } else if (script->IsSaveLoadScreenOpen()) {
      key = screenTicks_++ % 3 == 2 ? INPUT_CANCEL : INPUT_DOWN;
    } else if (script->IsBacklogOpen()) {
      key = screenTicks_++ % 2 ? INPUT_CANCEL : INPUT_PAGE_UP;
    } else {
      screenTicks_ = 0;
      if (ticks_ == 4 && std::string(std::get<0>(GetParam())) == "backlog")
        key = INPUT_UP;
      else if (ticks_ % 3 == 0)
        key = INPUT_DOWN;
    }
    InputPressedMask |= key;
  }

  std::unique_ptr<CArcFile> images_, sounds_;
  int ticks_ = 0, screenTicks_ = 0;
  int64_t nextTick_ = 0;
};

TEST_P(FrameSkipDemoTest, LooksTheSameAtEveryMomentWithTheSkipAndWithout) {
  const std::string scene = std::get<0>(GetParam());
  const bool direct3d = std::get<1>(GetParam());
  ASSERT_TRUE(fs::exists(std::string(KALENO_DEMO_DIR) + "/scr/" + scene + ".scr")) << KALENO_DEMO_DIR;
  auto prepare = [&] { PrepareDemo(scene); };
  auto play = [&] {
    const std::string start = scene == "_Open" ? "" : DemoPrologue();
    return RunText(start + "change " + scene + "\r\n");
  };
  auto tick = [this] {
    Walk();
    Press();
  };
  const SceneRun plain = Record(direct3d, false, prepare, play, tick);
  const SceneRun skipping = Record(direct3d, true, prepare, play, tick);
  EXPECT_EQ(plain.result, 1);
  // The scene showed something happening.
  EXPECT_GT(std::set<uint64_t>(plain.shown.begin(), plain.shown.end()).size(), 10u);
  ExpectSamePictures(plain, skipping);
  // The scene ran to its end, not into the watchdog.
  EXPECT_FALSE(message_test::g_watchdog);
}

INSTANTIATE_TEST_SUITE_P(
    Demo, FrameSkipDemoTest, ::testing::Combine(::testing::ValuesIn(kDemoScenes), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<const char*, bool>>& info) {
      std::string name = std::get<0>(info.param);
      if (name[0] == '_') name = name.substr(1);
      return name + (std::get<1>(info.param) ? "_Direct3D" : "_Gdi");
    });

}  // namespace
