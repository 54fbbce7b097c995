// Scene commands run through the real interpreter on a GDI display: pictures
// from a cg folder written by the test, frames paced by a fake clock. Each
// presented frame sleeps once, so the sleep hook sees every frame and samples
// the scene as it is about to be shown.
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

#include "files/list.h"
#include "fixtures/bmp_writer.h"
#include "fixtures/psd_writer.h"
#include "graphics/bitmap.h"
#include "graphics/dib.h"
#include "graphics/picture_support.h"
#include "graphics/sprite.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/present.h"
#include "platform/sjis.h"
#include "script/debug_flags.h"
#include "script/input_words.h"
#include "script/layers.h"
#include "script/script_fixture.h"
#include "settings/settings.h"

namespace {
int64_t g_now = 0;
std::function<void()> g_onFrame;
int g_frames = 0;
int64_t Now() { return g_now; }
void Sleep(int64_t ms) {
  g_now += ms;
  ++g_frames;
  if (g_onFrame) g_onFrame();
}
void NoPresent() {}
bool g_ctrl = false;
bool CtrlHeld() { return g_ctrl; }

constexpr uint32_t kRoom = 0x204060, kHall = 0x80A0C0, kChara = 0xC08040, kFace = 0x30F030;

// Layer part of the record: names, the per-slot block and the scene pan.
std::string LayerRecord() {
  const auto* b = reinterpret_cast<const char*>(&SaveData);
  return std::string(b + offsetof(tagSAVE_DATA, SlotName), b + offsetof(tagSAVE_DATA, BgmName));
}
}  // namespace

class LayersTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    std::filesystem::create_directories(dir.Path() + "/cg");
    g_now = 1000;
    g_frames = 0;
    g_onFrame = nullptr;
    SetClockHook(Now, Sleep);
    SetPresentHook(NoPresent);
    DisplayDrawWait = 3;
    EffectSpeed = -4;  // 16 per frame
    InputHeldMask = InputPressedMask = 0;
    g_ctrl = false;
    SetCtrlKeyHook(CtrlHeld);
    CreateSprites();
    // A frame has just been shown, so each next one waits its time.
    script->PresentFrame(1);
    g_frames = 0;
    Picture("room", 64, 32, kRoom);
    Picture("hall", 64, 32, kHall);
    Picture("chara", 16, 16, kChara);
    Picture("tx12z05", 16, 16, kFace);
  }
  void TearDown() override {
    g_onFrame = nullptr;
    DeleteSprites();
    SetClockHook(nullptr);
    SetPresentHook(nullptr);
    SetDisplayGameLink({});
    DisplayDrawWait = 3;
    EffectSpeed = 0;
    InputHeldMask = InputPressedMask = 0;
    SetCtrlKeyHook(nullptr);
    DebugMakeTempData = DebugBackgroundOff = 0;
    std::memset(BackgroundTints, 0, sizeof BackgroundTints);
    script->SetSkipMode(false);
    script->FastForward = 0;
    ScriptTest::TearDown();
  }
  void Picture(const std::string& name, int w, int h, uint32_t rgb) {
    WriteFile(dir.Path() + "/cg/" + name + ".bmp", MakeBmp(TestPicture(w, h, 0xFF000000u | rgb), BmpKind::Rgb24));
  }
  // The scene layers drawn as the frame draws them, into a black page.
  uint32_t ScenePixel(int x, int y) {
    CDIBitmap page;
    page.Create(SCREEN_WIDTH, SCREEN_HEIGHT, 1, true, false);
    page.Fill(0xFF000000u, 0);
    for (int i = 0; i < SCENE_LAYER_COUNT; ++i)
      if (Sprites[i]) Sprites[i]->Draw(0, 0, false, &page);
    return page.Bits(0)[y * SCREEN_WIDTH + x] & 0xFFFFFF;
  }
  // Runs the script, sampling one pixel of the scene on every frame.
  std::vector<uint32_t> Frames(const std::string& text, int x = 1, int y = 1) {
    std::vector<uint32_t> seen;
    g_onFrame = [&] { seen.push_back(ScenePixel(x, y)); };
    EXPECT_EQ(RunText(text), 1) << text;
    g_onFrame = nullptr;
    return seen;
  }
  // A picture drawn alone over black at the given brightness and alpha: what the
  // scene shows of it where nothing else lies.
  uint32_t Reference(const std::string& name, int brightness, int alpha = 255) {
    CDIBSprite ref;
    EXPECT_TRUE(ref.LoadImage(("cg\\" + name + ".bmp").c_str(), false));
    ref.SetBrightness(brightness);
    ref.SetAlpha(alpha);
    CDIBitmap page;
    page.Create(SCREEN_WIDTH, SCREEN_HEIGHT, 1, true, false);
    page.Fill(0xFF000000u, 0);
    ref.Draw(0, 0, false, &page);
    return page.Bits(0)[SCREEN_WIDTH + 1] & 0xFFFFFF;
  }
  bool Holds(int i) { return Sprites[i]->IsReady(); }
  std::string Name(int slot) const { return SaveData.SlotName[slot]; }

  RenderModeScope display_{false};
  BoxLog boxes_;
};

