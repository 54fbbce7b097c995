// The title menu run through the interpreter with a fake clock and scheduled
// input; the affection meter, the score ranking and the extras pictures.
#include <cstring>

#include "message_support.h"
#include "script/debug_flags.h"
#include "script/window_sprites.h"
#include "script/save_data.h"
#include "script/title_menu.h"
#include "settings/host.h"

namespace {

// Runs the menu against pictures written to a temporary folder. A test books its input and its
// observations with At, then calls RunText; the callbacks fire while the script sits in the menu.
// RunText returns only once the menu has closed, so a test that opens the menu ends by choosing
// the start button.
class TitleMenu : public MessageTest {
 protected:
  void SetUp() override {
    MessageTest::SetUp();
    WritePicture("cg/_MnBack.psd", 64, 64, 0xFF203040);
    // Each button's picture is a 200x200 canvas at the button place with its
    // own band opaque: button i in rows 40i..40i+29; frames 0, 1, 2.
    const char* names[] = {"_MnStart", "_MnLoad", "_MnOmake", "_MnOption", "_MnEnd"};
    for (int i = 0; i < 5; ++i) {
      std::vector<TestPicture> frames;
      for (uint32_t colour : {0xFF808080u, 0xFFFFFFFFu, 0xFF404040u}) {
        TestPicture p(200, 200, 0);
        for (int y = 40 * i; y < 40 * i + 30; ++y)
          for (int x = 0; x < 200; ++x) p.At(x, y) = colour;
        frames.push_back(p);
      }
      // The stream is a temporary, so the file is flushed and closed at the end of this statement,
      // before the menu can load it.
      std::ofstream(dir.Path() + "/cg/" + names[i] + ".psd", std::ios::binary) << MakePsd(LayeredPsd(frames, false));
    }
  }
  // The button whose sprite shows frame 1 (-1: none).
  int Lit() {
    // Sprites 150 to 154 hold the buttons in the order of the names in SetUp. Readiness is tested
    // before the frame, so a released button counts as unlit.
    for (int i = 0; i < 5; ++i)
      if (Sprites[150 + i]->IsReady() && Sprites[150 + i]->Frame() == 1) return i;
    return -1;
  }
  // The delay counts from the clock at the time of this call, not from the start of the script.
  // Locals captured by reference must outlive the RunText call that fires the callback.
  void At(int64_t fromNow, std::function<void()> f) { message_test::g_events.emplace(Clock() + fromNow, f); }
  static void Press(uint32_t bit) { InputPressedMask |= bit; }
  // Aims 50 columns and 10 rows into the opaque band of button i. For button 2 that is x 677, y
  // 358, inside its band of rows 348 to 377.
  void PointAtButton(int i) {
    script->MouseX = 627 + 50;
    script->MouseY = 268 + 40 * i + 10;
  }
};

// -1 stands for no highlight. Load (1) and extras (2) are passed over in both directions, so DOWN
// from 0 gives 3. RIGHT acts as DOWN and LEFT as UP.
TEST(TitleKeys, KeysCycleAmongStartConfigAndExit) {
  struct Case {
    int from;
    uint32_t key;
    int to;
  } cases[] = {
      {-1, INPUT_DOWN, 0}, {0, INPUT_DOWN, 3}, {3, INPUT_DOWN, 4}, {4, INPUT_DOWN, 0},
      {-1, INPUT_UP, 4},   {4, INPUT_UP, 3},   {3, INPUT_UP, 0},   {0, INPUT_UP, 4},
      {-1, INPUT_RIGHT, 0}, {0, INPUT_RIGHT, 3}, {-1, INPUT_LEFT, 4}, {3, INPUT_LEFT, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(NextTitleButton(c.from, c.key), c.to) << c.from << " " << c.key;
}

TEST_F(TitleMenu, KeysMoveTheHighlightAndStartBeginsANewGame) {
  // The values run from 1 to 251 and are never 0, so a flag the new game clears cannot be confused
  // with one it leaves alone.
  for (int i = 0; i < 2048; ++i) SaveData.Flags[i] = static_cast<uint8_t>(i % 251 + 1);
  for (int i = 0; i < 26; ++i) SaveData.Vars[i] = 1000 + i;
  SaveData.Vars['S' - 'A'] = 0;  // no fade-in
  SaveData.Flags[FLAG_EXTRAS] = 0;
  SaveData.BacklogCount = 5;
  SaveData.SlotScaleX[2] = 1.0f;
  std::ofstream(dir.Path() + "/Save700.dat") << "x";
  std::ofstream(dir.Path() + "/Save001.dat") << "x";
  // Taken after all the preparation, so it can show later which parts of the record the new game
  // kept.
  const tagSAVE_DATA before = SaveData;

  std::vector<int> lit;
  bool loadShown = true, extrasShown = true, backShown = false, open = false;
  At(50, [&] {
    backShown = S(130).IsVisible();
    loadShown = S(151).IsVisible();
    extrasShown = S(152).IsVisible();
    open = script->IsTitleMenuOpen();
  });
  // Each key is pressed after the highlight the last one gave is noted.
  const uint32_t keys[] = {INPUT_DOWN, INPUT_DOWN, INPUT_DOWN, INPUT_UP, INPUT_UP, INPUT_DECIDE};
  // The key is copied into the callback because k has moved on by the time it runs. The last UP
  // goes from 3 to 0, so DECIDE falls on the start button and the run can end.
  for (int k = 0; k < 6; ++k)
    At(100 * (k + 1), [&, key = keys[k]] {
      lit.push_back(Lit());
      Press(key);
    });
  const int32_t firstSize = MessageTextSize(0);
  // A height that differs from the first text size, so that the reset to that size can be seen.
  MessageFont(1)->height = 99;
  ASSERT_EQ(RunText("menu\r\nA=7\r\n"), 1);

  EXPECT_TRUE(open);
  EXPECT_TRUE(backShown);
  EXPECT_FALSE(loadShown);
  EXPECT_FALSE(extrasShown);
  EXPECT_EQ(lit, (std::vector<int>{-1, 0, 3, 4, 3, 0}));
  EXPECT_FALSE(script->IsTitleMenuOpen());
  // The script goes on after the word, in a new game.
  EXPECT_EQ(Var('A'), 7);
  // A is skipped because the script writes 7 to it after the reset. B, for one, must go from 1001
  // to 0, while T must hold 1.
  for (int i = 0; i < 26; ++i)
    if (i != 'A' - 'A') {
      EXPECT_EQ(SaveData.Vars[i], i == 'T' - 'A' ? 1 : 0) << char('A' + i);
    }
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(SaveData.Flags[i], 0) << i;
  // The first text size, and the menu's background effect off.
  for (int i = 1024; i < 2048; ++i)
    ASSERT_EQ(SaveData.Flags[i], i == FLAG_TEXT_SIZE || i == FLAG_BG_EFFECT ? 0 : before.Flags[i]) << i;
  EXPECT_EQ(std::memcmp(&SaveData, &before, 8), 0);  // checksum and version stay
  EXPECT_STREQ(SaveData.ScriptName, "_Open");
  // The unary plus hands the macro a value instead of a reference to the member, which could not
  // bind if the field is packed.
  EXPECT_EQ(+SaveData.BacklogCount, 0);
  EXPECT_EQ(+SaveData.SlotScaleX[2], 0.0f);
  EXPECT_EQ(MessageFont(1)->height, firstSize);
  // Both files were created beforehand: a new game deletes Save700.dat and must leave Save001.dat
  // alone.
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/Save700.dat"));
  EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/Save001.dat"));
  // The menu is taken down behind the black fade.
  EXPECT_FALSE(S(130).IsReady());
  EXPECT_FALSE(S(150).IsReady());
  EXPECT_FALSE(S(407).IsReady());
  EXPECT_TRUE(g_scriptErrors.empty());
}

TEST_F(TitleMenu, TheUnlockedExtrasButtonShowsButCannotBeChosen) {
  SaveData.Flags[FLAG_EXTRAS] = 1;
  // Lit never returns -2, so a callback that did not run cannot pass for "no button lit".
  int litOnExtras = -2;
  bool extrasShown = false, stillOpen = false;
  int extrasFrame = -1;
  At(100, [&] { PointAtButton(2); });
  At(200, [&] {
    litOnExtras = Lit();
    extrasShown = S(152).IsVisible();
    extrasFrame = S(152).Frame();
    Press(INPUT_DECIDE);
  });
  // DECIDE over the extras button must have left the menu open. The pointer then moves to start,
  // the way out of the menu.
  At(300, [&] {
    stillOpen = script->IsTitleMenuOpen();
    PointAtButton(0);
  });
  At(400, [&] { Press(INPUT_DECIDE); });
  ASSERT_EQ(RunText("menu\r\n"), 1);
  EXPECT_TRUE(extrasShown);
  EXPECT_EQ(extrasFrame, 0);
  EXPECT_EQ(litOnExtras, -1);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(SaveData.Flags[FLAG_EXTRAS], 1);  // kept by the new game
}

TEST_F(TitleMenu, ExitAsksTheWindowToCloseAndTheMenuGoesOn) {
  // Static, so the lambda given to Host.Close can count without a capture. It is zeroed by hand
  // because a static keeps its value if the test is repeated.
  static int closeAsked;
  closeAsked = 0;
  const THost saved = Host;
  Host.Close = [] { ++closeAsked; };  // the quit question answered No
  bool stillOpen = false;
  // With nothing lit, UP goes straight to the exit button. The keys come 100 apart so that the
  // highlight has moved before DECIDE is read.
  At(100, [&] { Press(INPUT_UP); });
  At(200, [&] { Press(INPUT_DECIDE); });
  At(300, [&] { stillOpen = script->IsTitleMenuOpen(), PointAtButton(0); });
  At(400, [&] { Press(INPUT_DECIDE); });
  ASSERT_EQ(RunText("menu\r\n"), 1);
  Host = saved;
  EXPECT_EQ(closeAsked, 1);
  EXPECT_TRUE(stillOpen);
}

TEST_F(TitleMenu, TheConfigButtonOpensTheConfigScreenAndCancelComesBack) {
  bool configOpen = false, titleBack = false;
  At(100, [&] { PointAtButton(3); });
  At(200, [&] { Press(INPUT_DECIDE); });
  At(300, [&] {
    configOpen = script->IsConfigScreenOpen();
    Press(INPUT_CANCEL);  // the right button
  });
  // Cancel must lead back to the title with its background and start button visible, not out of
  // the menu. Only the later press on start ends the run.
  At(400, [&] {
    titleBack = !script->IsConfigScreenOpen() && S(130).IsVisible() && S(150).IsVisible();
    PointAtButton(0);
  });
  At(500, [&] { Press(INPUT_DECIDE); });
  ASSERT_EQ(RunText("menu\r\n"), 1);
  EXPECT_TRUE(configOpen);
  EXPECT_TRUE(titleBack);
}

TEST_F(TitleMenu, TheBlackFadeStepsByTheEffectSpeedAndCtrlEndsIt) {
  const int32_t speed = EffectSpeed;
  EffectSpeed = 0;  // step 128
  ASSERT_TRUE(Load("A=1\r\n"));
  std::vector<int> seen;
  // Notes the cover's alpha whenever the hook is called, with -1 for no cover, and drops repeats
  // so that the list holds only the changes.
  message_test::g_onNow = [&] {
    const int a = S(407).IsReady() ? S(407).Alpha() : -1;
    if (seen.empty() || seen.back() != a) seen.push_back(a);
  };
  // With a step of 128 the fade to black goes 0, 128, then 256 held at 255; the way back goes 255,
  // 127, then -1 held at 0. Ctrl leaves out the middle value.
  struct Case {
    bool in, ctrl;
    std::vector<int> alphas;
  } cases[] = {
      {false, false, {0, 128, 255}},
      {true, false, {255, 127, 0}},
      {false, true, {0, 255}},
  };
  for (const Case& c : cases) {
    seen.clear();
    if (c.ctrl) HoldCtrl();
    EXPECT_TRUE(script->FadeAllBlack(c.in));
    SetCtrlKeyHook(nullptr);
    // The hook may run before the cover exists. Only that leading -1 is dropped; a gap later in
    // the fade would still fail the comparison.
    if (!seen.empty() && seen.front() == -1) seen.erase(seen.begin());
    EXPECT_EQ(seen, c.alphas) << c.in << c.ctrl;
    EXPECT_FALSE(S(407).IsReady());  // the cover is gone afterwards
  }
  // The hook refers to the local list, so it must be removed before the test returns.
  message_test::g_onNow = nullptr;
  EffectSpeed = speed;
}

TEST_F(TitleMenu, ParamCalcRanksTheFiveScores) {
  // The results fit score * 1000 / full mark, with full marks 30, 28, 30, 32 and 16. Scores of 15,
  // 14 and 16 give 500, 500 and 533, so the third wins and the tie goes to id 1. Nothing is capped
  // at 1000: five scores of 255 rank 5 first with 15937, then 2 with 9107.
  struct Case {
    uint8_t scores[5];
    int first, second;
  } cases[] = {
      {{0, 0, 0, 0, 0}, 1, 2},
      {{30, 0, 0, 0, 16}, 1, 5},     // equal scores: the lower id first
      {{0, 0, 0, 0, 1}, 5, 1},       // 1000 / 16 beats nothing
      {{15, 14, 16, 0, 0}, 3, 1},    // 533 > 500 = 500
      {{10, 28, 9, 32, 15}, 2, 4},   // 1000 = 1000 > 937
      {{255, 255, 255, 255, 255}, 5, 2},
  };
  for (const Case& c : cases) {
    std::memcpy(SaveData.Flags + FLAG_PARAM_FIRST, c.scores, 5);
    // 99 is no valid id, so a result left over from the case before cannot pass.
    SaveData.Flags[0] = SaveData.Flags[1] = 99;
    ASSERT_EQ(RunText("param_calc\r\n"), 1);
    EXPECT_EQ(SaveData.Flags[0], c.first) << int(c.scores[0]) << " " << int(c.scores[4]);
    EXPECT_EQ(SaveData.Flags[1], c.second) << int(c.scores[0]) << " " << int(c.scores[4]);
  }
  EXPECT_TRUE(g_scriptErrors.empty());
}

TEST_F(TitleMenu, ExtraLoadsClearsAndRefusesWhatDoesNotFit) {
  WritePicture("cg/pic.psd", 8, 8, 0xFFFF0000);
  // Layer n lives in sprite 130 + n, so 5 is sprite 135 and 199, the last one allowed, is sprite
  // 329.
  ASSERT_EQ(RunText("extra 5 pic\r\nextra 199 pic\r\n"), 1);
  EXPECT_STREQ(S(135).FileName(), "cg\\pic.psd");
  EXPECT_TRUE(S(329).IsReady());
  ASSERT_EQ(RunText("extra -1 pic\r\n"), 1);
  EXPECT_FALSE(S(135).IsReady());
  EXPECT_FALSE(S(329).IsReady());
  EXPECT_TRUE(g_scriptErrors.empty());

  // Past the extras layers: a script error and nothing else.
  ASSERT_EQ(RunText("extra 200 pic\r\nextra 300 x\r\nA=1\r\n"), 1);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"パラメータが不正 200", "パラメータが不正 300"}));
  EXPECT_EQ(Var('A'), 1);
  EXPECT_FALSE(S(330).IsReady());

