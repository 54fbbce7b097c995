// Choices through the interpreter on the fake clock: registration and the
// numbering with "NULL" placeholders, the layout of texts and pictures, the
// highlight under the pointer and the arrows, the taken marks in grey, the
// shuffle, automatic play and the debug auto-select.
#include <cstring>

#include "graphics/picture_support.h"
#include "message_support.h"
#include "script/debug_flags.h"
#include "settings/random.h"
#include "script/save_data.h"
#include "script/slot_menu.h"

namespace {

std::string J(const char* utf8) { return Utf8ToSjis(utf8); }

// Choice window: text x = C0 + C4 = 300 + 212 = 512, window picture at x 162.
// C5 (text y offset) 10, C8 (x step) 0, C11 (picture y offset) -4.
const char* kWindowSel = "window_sel 1 300 0 0 0 212 10 0 0 0 0 sel 0 -4\r\n";

class Choices : public MessageTest {
 protected:
  void SetUp() override {
    MessageTest::SetUp();
    Direct3DMode = 0;
    DebugAutoSelect = 0;
    SelectSelected = 0;
    ChoiceCentred = 0;
    WriteChoicePictures();
  }
  void TearDown() override {
    DebugAutoSelect = 0;
    SelectSelected = saved.selectSelected;
    MessageTest::TearDown();
  }
  // A key press delivered at a time from now.
  void PressAt(int64_t fromNow, uint32_t bit) {
    message_test::g_events.emplace(Clock() + fromNow, [bit] { InputPressedMask |= bit; });
  }
  void PointAt(int64_t fromNow, int x, int y) {
    message_test::g_events.emplace(Clock() + fromNow, [this, x, y] {
      script->MouseX = x;
      script->MouseY = y;
    });
  }
  struct {
    uint8_t selectSelected = SelectSelected;
  } saved;
};

TEST_F(Choices, PlaceholdersKeepTheNumberingAndTheLayoutFollowsTheCount) {
  struct Case {
    std::vector<std::string> texts;  // "NULL" registers nothing
    std::vector<int> labelY;         // of the registered texts, C5 included
    int downs;                       // Down presses before Enter
    int s;                           // the result
  };
  const Case cases[] = {
      {{"A"}, {163 + 10}, 1, 1},
      {{"A", "NULL", "C"}, {149 + 10, 270 + 10}, 2, 3},
      {{"A", "B", "C"}, {119 + 10, 210 + 10, 301 + 10}, 3, 3},
      {{"NULL", "B", "C"}, {149 + 10, 270 + 10}, 1, 2},
  };
  for (const Case& c : cases) {
    std::string text = kWindow0 + std::string(kWindowSel);
    for (const std::string& t : c.texts) text += "def_sel " + t + "\r\n";
    text += "select2 1\r\n";
    std::vector<int> ys;
    message_test::g_events.emplace(Clock() + 50, [&] {
      for (size_t k = 0; k < c.labelY.size(); ++k) ys.push_back(S(170 + static_cast<int>(k)).Y());
    });
    for (int i = 0; i < c.downs; ++i) PressAt(100 + 50 * i, INPUT_DOWN);
    PressAt(100 + 50 * c.downs, INPUT_DECIDE);
    SaveData.Vars['S' - 'A'] = 0;
    ASSERT_EQ(RunText(text), 1);
    EXPECT_EQ(ys, c.labelY) << c.texts.size() << " texts";
    EXPECT_EQ(Var('S'), c.s) << c.texts.size() << " texts";
    EXPECT_EQ(script->ChoiceCount, 0);
    EXPECT_EQ(script->ChoiceOrdinal, 0);
    // Every sprite of the choice is gone.
    for (int i = 130; i <= 179; ++i) EXPECT_EQ(S(i).Bitmap(), nullptr) << i;
    EXPECT_EQ(Messages(), std::vector<std::string>{});
  }
}

TEST_F(Choices, TextsAndWindowPicturesStandWhereTheGeometrySays) {
  ChoiceCentred = 1;
  int labelX[2] = {}, windowX = 0, windowY = 0, leftX = 0, rightX = 0;
  message_test::g_events.emplace(Clock() + 50, [&] {
    labelX[0] = S(170).X();
    labelX[1] = S(171).X();
    windowX = S(141).X();
    windowY = S(141).Y();
    leftX = S(131).X();
    rightX = S(151).X();
  });
  PressAt(100, INPUT_DECIDE);  // nothing is highlighted: taken by nothing
  PressAt(150, INPUT_DOWN);
  PressAt(200, INPUT_DECIDE);
  ASSERT_EQ(RunText(kWindow0 + std::string(kWindowSel) + J("def_sel あいう\r\ndef_sel ABCD\r\nselect2 1\r\n")), 1);
  // Centred: moved left by (bytes / 2) x 14.
  EXPECT_EQ(labelX[0], 512 - 3 * 14);
  EXPECT_EQ(labelX[1], 512 - 2 * 14);
  EXPECT_EQ(windowX, 162);
  EXPECT_EQ(windowY, 149 + 121 - 4);
  EXPECT_EQ(leftX, 162 - 20);
  EXPECT_EQ(rightX, 162 + 700);
  EXPECT_EQ(Var('S'), 1);
}

TEST_F(Choices, ThePointerAndTheArrowsMoveTheHighlight) {
  const std::string text = kWindow0 + std::string(kWindowSel) + "def_sel A\r\ndef_sel B\r\ndef_sel C\r\nselect2 1\r\n";
  std::vector<int> highlightY;
  auto look = [&](int64_t at) {
    message_test::g_events.emplace(Clock() + at, [&] {
      highlightY.push_back(S(160).IsVisible() ? S(160).Y() : -1);
      EXPECT_EQ(S(161).IsVisible(), S(160).IsVisible());
      EXPECT_EQ(S(162).IsVisible(), S(160).IsVisible());
    });
  };
  // Up from nothing goes to the last; Down wraps to the first; the pointer on
  // the second window picture highlights it; a click there takes it.
  script->MouseX = script->MouseY = 0;
  look(50);
  PressAt(100, INPUT_UP);
  look(150);
  PressAt(200, INPUT_DOWN);
  look(250);
  PointAt(300, 400, 210 + 5);
  look(350);
  PressAt(400, INPUT_DECIDE);
  ASSERT_EQ(RunText(text), 1);
  const int y0 = 119 - 4, y1 = 210 - 4, y2 = 301 - 4;
  EXPECT_EQ(highlightY, (std::vector<int>{-1, y2, y0, y1}));
  EXPECT_EQ(Var('S'), 2);
}

TEST_F(Choices, TakenChoicesAreGreyWhenAskedAndTheResultIsMarkedTaken) {
  SelectSelected = 1;
  const std::string text = kWindow0 + std::string(kWindowSel) + "def_sel A\r\ndef_sel B\r\nselect2 1\r\n";
  ASSERT_TRUE(Load(text));
  ReadList.IsRead(script->ScriptPath, SaveData.ReadId + 2, true);  // B was taken before
  int red[2] = {};
  message_test::g_events.emplace(Clock() + 50, [&] { red[0] = MaxRed(170), red[1] = MaxRed(171); });
  PressAt(100, INPUT_DOWN);
  PressAt(150, INPUT_DECIDE);
  ASSERT_EQ(Run(), 1);
  EXPECT_EQ(red[0], 255);
  EXPECT_EQ(red[1], static_cast<int>(ReadTextColour() >> 16 & 0xFF));
  EXPECT_LT(red[1], 255);
  EXPECT_EQ(Var('S'), 1);
  EXPECT_TRUE(ReadList.IsRead(script->ScriptPath, SaveData.ReadId + 1, false));
}

TEST_F(Choices, SelectSwapsTwoTextsAtRandomAndTheResultFollowsTheText) {
  DebugMode = 0;
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    SeedEngineRandom(seed);
    const int d = EngineRandom() % 2, f = EngineRandom() % 2;
    SeedEngineRandom(seed);
    PressAt(50, INPUT_DOWN);  // the first shown
    PressAt(100, INPUT_DECIDE);
    ASSERT_EQ(RunText(kWindow0 + std::string(kWindowSel) + "def_sel A\r\ndef_sel B\r\nselect 1\r\n"), 1);
    EXPECT_EQ(Var('S'), d != f ? 2 : 1) << "seed " << seed;
  }
}