TEST(LayerSlots, PositionsSlotsAndObjectsMapBothWays) {
  const struct {
    int32_t code, slot, front, behind;
  } rows[] = {{0, 0, 0, 0},   {1, 1, 16, 10}, {2, 2, 12, 12},   {3, 3, 14, 14},
              {-1, 5, 2, 2},  {-2, 6, 4, 4},  {-3, 7, 6, 6},    {4, 4, 18, 18},
              {99, 4, 18, 18}, {-4, 4, 18, 18}, {INT32_MIN, 4, 18, 18}};
  CScript s;
  for (const auto& r : rows) {
    EXPECT_EQ(CScript::PositionToSlot(r.code), r.slot) << r.code;
    SaveData.Flags[1021] = MODE_FRONT;
    EXPECT_EQ(s.SlotToObject(r.slot), r.front) << r.code;
    EXPECT_EQ(CScript::ObjectToSlot(r.front), r.slot) << r.code;
    SaveData.Flags[1021] = MODE_BEHIND;
    EXPECT_EQ(s.SlotToObject(r.slot), r.behind) << r.code;
    EXPECT_EQ(CScript::ObjectToSlot(r.behind), r.slot) << r.code;
  }
  SaveData.Flags[1021] = 0;
  EXPECT_EQ(s.SlotToObject(-1), 18);
  EXPECT_EQ(s.SlotToObject(8), 18);
  for (int partner : {1, 3, 5, 7, 11, 13, 15, 17, 19, 20, 8, 407}) EXPECT_EQ(CScript::ObjectToSlot(partner), -1);
  int32_t o = 10;
  MapCentreObject(o, MODE_FRONT);
  EXPECT_EQ(o, 16);
  o = 10;
  MapCentreObject(o, MODE_BEHIND);
  EXPECT_EQ(o, 10);
  o = 12;
  MapCentreObject(o, MODE_FRONT);
  EXPECT_EQ(o, 12);
}

TEST(LayerSlots, TheStepTableIsNeverReadBeyondItsEnd) {
  const struct {
    int32_t speed, step;
  } rows[] = {{0, 128}, {-1, 64}, {-4, 16}, {-10, 2}, {-11, 1}, {-12, 1}, {-400, 1}, {INT32_MIN, 1}, {7, 6}, {50, 1}};
  for (const auto& r : rows) {
    EffectSpeed = r.speed;
    EXPECT_EQ(TransitionStep(), r.step) << r.speed;
  }
  EffectSpeed = 0;
}

TEST(LayerSlots, TheTintTableHoldsItsEightyFiveBackgrounds) {
  int rows = 0;
  while (BackgroundTintTable[rows].name) ++rows;
  EXPECT_EQ(rows, 85);
  auto tint = [](const char* name) {
    for (int i = 0; BackgroundTintTable[i].name; ++i)
      if (std::strcmp(BackgroundTintTable[i].name, name) == 0) return int(BackgroundTintTable[i].tint);
    return -1;
  };
  EXPECT_EQ(tint("bg01a"), 0);
  EXPECT_EQ(tint("bg01d"), 2);
  EXPECT_EQ(tint("bg03c"), 2);
  EXPECT_EQ(tint("bg07d"), 2);
  EXPECT_EQ(tint("bg08d"), 0);
  EXPECT_EQ(tint("bg13c"), 2);
  EXPECT_EQ(tint("bg09e"), 0);
  EXPECT_EQ(tint("bg16l"), 2);
  EXPECT_EQ(tint("bg10h"), 2);
  EXPECT_EQ(tint("bg10i"), -1);
  EXPECT_EQ(tint("bg13d"), -1);
}

TEST_F(LayersTest, TheInterpreterGivesTheFrameItsViewOfTheGame) {
  const DisplayGameLink& link = GameLink();
  ASSERT_TRUE(link.flag && link.slotToObject && link.decidePressed && link.clearDecideHeld && link.backgroundOff);
  SaveData.Flags[2035] = 7;
  EXPECT_EQ(link.flag(2035), 7);
  EXPECT_EQ(link.flag(-1), 0);
  EXPECT_EQ(link.flag(2048), 0);
  SaveData.Flags[1021] = MODE_BEHIND;
  EXPECT_EQ(link.slotToObject(1), 10);
  SaveData.Flags[1021] = MODE_FRONT;
  EXPECT_EQ(link.slotToObject(1), 16);
  DebugBackgroundOff = 1;
  EXPECT_TRUE(link.backgroundOff());
  InputPressedMask = INPUT_DECIDE;
  InputHeldMask = INPUT_DECIDE | INPUT_UP;
  EXPECT_TRUE(link.decidePressed());
  link.clearDecideHeld();
  EXPECT_EQ(InputHeldMask, INPUT_UP);
}

TEST_F(LayersTest, Bg1FadeInRisesFromBlackByTheTableStepAndCtrlShowsTheEndAtOnce) {
  std::vector<uint32_t> levels;
  for (int level = 0; level < 256; level += 16) levels.push_back(Reference("room", level));
  levels.push_back(Reference("room", 255));  // the closing frame
  EXPECT_EQ(levels[0], 0u);
  EXPECT_EQ(Frames("bg1_fi room"), levels);
  EXPECT_EQ(Name(0), "room");

  // Ctrl: the old scene leaves and the new one stands, one frame each.
  g_ctrl = true;
  EXPECT_EQ(Frames("bg1_fi hall"), (std::vector<uint32_t>{0, Reference("hall", 255)}));
  EXPECT_EQ(Name(0), "hall");
  EXPECT_TRUE(g_scriptErrors.empty());
}