  // A name too long for the picture path is not cut to another file's name.
  g_scriptErrors.clear();
  const std::string longName(60, 'n');
  // With "cg\" and ".psd" this decoy's path is 63 bytes, the most a 64-byte buffer holds. A path
  // cut to that length would find it and load the wrong picture.
  WritePicture("cg/" + longName.substr(0, 56) + ".psd", 8, 8, 0xFFFF0000);
  ASSERT_EQ(RunText("extra 1 " + longName + "\r\nB=1\r\n"), 1);
  EXPECT_FALSE(S(131).IsReady());
  EXPECT_EQ(Messages(), (std::vector<std::string>{"ファイルが存在しない cg\\" + longName + ".psd"}));
  EXPECT_EQ(Var('B'), 1);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(TitleMenu, TheAffectionMeterShowsOnlyInItsModes) {
  WritePicture("cg/_KoClose.psd", 20, 20, 0xFFFFFFFF);
  for (const char* name : {"_KoTag1", "_KoTag2", "_KoTag3", "_KoTag4"})
    WritePicture(std::string("cg/") + name + ".psd", 8, 8, 0xFF00FF00, 4);
  WritePicture("cg/_KoPara.psd", 8, 8, 0xFF0000FF, 10);
  WritePicture("cg/_KoPara2.psd", 8, 8, 0xFF0000FF, 10);
  // Mode 0: nothing, and the parameter is still stepped over.
  ASSERT_EQ(RunText("koukando_disp 3\r\nA=1\r\n"), 1);
  EXPECT_EQ(Var('A'), 1);
  EXPECT_FALSE(S(64).IsReady());
  EXPECT_FALSE(S(62).IsReady());

  SaveData.Flags[FLAG_METER_MODE] = 1;
  for (int c = 0; c < 4; ++c) SaveData.Flags[FLAG_METER_FIRST + c] = static_cast<uint8_t>(c * 3);
  SaveData.Flags[FLAG_METER_FIRST + 4] = 2;
  KoukandoAlpha = 128;
  // In mode 1 the parameter decides the opacity: 0 takes KoukandoAlpha, here 128, and 2 shows the
  // meter at 255.
  ASSERT_EQ(RunText("koukando_disp 0\r\n"), 1);
  EXPECT_STREQ(S(64).FileName(), "cg\\_KoClose.psd");
  EXPECT_EQ(S(64).Alpha(), 128);
  EXPECT_EQ(S(62).Width(), 800);
  EXPECT_EQ(S(62).Height(), 40);
  EXPECT_EQ(S(62).Alpha(), 128);
  EXPECT_FALSE(S(63).IsReady());  // the scratch sprite is let go
  ASSERT_EQ(RunText("koukando_disp 2\r\n"), 1);
  EXPECT_EQ(S(64).Alpha(), 255);
  EXPECT_EQ(S(62).Alpha(), 255);

  SaveData.Flags[FLAG_METER_MODE] = 2;
  // The meter is still loaded from mode 1, so this proves that mode 2 with parameter 1 releases
  // it, not merely that nothing gets loaded.
  ASSERT_EQ(RunText("koukando_disp 1\r\n"), 1);
  EXPECT_FALSE(S(64).IsReady());
  EXPECT_FALSE(S(62).IsReady());
  EXPECT_TRUE(g_scriptErrors.empty());
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