// The posted Down lights the first choice wherever the pointer rests, and the
// posted presses leave no key or button held afterwards.
TEST_F(Choices, AutomaticPlayTakesTheFirstChoiceAfterThreeSecondsUnlessThePlayerMoves) {
  struct Case {
    const char* what;
    int pointerY;  // -1: off the screen; choice 1's window spans y 145..184, choice 2's 266..305
    bool playerMoves;
    int s;
  } cases[] = {
      {"pointer away", -1, false, 1},
      {"pointer resting on choice 1", 160, false, 1},
      {"pointer resting on choice 2", 280, false, 1},
      {"the player moves the highlight", -1, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaveData.Flags[FLAG_METER_FIRST] = 1;
    script->MouseX = c.pointerY < 0 ? -1 : 400;
    script->MouseY = c.pointerY;
    const int64_t start = Clock();
    int64_t end = 0;
    message_test::g_events.emplace(Clock() + 10, [] { AutoMode = 1; });
    if (c.playerMoves) {
      PressAt(1000, INPUT_DOWN);
      PressAt(5000, INPUT_DECIDE);
    }
    ASSERT_TRUE(Load(kWindow0 + std::string(kWindowSel) + "def_sel A\r\ndef_sel B\r\nselect2 1\r\nA=1\r\n"));
    AutoMode = 1;
    ASSERT_EQ(Run(), 1);
    end = Clock();
    AutoMode = 0;
    EXPECT_EQ(Var('S'), c.s);
    EXPECT_EQ(InputHeldMask, 0u);
    if (c.playerMoves) {
      EXPECT_GE(end - start, 5000);
    } else {
      EXPECT_GT(end - start, 3000);
      EXPECT_LT(end - start, 3500);
    }
  }
}

// After an automatic choice the next click wait, with the pointer over the
// message window, still answers the wheel: the backlog opens.
TEST_F(Choices, AfterAnAutomaticChoiceTheWheelOpensTheBacklog) {
  WindowDrag = 1;
  WritePicture("cg/win.psd", 1000, 170, 0xC0102030);
  TestPicture normal(400, 20), lit(400, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 20; x < 36; ++x) normal.At(x, y) = 0xFF808080, lit.At(x, y) = 0xFFFFFFFF;
  std::ofstream(dir.Path() + "/cg/_iLog.psd", std::ios::binary) << MakePsd(LayeredPsd({normal, lit}, false));
  SaveData.Flags[FLAG_METER_FIRST] = 1;
  ASSERT_TRUE(Load("window 0 12 420 0 170 40 20 30 3 win 0 0\r\n" + std::string(kWindowSel) +
                   "def_sel A\r\ndef_sel B\r\nselect2 1\r\n" + J("「あ」\r\nret\r\n")));
  AutoMode = 1;
  // Once the choice is taken: automatic play off, the pointer on the window, a wheel notch.
  bool opened = false;
  At(3300, [this] {
    AutoMode = 0;
    script->MouseX = 500;
    script->MouseY = 500;
    InputPressedMask |= INPUT_PAGE_UP;
  });
  At(3500, [&] {
    opened = BacklogOpen != 0;
    InputPressedMask |= INPUT_END;
  });
  // A button let go at last ends whatever drag there was; a click then goes on.
  At(6000, [] {
    InputHeldMask = 0;
    InputPressedMask |= INPUT_DECIDE;
  });
  for (int i = 0; i < 10; ++i) ClickAt(6500 + 500 * i);
  Run();
  AutoMode = 0;
  WindowDrag = 0;
  EXPECT_EQ(Var('S'), 1);
  EXPECT_TRUE(opened);
  message_test::g_events.clear();
}

// The small pictures of def_sel2 stand after the window picture, or where it
// would stand when the choice window has no picture.
TEST_F(Choices, RouteMarksStandBesideTheWindowPictureOrWithoutIt) {
  RenderModeScope display(false);
  WritePicture("cg/mk1.psd", 20, 20, 0xFFFF0000);
  WritePicture("cg/mk2.psd", 20, 20, 0xFF00FF00);
  struct Case {
    const char* picture;
    int markX;  // x2 162 + the window picture's width (a sprite without one counts 1)
    std::vector<std::string> errors;
  } cases[] = {
      {"sel", 162 + 700, {}},
      // Reported once for each choice.
      {"nowin", 162 + 1, {"ファイルが存在しない cg\\nowin.psd", "ファイルが存在しない cg\\nowin.psd"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    g_scriptErrors.clear();
    int pos[4] = {};
    std::vector<uint32_t> frame;
    At(100, [&] {
      pos[0] = S(230).X(), pos[1] = S(230).Y(), pos[2] = S(231).X(), pos[3] = S(231).Y();
      frame = Frame();
    });
    PressAt(150, INPUT_DOWN);
    PressAt(200, INPUT_DECIDE);
    ASSERT_EQ(RunText(std::string(kWindow0) + "window_sel 1 300 0 0 0 212 10 0 0 0 0 " + std::string(c.picture) +
                      " 0 -4\r\ndef_sel2 A cg\\mk1.psd cg\\mk2.psd NULL\r\ndef_sel B\r\nselect2 1\r\n"),
              1);
    const int y2 = 149 - 4;
    EXPECT_EQ(pos[0], c.markX);
    EXPECT_EQ(pos[1], y2);
    EXPECT_EQ(pos[2], c.markX + 20);
    EXPECT_EQ(pos[3], y2);
    ASSERT_EQ(frame.size(), size_t{SCREEN_WIDTH} * SCREEN_HEIGHT);
    // The frame shows both marks (within the blend's rounding).
    EXPECT_EQ(frame[(y2 + 10) * SCREEN_WIDTH + c.markX + 10] & 0xF0F0F0, 0xF00000u);
    EXPECT_EQ(frame[(y2 + 10) * SCREEN_WIDTH + c.markX + 30] & 0xF0F0F0, 0x00F000u);
    EXPECT_EQ(Messages(), c.errors);
    EXPECT_EQ(Var('S'), 1);
    for (int i = 230; i < 240; ++i) EXPECT_FALSE(S(i).IsReady()) << i;
  }
}

TEST_F(Choices, DebugAutoSelectTakesTheFirstAndNeverTakesFromNothing) {
  DebugAutoSelect = 1;
  SaveData.Vars['S' - 'A'] = 7;
  ASSERT_EQ(RunText(kWindow0 + std::string(kWindowSel) + "select2 1\r\n"), 1);
  EXPECT_EQ(Var('S'), 7);
  ASSERT_EQ(RunText(kWindow0 + std::string(kWindowSel) + "def_sel A\r\ndef_sel B\r\nselect2 1\r\n"), 1);
  EXPECT_EQ(Var('S'), 1);
}

TEST_F(Choices, RegistrationLimitsAndLongTexts) {
  std::string text = kWindow0 + std::string(kWindowSel);
  for (int i = 0; i < 11; ++i) text += "def_sel T" + std::to_string(i) + "\r\n";
  // A text longer than its block and a long def_sel2 name are cut, whole characters kept.
  std::string longText;
  for (int i = 0; i < 300; ++i) longText += J("あ");
  ASSERT_TRUE(Load(text + "A=1\r\n"));
  Run();
  EXPECT_EQ(Var('A'), 1);
  EXPECT_EQ(script->ChoiceCount, 10);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"選択肢はこれ以上登録できない "}));

  ASSERT_TRUE(Load(kWindow0 + std::string("def_sel2 ") + longText + " " + std::string(100, 'n') + " m2 NULL\r\nA=2\r\n"));
  Run();
  EXPECT_EQ(Var('A'), 2);
  ASSERT_EQ(script->ChoiceCount, 1);
  EXPECT_EQ(std::strlen(script->ChoiceTexts[0]), 510u);
  EXPECT_EQ(std::strlen(ChoicePictureNames[0][0]), 63u);
  EXPECT_STREQ(ChoicePictureNames[0][1], "m2");
  EXPECT_STREQ(ChoicePictureNames[0][2], "");
}