TEST_F(LayersTest, TheSameBackgroundIsNotFadedAgainButItsCharactersGo) {
  EffectSpeed = 0;
  RunText("bg3 room chara chara\r\nsp -1 chara FADE_SET");
  EXPECT_TRUE(Holds(16) && Holds(12) && Holds(2));
  // Any letter case names the same picture: one frame, never darker.
  EXPECT_EQ(Frames("bg1_fi ROOM", 40, 1), (std::vector<uint32_t>{Reference("room", 255)}));
  for (int object : {2, 4, 6, 10, 12, 14, 16}) EXPECT_FALSE(Holds(object)) << object;
  for (int slot : {1, 2, 3, 5, 6, 7}) EXPECT_EQ(Name(slot), "") << slot;
  EXPECT_EQ(Name(0), "ROOM");
}

TEST_F(LayersTest, AFadeInTakesTheOldSceneAwayFirstAndResetsThePan) {
  EffectSpeed = 0;  // 128 per frame
  RunText("bg2 room chara");
  SaveData.ScreenPan = 40;
  Display->SetScroll(40);
  // Out: 255, 127 darker; then in: 0, 128, and the end.
  std::vector<uint32_t> seen = Frames("bg1_fi hall", 40, 1);  // beside the character
  EXPECT_EQ(seen, (std::vector<uint32_t>{Reference("room", 255), Reference("room", 127), 0, 0,
                                         Reference("hall", 128), Reference("hall", 255)}));
  EXPECT_EQ(SaveData.ScreenPan, 0);
  EXPECT_EQ(Display->Scroll(), 0);
  EXPECT_FALSE(Holds(16));
  EXPECT_EQ(Name(1), "");
}

TEST_F(LayersTest, CharacterSetsStandWhereTheDefaultsSay) {
  const int16_t left = 100, centre = 200, right = 300, left3 = 50, right3 = 350;
  for (auto [flag, x] : {std::pair{2024, left}, {2026, centre}, {2028, right}, {2030, left3}, {2032, right3}})
    SaveData.SetFlagI16(flag, x);
  EffectSpeed = 0;
  // The centre stands in front: sprite 16 fades in with the background, 10 stays empty.
  RunText("bg2_fi room chara");
  EXPECT_TRUE(Holds(16));
  EXPECT_FALSE(Holds(10));
  EXPECT_EQ(Sprites[16]->X(), centre);
  EXPECT_EQ(Sprites[16]->Alpha(), 255);

  RunText("bg4_fi hall chara tx12z05 room");
  const struct {
    int slot, object, x;
    const char* name;
  } rows[] = {{1, 16, left3, "chara"}, {2, 12, right3, "room"}, {3, 14, centre, "tx12z05"}};
  for (const auto& r : rows) {
    EXPECT_EQ(Name(r.slot), r.name) << r.slot;
    EXPECT_EQ(SaveData.SlotX[r.slot], r.x) << r.slot;
    EXPECT_EQ(Sprites[r.object]->X(), r.x) << r.slot;
    EXPECT_STREQ(Sprites[r.object]->FileName(), ("cg\\" + std::string(r.name) + ".bmp").c_str());
  }
  RunText("bg3 room chara tx12z05");
  EXPECT_EQ(SaveData.SlotX[1], left);
  EXPECT_EQ(SaveData.SlotX[2], right);
  EXPECT_EQ(Name(3), "");
  EXPECT_FALSE(Holds(14));
}

TEST_F(LayersTest, SpPlacesAndExchgTradesPicturesBetweenSlots) {
  SaveData.SetFlagI16(2024, 10);
  SaveData.SetFlagI16(2026, 400);
  RunText("bg1 room\r\nsp 1 chara FADE_SET\r\nspl 2 tx12z05 FADE_NONE");
  CDIBSprite* centre = Sprites[16];
  CDIBSprite* left = Sprites[12];
  EXPECT_EQ(centre->X(), 400);
  EXPECT_EQ(left->X(), 10);
  SaveData.SlotAlpha[1] = 77;
  SaveData.SlotScaleX[2] = 2.5f;
  SaveData.SlotRainColour[1] = 0x123456;
  const std::string before = LayerRecord();

  RunText("exchg 1 2");
  // The sprite objects trade drawing places and keep their pictures and places.
  EXPECT_EQ(Sprites[16], left);
  EXPECT_EQ(Sprites[12], centre);
  EXPECT_EQ(Sprites[12]->X(), 400);
  EXPECT_EQ(Name(1), "tx12z05");
  EXPECT_EQ(Name(2), "chara");
  EXPECT_EQ(SaveData.SlotX[1], 10);
  EXPECT_EQ(SaveData.SlotX[2], 400);
  EXPECT_EQ(SaveData.SlotAlpha[2], 77);
  EXPECT_EQ(SaveData.SlotScaleX[1], 2.5f);
  EXPECT_EQ(SaveData.SlotRainColour[2], 0x123456);
  // Twice is no change at all.
  RunText("exchg 2 1");
  EXPECT_TRUE(LayerRecord() == before);
  EXPECT_EQ(Sprites[16], centre);
}

TEST_F(LayersTest, OutTransitionsEmptyTheirSlotLiveAndFastForwarded) {
  EffectSpeed = 0;
  for (bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "fast-forward" : "live");
    SaveData.Reset();
    RunText("bg3 room chara tx12z05\r\nsp -1 chara FADE_SET");
    SaveData.ScreenPan = 12;
    script->FastForward = fast;
    RunText("sp 2 ignored FADE_OUT");
    EXPECT_EQ(Name(2), "");
    EXPECT_EQ(Name(1), "chara");
    if (!fast) {
      EXPECT_FALSE(Holds(12));
    }
    // The centre loses its name; the background takes the back layers and the pan.
    RunText("sp 1 x SCROLL_RIGHT_OUT");
    EXPECT_EQ(Name(1), "");
    RunText("sp 0 room FADE_OUT");
    EXPECT_EQ(Name(0), "");
    EXPECT_EQ(Name(5), "");
    EXPECT_EQ(SaveData.ScreenPan, 0);
    script->FastForward = 0;
  }
}

TEST_F(LayersTest, ScrollingOutMovesByThreeStepsAndAnEmptySpriteLeavesAtOnce) {
  EffectSpeed = -2;  // 32: 96 pixels a frame
  RunText("sp 2 chara FADE_SET");
  std::vector<int32_t> xs;
  g_onFrame = [&] { xs.push_back(Sprites[12]->X()); };
  RunText("sp 2 chara SCROLL_LEFT_OUT");
  // -96 .. -864: nine frames, then the closing one with the sprite gone.
  ASSERT_EQ(xs.size(), 10u);
  EXPECT_EQ(xs[0], -96);
  EXPECT_EQ(xs[8], -864);
  EXPECT_EQ(xs[9], SCREEN_WIDTH);
  for (const char* t : {"SCROLL_LEFT_OUT", "SCROLL_RIGHT_OUT"}) {
    g_frames = 0;
    RunText(std::string("sp 3 chara ") + t);
    EXPECT_EQ(g_frames, 1) << t;
  }
  g_onFrame = nullptr;
}

TEST_F(LayersTest, ACrossFadeFromNothingComesOutOfBlack) {
  EffectSpeed = 0;
  // The black box is the old picture, drawn over the new one while both fade.
  std::vector<uint32_t> seen = Frames("sp 2 chara FADE_CROSS", 5, 5);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], 0u);
  EXPECT_GT(seen[1] >> 16 & 0xFF, 0u);
  EXPECT_LT(seen[1] >> 16 & 0xFF, kChara >> 16 & 0xFF);
  EXPECT_EQ(seen[2], Reference("chara", 255));
  EXPECT_FALSE(Holds(13));
  EXPECT_EQ(Sprites[12]->Alpha(), 255);

  // A background cross-fade: the old one fades out over the new.
  RunText("bg1 room");
  seen = Frames("bg1_cf hall");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen.front(), Reference("room", 255));
  EXPECT_EQ(seen.back(), Reference("hall", 255));
  EXPECT_FALSE(Holds(1));
}

TEST_F(LayersTest, EveryTransitionEndsAndLeavesItsEndState) {
  EffectSpeed = -11;  // one per frame; a divided step is still at least one
  RunText("sp 2 chara FADE_SET");
  g_frames = 0;
  EXPECT_TRUE(script->RunTransition(FADE_OUT, 12, -1, -1, -1, 2));
  EXPECT_EQ(g_frames, 256);
  EXPECT_FALSE(Holds(12));
  EXPECT_EQ(Name(2), "chara");  // only the commands empty a character's slot

  EffectSpeed = 0;
  RunText("sp 2 chara FADE_SET");
  const struct {
    const char* name;
    int frames, alpha;
  } rows[] = {{FADE_SET, 0, 255},   {FADE_NONE, 1, 255}, {FADE_STOP, 1, 0}, {FADE_IN, 3, 255},
              {FADE_IN2, 9, 255},   {MOSAIC_OUT, 3, 255}, {MOSAIC_IN, 3, 255}, {"fade_in", 0, 255}};
  for (const auto& r : rows) {
    Sprites[12]->SetAlpha(255);
    g_frames = 0;
    EXPECT_TRUE(script->RunTransition(r.name, 12, -1, -1, -1, 1)) << r.name;
    EXPECT_EQ(g_frames, r.frames) << r.name;
    EXPECT_EQ(Sprites[12]->Alpha(), r.alpha) << r.name;
  }
  EXPECT_EQ(Messages(), (std::vector<std::string>{"パラメータが不正 fade_in"}));
}

TEST_F(LayersTest, ATransitionStopsAtOnceWhenNoScriptIsRunning) {
  RunText("sp 2 chara FADE_SET");
  script->Reset();  // the frame pump now says the program is closing
  EXPECT_FALSE(script->RunTransition(FADE_OUT, 12, -1, -1, -1, 1));
  EXPECT_TRUE(Holds(12));
}