TEST_F(Choices, PictureChoicesLightTheOneUnderThePointer) {
  WritePicture("cg/p1.psd", 100, 100, 0xFFFFFFFF);
  WritePicture("cg/p2.psd", 100, 100, 0xFFFFFFFF);
  int pos[4] = {};
  PointAt(50, 650, 250);
  message_test::g_events.emplace(Clock() + 100, [&] {
    pos[0] = S(140).X(), pos[1] = S(140).Y(), pos[2] = S(141).X(), pos[3] = S(141).Y();
  });
  PressAt(150, INPUT_DECIDE);
  ASSERT_EQ(RunText(kWindow0 + std::string(kWindowSel) + "def_sel2 a p1 100 200 NULL\r\n"
                    "def_sel2 b p2 600 200 NULL\r\nselect3 1\r\n"),
            1);
  EXPECT_EQ(pos[0], 100);
  EXPECT_EQ(pos[1], 200);
  EXPECT_EQ(pos[2], 600);
  EXPECT_EQ(pos[3], 200);
  EXPECT_EQ(Var('S'), 2);
}

TEST_F(Choices, TheNextChoiceItemsAreOffDuringTheChoice) {
  SlotMenu().MnNext.Enabled = SlotMenu().CmNext.Enabled = true;
  bool during = true;
  message_test::g_events.emplace(Clock() + 50, [&] { during = SlotMenu().MnNext.Enabled || SlotMenu().CmNext.Enabled; });
  PressAt(100, INPUT_DOWN);
  PressAt(150, INPUT_DECIDE);
  ASSERT_EQ(RunText(kWindow0 + std::string(kWindowSel) + "def_sel A\r\nselect2 1\r\n"), 1);
  EXPECT_FALSE(during);
  // After the choice no wait runs: the slot items are off until the next one.
  EXPECT_FALSE(SlotMenu().MnNext.Enabled);
  EXPECT_FALSE(SlotMenu().CmNext.Enabled);
}

}  // namespace