TEST_F(LayersTest, BadNamesAndMissingPicturesAreReportedAndTheSlotIsStillRecorded) {
  RunText("sp 2 chara FADE_SIDEWAYS\r\nsp 3 nothing FADE_NONE");
  EXPECT_EQ(Messages(), (std::vector<std::string>{"パラメータが不正 FADE_SIDEWAYS",
                                                  "ファイルが存在しない cg\\nothing.psd"}));
  EXPECT_TRUE(Holds(12));
  EXPECT_EQ(Name(2), "chara");
  EXPECT_EQ(Name(3), "nothing");
  EXPECT_FALSE(Holds(14));
}

TEST_F(LayersTest, AlternativePicturesChangeTheFifthByteOfLowerCaseTAndFNames) {
  CgDefines.Set("tx12a05", "F300");
  SaveData.Flags[101] = 1;
  RunText("sp 2 tx12a05 FADE_SET");
  EXPECT_EQ(Name(2), "tx12z05");  // loaded as the alternative
  EXPECT_EQ(SaveData.Flags[300], 1);  // seen under its own name
  EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/Save000.dat"));
  const struct {
    const char* given;
    const char* recorded;
  } rows[] = {{"Tx12a05", "Tx12a05"}, {"fabcd", "fabcz"}, {"tabc", "tabc"}, {"f", "f"}, {"sx12a05", "sx12a05"}};
  DebugMakeTempData = 1;  // missing pictures are no matter here
  for (const auto& r : rows) {
    RunText(std::string("sp 3 ") + r.given + " FADE_SET");
    EXPECT_EQ(Name(3), r.recorded) << r.given;
  }
  SaveData.Flags[101] = 0;
  RunText("sp 3 tx12a05 FADE_SET");
  EXPECT_EQ(Name(3), "tx12a05");
}

TEST_F(LayersTest, FlagTextNamesTheBackgroundAndStaysInsideTheFlags) {
  DebugMakeTempData = 1;
  std::memcpy(SaveData.Flags + 500, "room", 5);
  std::memset(SaveData.Flags + 1900, 'a', 148);  // no zero up to the end
  std::memset(SaveData.Flags + 1000, 'b', 100);
  SaveData.Flags[1100] = 0;
  const struct {
    const char* given;
    std::string name;
  } rows[] = {{"&F500", "room"},           {"&F0500", "room"},
              // The name cell after the flags holds text now: the copy stops at the flags' end.
              {"&F1900", std::string(63, 'a')}, {"&F2047", "a"},  {"&F1000", std::string(63, 'b')}, {"&F2048", ""},
              {"&F99999999999999999999", ""}, {"&Fx", "&Fx"},  {"&G500", "&G500"}};
  for (const auto& r : rows) {
    RunText(std::string("bg1_ ") + r.given);
    EXPECT_EQ(Name(0), r.name) << r.given;
  }
}

TEST_F(LayersTest, PlaceholdersAreMadeInDebugModeAndWrittenOnlyInsideCg) {
  DebugMakeTempData = 1;
  RunText("sp 2 missing FADE_SET");
  EXPECT_TRUE(g_scriptErrors.empty());
  EXPECT_TRUE(Holds(12));
  EXPECT_EQ(Sprites[12]->Width(), SCREEN_WIDTH);
  EXPECT_FALSE(Holds(13));
  const std::string made = dir.Path() + "/cg/missing.bmp";
  ASSERT_TRUE(std::filesystem::exists(made));
  EXPECT_EQ(std::filesystem::file_size(made), 1843254u);
  struct stat st {};
  ASSERT_EQ(stat(made.c_str(), &st), 0);
  struct tm tm {};
  time_t t = st.st_mtime;
  localtime_r(&t, &tm);
  EXPECT_EQ(tm.tm_year, 99);
  EXPECT_EQ(tm.tm_yday, 0);
  // The next run finds it as a normal picture.
  EXPECT_EQ(Name(2), "missing");

  std::filesystem::create_directories(dir.Path() + "/cg/sub");
  for (const char* name : {"..\\evil", "../evil", "sub\\inner", "sub/inner", "c:evil", "\\evil", "/evil"}) {
    RunText(std::string("sp 3 ") + name + " FADE_SET");
    EXPECT_TRUE(Holds(14)) << name;  // shown all the same
  }
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.Path()))
    EXPECT_EQ(e.path().filename().string().find("evil"), std::string::npos) << e.path();
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/cg/sub/inner.bmp"));
  // A second byte 0x5C belongs to its character: the name is a plain one.
  std::string kana = SJ("ソ");  // 0x83 0x5C
  RunText("sp 3 " + kana + " FADE_SET");
  bool found = false;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path() + "/cg"))
    found |= e.path().extension() == ".bmp" && e.path().stem().string().size() == 3;
  EXPECT_TRUE(found);
}

TEST_F(LayersTest, TintsFollowTheBackgroundAndTheFrontLayerHasItsOwn) {
  BackgroundTints[2][0] = 50;
  BackgroundTints[1][2] = -50;
  Picture("bg03c", 64, 32, kRoom);
  Picture("bg01b", 64, 32, kRoom);
  SaveData.SetFlagI16(2024, 100);
  SaveData.SetFlagI16(2026, 200);
  SaveData.SetFlagI16(2028, 300);
  RunText("bg1 bg03c");
  EXPECT_EQ(static_cast<int8_t>(SaveData.Flags[2037]), 50);
  RunText("sp 2 chara FADE_SET\r\nspl -1 chara FADE_SET\r\nspr 4 chara FADE_SET");
  const uint32_t plain = Reference("chara", 255);
  uint32_t tinted = ScenePixel(201, 1);
  EXPECT_GT(tinted >> 16 & 0xFF, plain >> 16 & 0xFF);
  EXPECT_EQ(tinted & 0xFFFF, plain & 0xFFFF);
  // Back layers are never tinted; the front layer waits for its own tint.
  EXPECT_EQ(ScenePixel(101, 1), plain);
  EXPECT_EQ(ScenePixel(301, 1), plain);
  SaveData.Flags[1020] = static_cast<uint8_t>(-100);
  RunText("spr 4 chara FADE_SET");
  EXPECT_EQ(ScenePixel(301, 1), plain & 0xFFFF00);
  // Another background brings another light; an event picture none.
  RunText("bg1 bg01b");
  EXPECT_EQ(static_cast<int8_t>(SaveData.Flags[2039]), -50);
  RunText("ev1 room");
  EXPECT_EQ(SaveData.Flags[2039], 0);
}

TEST_F(LayersTest, GalleryFlagsAreSetOnlyInsideTheFlags) {
  CgDefines.Set("ev_a", "F1999");
  CgDefines.Set("ev_b", "12");
  CgDefines.Set("ev_c", "F5000");
  CgDefines.Set("ev_d", "none");
  DebugMakeTempData = 1;
  SaveData.Flags[0] = 0;
  RunText("ev1_ ev_a\r\nev1_ EV_B\r\nev1_ ev_c\r\nev1_ ev_d");
  EXPECT_EQ(SaveData.Flags[1999], 1);
  EXPECT_EQ(SaveData.Flags[12], 1);
  EXPECT_EQ(SaveData.Flags[0], 1);  // text that is no number names flag 0
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&SaveData)[offsetof(tagSAVE_DATA, Flags) + 5000], 0);
  auto file = std::make_unique<tagSAVE_DATA>();
  ASSERT_EQ(ReadRecordFile("Save000.dat", file.get()), static_cast<int>(SAVE_DATA_SIZE));
  EXPECT_EQ(file->Flags[1999], 1);
  EXPECT_EQ(file->Checksum, file->ComputeChecksum());
}

TEST_F(LayersTest, SpLoopClampsItsSpeedAndRefusesUnknownModes) {
  const struct {
    const char* line;
    int mode, time;
  } rows[] = {{"sp_loop 2 0 LOOP", 2, 1}, {"sp_loop 2 300 LOOP_NONE", 1, 255},
              {"sp_loop 2 7 LOOP_STOP", 0, 7}, {"sp_loop 2 9 SPIN", 0, 9}};
  for (const auto& r : rows) {
    RunText(r.line);
    EXPECT_EQ(SaveData.SlotAnimMode[2], r.mode) << r.line;
    EXPECT_EQ(SaveData.SlotFrameTime[2], r.time) << r.line;
  }
  EXPECT_EQ(Messages(), (std::vector<std::string>{"パラメータが不正 SPIN"}));
}

TEST_F(LayersTest, SpWaitEndsAtTheLastFrameOrAtOnceWithoutAPicture) {
  g_frames = 0;
  RunText("sp_wait 3");
  EXPECT_EQ(g_frames, 1);
  TestPicture a(8, 8, 0xFF101010), b(8, 8, 0xFF202020), c(8, 8, 0xFF303030);
  WriteFile(dir.Path() + "/cg/anim.psd", MakePsd(LayeredPsd({a, b, c}, false)));
  RunText("sp 2 anim FADE_SET\r\nsp_loop 2 1 LOOP");
  EXPECT_EQ(Sprites[12]->LastFrame(), 2);
  // Ctrl ends the wait at once on the last frame.
  g_ctrl = true;
  g_frames = 0;
  RunText("sp_wait 2");
  EXPECT_EQ(g_frames, 1);
  EXPECT_EQ(Sprites[12]->Frame(), 2);
  // Without it the wait lasts until the animation arrives there.
  g_ctrl = false;
  Sprites[12]->SetFrame(0);
  g_frames = 0;
  RunText("sp_wait 2");
  EXPECT_EQ(Sprites[12]->Frame(), 2);
  EXPECT_EQ(g_frames, 2);
  // In fast-forward the wait is passed over.
  script->FastForward = 1;
  g_frames = 0;
  RunText("sp_wait 2");
  EXPECT_EQ(g_frames, 0);
}

TEST_F(LayersTest, AScenePlayedLiveAndFastForwardedLeavesTheSameRecordAndPicture) {
  SaveData.SetFlagI16(2024, 100);
  SaveData.SetFlagI16(2026, 300);
  SaveData.SetFlagI16(2028, 500);
  EffectSpeed = 0;
  CgDefines.Set("room", "F700");
  const std::string scene =
      "bg1 room\r\nbg3_fi hall chara tx12z05\r\nsp -2 chara FADE_SET\r\nsp 4 chara FADE_NONE\r\n"
      "exchg 1 -3\r\nspl 3 chara FADE_OUT\r\nsp_loop -3 5 LOOP_NONE\r\nbg room FADE_OUT\r\n"
      "bg1_mi room\r\nev1_fi hall\r\nbg2_fi room chara\r\nsp 2 chara FADE_CROSS\r\nbg1_cf hall\r\n"
      "ev room FADE_CROSS\r\nsp -1 chara SCROLL_LEFT_OUT\r\nbg room FADE_NONE\r\n"
      // Motion: positions, moves, levels, zoom, rotation, orbit, rain, slides, back layers.
      "bg3 room chara tx12z05\r\nposi 2 40 0\r\nmove_xyset 2 300 20 10 8 -8\r\nmove_xywait 2\r\n"
      "move_xyposi 1 10 5 3\r\nmove_yposi 3 30 10\r\nset_fade 2 300\r\nset_alpha 3 128\r\n"
      "set_alpha2 3 255 64\r\nmask 16 560\r\nscroll 3 UP\r\nmove_xyset2 4 5 5 0 0 0 10 10 3\r\nall_wait\r\n"
      "zoom2 2 1.5 2 3\r\nzoom_set 3 2 2 2 OBJECT_CENTER\r\nzoom_wait 3\r\nzoom ZOOM_IN\r\n"
      "rotate 30 ROTATE_MOVE\r\nrotate_set 2 45 3 OBJECT_UNDER\r\nrotate_wait 2\r\nsin_cos 1 20 10 2.5 15\r\n"
      "sin_cos_start 1 45.5\r\nloop_change -2 1.5 /0\r\nalpha 2 0 /4\r\nalpha_wait 2\r\n"
      "rain -1 50 10 2 #FF8080FF\r\nset_effect 3 2\r\nslide_left4 chara\r\nslide_right4 \"\"\r\n"
      "back_load hall -3\r\nback_disp -3\r\nmono 12 SET\r\nfo2\r\nbg2 room chara\r\nrain 4 30 0 1 255\r\n"
      "sp_fade_out\r\nfade_in\r\nfade FADE_STOP\r\nmosaic 1 MOSAIC_OUT\r\nfo\r\nbg1 room\r\n"
      "high_contrast 0 MODE_HIGH\r\n";
  // Stop after each line to compare the whole way, not only the end.
  std::vector<std::string> live, fast;
  std::vector<std::string> lines;
  for (size_t at = 0, next; (next = scene.find("\r\n", at)) != std::string::npos; at = next + 2)
    lines.push_back(scene.substr(0, next + 2));
  for (bool ff : {false, true}) {
    std::vector<std::string>& out = ff ? fast : live;
    for (const std::string& upTo : lines) {
      SaveData.Reset();
      SaveData.SetFlagI16(2024, 100);
      SaveData.SetFlagI16(2026, 300);
      SaveData.SetFlagI16(2028, 500);
      for (int i = 0; i < SPRITE_COUNT; ++i) Sprites[i]->Release();
      SaveData.ScreenPan = 25;
      Display->SetScroll(25);
      script->FastForward = ff;
      g_frames = 0;
      // One statement a line; the end of the script would rebuild the scene.
      ASSERT_TRUE(Load(upTo));
      Run(static_cast<int>(&upTo - &lines[0]) + 1);
      if (ff) {
        EXPECT_EQ(g_frames, 0) << upTo;
        for (int i = 0; i < SCENE_LAYER_COUNT; ++i) EXPECT_FALSE(Holds(i)) << i << " after " << upTo;
      }
      // The layers, the scroll, a gallery flag and the flags the scene commands keep.
      std::string flags;
      for (int f : {700, 1018, 1019, 1020, 1021, 1022, 1023, 2034, 2035, 2036, 2037, 2038, 2039, 2043})
        flags += char(SaveData.Flags[f]);
      out.push_back(LayerRecord() + std::to_string(Display->Scroll()) + flags);
    }
  }
  ASSERT_EQ(live.size(), fast.size());
  for (size_t i = 0; i < live.size(); ++i) EXPECT_TRUE(live[i] == fast[i]) << "after " << lines[i];
  EXPECT_EQ(Messages(), std::vector<std::string>{});
}

TEST_F(LayersTest, TheRebuiltSceneShowsWhatThePlayerWouldHaveSeen) {
  SaveData.SetFlagI16(2024, 100);
  SaveData.SetFlagI16(2028, 500);
  EffectSpeed = 0;
  const std::string scene = "bg3_fi room chara tx12z05\r\nsp -1 hall FADE_SET\r\nexchg 2 3\r\n";
  RunText(scene);
  std::vector<uint32_t> shown;
  for (int x : {1, 40, 101, 501, 70}) shown.push_back(ScenePixel(x, 1));
  const std::string record = LayerRecord();

  SaveData.Reset();
  SaveData.SetFlagI16(2024, 100);
  SaveData.SetFlagI16(2028, 500);
  for (int i = 0; i < SPRITE_COUNT; ++i) Sprites[i]->Release();
  Sprites[407]->CreateBox(4, 4, 1, true, false);
  script->FastForward = 1;
  script->SetSkipMode(true);
  ASSERT_TRUE(Load(scene));
  Run(3);
  EXPECT_EQ(LayerRecord(), record);
  SaveData.ScreenPan = 9;
  script->RebuildSceneFromState();
  EXPECT_EQ(script->FastForward, 0);
  EXPECT_FALSE(script->IsSkipMode());
  EXPECT_FALSE(Holds(407));
  EXPECT_EQ(Display->Scroll(), 9);
  Display->SetScroll(0);
  std::vector<uint32_t> rebuilt;
  for (int x : {1, 40, 101, 501, 70}) rebuilt.push_back(ScenePixel(x, 1));
  EXPECT_EQ(rebuilt, shown);
  EXPECT_EQ(Sprites[14]->X(), 500);  // the exchanged slot's place
  // Nothing to do once fast-forward has ended.
  Sprites[0]->Release();
  script->RebuildSceneFromState();
  EXPECT_FALSE(Holds(0));
}

// A layered picture in a layer: what the live scene shows of it, and what each
// way of bringing the scene back shows (the rebuild after fast-forward, a
// save's load, the backlog's page restore), over the frames that follow: the
// frame it stands on, or that it loops.
TEST_F(LayersTest, AMultiFramePictureComesBackWithTheFrameAndAnimationItHad) {
  TestPicture a(8, 8, 0xFF101010), b(8, 8, 0xFF202020), c(8, 8, 0xFF303030);
  WriteFile(dir.Path() + "/cg/anim.psd", MakePsd(LayeredPsd({a, b, c}, false)));
  // Frames drawn after the scene settled: "still at N" or "loops".
  auto animation = [&](int object) {
    for (int i = 0; i < 3; ++i) ScenePixel(1, 1);
    std::set<int> seen;
    for (int i = 0; i < 6; ++i) {
      seen.insert(Sprites[object]->VisibleFrame());
      ScenePixel(1, 1);
    }
    return seen.size() == 1 ? "still at " + std::to_string(*seen.begin())
                            : seen.size() == 3 ? std::string("loops") : std::string("stutters");
  };
  auto releaseScene = [] {
    for (int i = 0; i < SCENE_LAYER_COUNT; ++i) Sprites[i]->Release();
  };
  const struct {
    const char* lines;
    int object;
    const char* shown;
  } cases[] = {
      {"sp 2 anim FADE_SET", 12, "still at 2"},
      {"sp 2 anim FADE_IN", 12, "still at 2"},
      {"bg anim FADE_SET", 0, "still at 2"},
      {"ev1 anim", 0, "still at 2"},
      {"bg2 room anim", 16, "still at 2"},
      {"sp2 anim chara", 12, "still at 2"},
      {"sp2 chara chara\r\nsp2_cf anim chara", 12, "still at 2"},
      {"sp4_ anim", 18, "still at 2"},
      {"spx_ anim 3 0 0 NOLOOP", 14, "still at 2"},
      {"back_load anim -1\r\nback_disp -1", 2, "still at 2"},
      {"sp 2 anim FADE_SET\r\nsp_loop 2 1 LOOP", 12, "loops"},
      {"sp 2 anim FADE_IN\r\nsp_loop 2 1 LOOP_NONE", 12, "still at 2"},
      // Stopped, it rests on its first frame, however far it had played.
      {"sp 2 anim FADE_SET\r\nsp_loop 2 1 LOOP_STOP", 12, "still at 0"},
      {"sp 2 anim FADE_IN\r\nsp_loop 2 1 LOOP_STOP", 12, "still at 0"},
      {"sp 2 anim FADE_SET\r\nsp_loop 2 1 LOOP\r\nexchg 2 3", 14, "loops"},
      // The centre moves behind the others through a picture loaded again.
      {"sp 1 anim FADE_SET\r\nsp 2 chara FADE_SET\r\nsp_loop 1 1 LOOP\r\nsp1_mode MODE_BEHIND", 10, "loops"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    const std::string text = std::string(c.lines) + "\r\n";
    const int statements = int(std::count(text.begin(), text.end(), '\n'));
    SaveData.Reset();
    releaseScene();
    WriteScript("story", text);
    ASSERT_TRUE(script->LoadScript("scr\\story.scr", &SaveData, true));
    SetCell(SaveData.ScriptName, sizeof SaveData.ScriptName, "story");
    Run(statements);
    EXPECT_EQ(animation(c.object), c.shown) << "live";
    const std::string record = LayerRecord();

    // The run ahead records the same scene and the rebuild shows it.
    SaveData.Reset();
    releaseScene();
    script->FastForward = 1;
    ASSERT_TRUE(script->LoadScript("scr\\story.scr", &SaveData, true));
    Run(statements);
    EXPECT_EQ(LayerRecord(), record);
    script->RebuildSceneFromState();
    EXPECT_EQ(animation(c.object), c.shown) << "rebuilt";

    // A save of the scene, loaded.
    SetCell(SaveData.ScriptName, sizeof SaveData.ScriptName, "story");
    ASSERT_TRUE(script->WriteSaveSlot(5));
    releaseScene();
    ASSERT_EQ(script->LoadSaveSlot(5, 1), 1);
    EXPECT_EQ(animation(c.object), c.shown) << "loaded";

    // The scene kept in a backlog entry, brought back.
    script->RecordBacklogEntry(0, "", 0);
    script->RecordBacklogEntry(0, "", 1);
    releaseScene();
    script->DrawBacklogPage(1, 1);
    EXPECT_EQ(animation(c.object), c.shown) << "from the backlog";
  }
  EXPECT_EQ(Messages(), std::vector<std::string>{});
}
