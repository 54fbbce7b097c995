// The message window and its text, run through the interpreter: window
// definitions, the text statement and its page, the character-by-character
// layout and its wait, read text, name plate, face, sizes, novel dimming, dates.
#include <cstring>

#include "message_support.h"
#include "script/save_data.h"
#include "script/window_sprites.h"

namespace {

std::string J(const char* utf8) { return Utf8ToSjis(utf8); }
std::string W0() { return kWindow0; }

struct Drawn {
  std::string ch;
  int x, y;
  int64_t at;
};

class MessageText : public MessageTest {
 protected:
  // Records each character the layout draws, with the clock at that moment.
  void RecordDrawing() {
    SetTextDrawHook([this](const DrawnChar& c) {
      char ch[3] = {static_cast<char>(c.code >> 8), static_cast<char>(c.code & 0xFF), 0};
      drawn.push_back({SjisToUtf8(c.code > 0xFF ? ch : ch + 1), c.x, c.y, Clock()});
    });
  }
  std::vector<Drawn> drawn;
};

TEST_F(MessageText, TextBeforeAnyWindowEndsTheProgramAndAfterItIsShown) {
  EXPECT_EQ(RunText(J("こんにちは") + "\r\nA=1\r\n"), 0);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"window が定義されていません "}));
  EXPECT_EQ(Var('A'), 0);

  g_scriptErrors.clear();
  EXPECT_EQ(RunText(W0() + J("こんにちは") + "\r\nA=1\r\n"), 1);
  EXPECT_TRUE(g_scriptErrors.empty());
  EXPECT_EQ(Var('A'), 1);
  EXPECT_EQ(SjisToUtf8(script->PageText), "こんにちは\n");
  // The page lies in a 1024-wide surface at (0, G1), drawn in white.
  ASSERT_NE(S(34).Bitmap(), nullptr);
  EXPECT_EQ(S(34).Width(), 1024);
  EXPECT_EQ(S(34).Height(), 170);
  EXPECT_EQ(S(34).Y(), 420);
  EXPECT_EQ(MaxRed(34), 255);
}

TEST_F(MessageText, CharactersAppearOneByOneAtTheSpeedSetting) {
  RecordDrawing();
  // The steady gap between two characters, for a speed setting.
  auto gaps = [&](int speed) {
    MessageSpeed = speed;
    drawn.clear();
    EXPECT_EQ(RunText(W0() + J("あいうえお") + "\r\n"), 1);
    std::vector<int64_t> out;
    for (size_t i = 1; i < drawn.size(); ++i) out.push_back(drawn[i].at - drawn[i - 1].at);
    return out;
  };
  std::vector<int64_t> none = gaps(0), slow = gaps(80), slower = gaps(160);
  ASSERT_EQ(none.size(), 4u);
  for (int64_t g : none) EXPECT_EQ(g, 0);
  ASSERT_EQ(slow.size(), 4u);
  for (int64_t g : slow) EXPECT_GT(g, 0);
  // 80 / 8 = 10 frames after each character, 160 / 8 = 20.
  EXPECT_EQ(slower.back(), 2 * slow.back());
  EXPECT_EQ(drawn[1].x - drawn[0].x, 28);
}

TEST_F(MessageText, AClickShowsTheRestAtOnceAndIsUsedUp) {
  MessageSpeed = 80;
  SetTextDrawHook([this](const DrawnChar& c) {
    drawn.push_back({std::to_string(c.code), c.x, c.y, Clock()});
    if (drawn.size() == 2) {
      InputPressedMask |= INPUT_DECIDE;
      AutoMode = 1;
    }
  });
  const int64_t start = Clock();
  ClickAt(5000);
  EXPECT_EQ(RunText(W0() + J("あいうえお") + "\r\nret\r\nA=1\r\n"), 1);
  ASSERT_EQ(drawn.size(), 5u);
  EXPECT_GT(drawn[1].at, drawn[0].at);
  for (size_t i = 2; i < drawn.size(); ++i) EXPECT_EQ(drawn[i].at, drawn[1].at);
  EXPECT_EQ(AutoMode, 0);
  // The click was taken by the text: the click wait went on until the next one.
  EXPECT_GE(Clock(), start + 5000);
  EXPECT_EQ(Var('A'), 1);
}

TEST_F(MessageText, CtrlOrSkipShowsTheTextWithoutWaiting) {
  RecordDrawing();
  MessageSpeed = 240;
  HoldCtrl();
  EXPECT_EQ(RunText(W0() + J("あいう") + "\r\n"), 1);
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[2].at, drawn[0].at);
}

TEST_F(MessageText, ReadTextIsDrawnInTheReadColourOnTheNextRun) {
  const std::string text = W0() + J("あいう") + "\r\nret\r\n";
  ClickAt(100);
  ASSERT_EQ(RunText(text), 1);
  EXPECT_EQ(S(35).Colour(), 0xFFFFFFu);
  EXPECT_EQ(MaxRed(34), 255);

  struct Case {
    int32_t lumi;
    uint8_t readed, marksOff;
    uint32_t colour;
  } cases[] = {
      {128, 1, 0, 0x808080},  // the read grey
      {255, 1, 0, 0xFEFEFE},  // never white itself
      {128, 1, 1, 0xFFFFFF},  // read marks off
      {128, 0, 0, 0xFFFFFF},  // read text not dimmed
  };
  for (const Case& c : cases) {
    MessageReadedLumi = c.lumi;
    MessageReaded = c.readed;
    SaveData.Flags[FLAG_READ_MARKS_OFF] = c.marksOff;
    ClickAt(100);
    ASSERT_EQ(RunText(text), 1);
    EXPECT_EQ(S(35).Colour(), c.colour) << c.lumi << " " << int(c.readed) << " " << int(c.marksOff);
    if (c.colour == 0x808080) {
      EXPECT_GT(MaxRed(34), 0);
      EXPECT_LE(MaxRed(34), 128);
    }
  }
}

TEST_F(MessageText, UnreadTextEndsAutoAndSkipWhenTheSettingsSaySo) {
  SkipUnread = 1;
  Skip2Unread = 0;
  AutoMode = SkipMode = 1;
  EXPECT_EQ(RunText(W0() + J("あ") + "\r\n"), 1);
  EXPECT_EQ(AutoMode, 0);
  EXPECT_EQ(SkipMode, 1);
  SkipUnread = 0;
  Skip2Unread = 1;
  AutoMode = 1;
  EXPECT_EQ(RunText(W0() + J("あ") + "\r\n"), 1);
  EXPECT_EQ(AutoMode, 1);
  EXPECT_EQ(SkipMode, 0);
}

TEST_F(MessageText, LinesThatBeginWithTextJoinTheStatement) {
  RecordDrawing();
  EXPECT_EQ(RunText(W0() + J("あ") + "\r\n" + J("い") + "\r\n  " + J("う") + "\r\n@label\r\nA=1\r\n"), 1);
  EXPECT_TRUE(g_scriptErrors.empty());
  EXPECT_EQ(SjisToUtf8(script->PageText), "あ\nい\nう\n");
  EXPECT_EQ(Var('A'), 1);
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[0].y, 20);
  EXPECT_EQ(drawn[1].y, 56);
  EXPECT_EQ(drawn[2].y, 92);
  // msg takes its text as a parameter; a label line is never text.
  EXPECT_EQ(RunText(W0() + "msg " + J("え") + "\r\n@x\r\n"), 1);
  EXPECT_EQ(SjisToUtf8(script->PageText), "え\n");
}

TEST_F(MessageText, TheStatementAndPageBuffersCutWholeCharacters) {
  // A joined text longer than the statement buffer, and pages longer than the page.
  std::string line;
  for (int i = 0; i < 400; ++i) line += J("あ");
  std::string text = W0();
  for (int i = 0; i < 4; ++i) text += line + "\r\n";
  EXPECT_EQ(RunText(text + "A=1\r\n"), 1);
  EXPECT_EQ(Var('A'), 1);
  const size_t page = std::strlen(script->PageText);
  EXPECT_LT(page, static_cast<size_t>(PAGE_TEXT_SIZE));
  EXPECT_EQ(page % 2, 1u);  // whole characters and the line feeds
  // A lone lead byte at the end of a text ends it.
  EXPECT_EQ(RunText(W0() + "msg \"" + J("あ") + "\x82\"\r\nB=1\r\n"), 1);
  EXPECT_EQ(SjisToUtf8(script->PageText), "あ\n");
  EXPECT_EQ(Var('B'), 1);
}

TEST_F(MessageText, KeyLeavesThePageOpenAndTheIndentGoesOn) {
  RecordDrawing();
  ClickAt(100);
  EXPECT_EQ(RunText(W0() + J("「あい") + "\r\nkey\r\n" + J("うえ」") + "\r\n"), 1);
  ASSERT_EQ(drawn.size(), 6u);
  EXPECT_EQ(SjisToUtf8(script->PageText), "「あい\nうえ」\n");
  // The second text begins on the next line, one column right of the bracket.
  EXPECT_EQ(drawn[3].ch, "う");
  EXPECT_EQ(drawn[3].x, 12 + 40 + 28);
  EXPECT_EQ(drawn[3].y, 20 + 36);
}

// A line split into two text statements, by a half-width blank (which ends
// the first) or by `key`, is laid out as the line written whole: near the
// right edge too, where half-width characters run past the last of the 32
// columns and the next full-width character wraps to the line start, and under
// a hanging indent that does not open at column 0.
TEST_F(MessageText, ALineSplitInTwoStatementsLaysOutAsTheWholeLine) {
  const std::string window = "window 0 12 420 1000 170 40 20 32 3 NULL 0 0\r\n";
  const std::string full28 = "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふ";
  const std::string key = "\r\nkey\r\n";
  struct Case {
    const char* what;
    std::string before, split, after;  // the whole line joins before and after
  } cases[] = {
      {"in the line", "あAB", " ", "いう"},
      {"an odd count in the line", "あABC", " ", "いう"},
      {"to the last column", full28 + "ABCDEF", " ", "いう"},
      {"past the last column", full28 + "へほABCDEF", " ", "いう"},
      {"half a cell past it", full28 + "へほABCDE", " ", "いう"},
      {"a closing bracket past it", "「" + full28 + "へABCDEF", " ", "」あ"},
      {"under a hanging indent", "「" + full28 + "へABCDEF", " ", "いう"},
      {"key under an indent at column 0", "「あい", key, "うえ」"},
      {"key under an indent at column 2", "あい「う", key, "えお」"},
  };
  auto layout = [&](const std::string& text) {
    drawn.clear();
    SaveData.Reset();
    message_test::g_events.clear();
    InputPressedMask = 0;
    ClickAt(100);  // for the key
    EXPECT_EQ(RunText(window + J(text.c_str()) + "\r\n"), 1) << text;
    std::string out;  // each character at its place: "あ 52,20 "
    for (const Drawn& d : drawn) out += d.ch + " " + std::to_string(d.x) + "," + std::to_string(d.y) + " ";
    return out;
  };
  RecordDrawing();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto whole = layout(c.before + (c.split == " " ? "" : "\r\n") + c.after);
    const auto split = layout(c.before + c.split + c.after);
    EXPECT_EQ(split, whole);
    EXPECT_TRUE(g_scriptErrors.empty());
  }
}

TEST_F(MessageText, TextSizesFollowTheMojiTable) {
  struct Case {
    const char* moji;
    int code, advance;
  } cases[] = {{"1", 0, 28}, {"2", 1, 42}, {"3", 2, 28}, {"4", 3, 56}, {"6", 5, 70}, {"9", 8, 84},
               // Only the low byte of the number minus one counts, even at the ends.
               {"-2147483647-1", 255, 28}, {"2147483647", 254, 28}};
  for (const Case& c : cases) {
    ASSERT_EQ(RunText(W0() + "moji " + c.moji + "\r\n" + J("あ") + "\r\n"), 1);
    EXPECT_EQ(SaveData.Flags[FLAG_TEXT_SIZE], c.code) << c.moji;
    EXPECT_EQ(S(35).Advance(), c.advance) << c.moji;
    EXPECT_EQ(MessageFont(1)->height, c.advance) << c.moji;
  }
}

TEST_F(MessageText, TheNamePlateShowsTheSpeaker) {
  SetCell(UserName, sizeof UserName, J("太郎").c_str());
  const std::string plate = "window 2 10 -40 0 8 4 6 0 1 NULL 0 0\r\n";
  ASSERT_EQ(RunText(W0() + plate + "msg2 " + J("●名●") + "\r\n" + J("あ") + "\r\n"), 1);
  EXPECT_EQ(SjisToUtf8(script->SpeakerName), "太郎");
  EXPECT_EQ(S(43).Width(), 4 * 14 + 28);
  EXPECT_EQ(S(43).Height(), 8 + 28);
  EXPECT_EQ(S(43).X(), 12 + 10 + 4);
  EXPECT_EQ(S(43).Y(), 420 - 40 + 6);
  EXPECT_EQ(MaxRed(43), 255);
  EXPECT_EQ(S(41).Bitmap(), nullptr);  // "NULL": no plate picture
  EXPECT_EQ(S(44).Text(), nullptr);    // the name's text object is gone again

  // Centred: moved left by 7 pixels per byte; a plate picture with its overlay.
  WritePicture("cg/plate.psd", 120, 40, 0xFF202020);
  WritePicture("cg/plate_F.psd", 120, 40, 0x80FFFFFF);
  ASSERT_EQ(RunText(W0() + "window 2 10 -40 0 8 4 6 0 1 plate 2 3\r\nname_center_on\r\nmsg2 " + J("花子") + "\r\n" +
                    J("あ") + "\r\n"),
            1);
  EXPECT_EQ(S(43).X(), 12 + 10 + 4 - 4 * 7);
  ASSERT_NE(S(41).Bitmap(), nullptr);
  EXPECT_EQ(S(41).X(), 12 + 10 + 2);
  EXPECT_EQ(S(41).Y(), 420 - 40 + 3);
  EXPECT_EQ(S(41).Alpha(), WindowAlpha);
  EXPECT_NE(S(42).Bitmap(), nullptr);
  // cls removes the plate and the page.
  ASSERT_EQ(RunText("cls\r\n"), 1);
  EXPECT_EQ(script->SpeakerName, nullptr);
  EXPECT_EQ(S(41).Bitmap(), nullptr);
  EXPECT_EQ(S(43).Bitmap(), nullptr);
  EXPECT_EQ(S(34).Bitmap(), nullptr);
  EXPECT_EQ(script->NewPage, 1);
  EXPECT_TRUE(g_scriptErrors.empty());
}

// Window and plate numbers at the ends of their range: the places made from
// them saturate and the page, the plate and the cursor are still laid out.
TEST_F(MessageText, ExtremeWindowNumbersGiveFarPlacesNotOverflow) {
  const std::string low = "-2147483647-1", high = "2147483647";
  WritePicture("cg/plate.psd", 120, 40, 0xFF202020);
  for (const std::string& v : {low, high}) {
    const std::string n = v + " ";
    ASSERT_EQ(RunText("window 0 " + n + n + "1000 170 " + n + n + n + n + "NULL " + n + n + "\r\n" + "window 2 " + n + n +
                      "0 8 " + n + n + n + n + "plate " + n + n + "\r\nname_center_on\r\nmsg2 " + J("花子") + "\r\n" +
                      J("あい") + "\r\n"),
              1)
        << v;
    EXPECT_EQ(SjisToUtf8(script->PageText), "あい\n") << v;
    EXPECT_EQ(S(43).X(), v == low ? -32767 : 32767) << v;
    EXPECT_EQ(S(43).Y(), v == low ? -32767 : 32767) << v;
  }
}

TEST_F(MessageText, TheSpeakerNameBufferHoldsAWholeNameEvenBeforeThePlate) {
  const std::string longName(62, 'n');
  ASSERT_EQ(RunText("msg2 " + longName + "\r\n"), 1);
  EXPECT_EQ(std::string(script->SpeakerName), longName);
  // Placeholders that grow past the buffer are cut at a whole name.
  SetCell(UserName, sizeof UserName, J("太郎太郎太郎").c_str());
  std::string many;
  for (int i = 0; i < 10; ++i) many += J("●名●");
  ASSERT_EQ(RunText("cls\r\nmsg2 " + many + "\r\n"), 1);
  EXPECT_EQ(std::strlen(script->SpeakerName), 60u);
  EXPECT_LE(std::strlen(script->SpeakerName), script->SpeakerNameSize - 1);
}

TEST_F(MessageText, UnsupportedWindowNumbersAreReported) {
  MessageWindowShown = 0;
  ASSERT_EQ(RunText("window 5 1 2 3 4 5 6 7 8 pic 9 10\r\n"), 1);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"現在サポートされていないウィンドウＮｏ． 5"}));
  EXPECT_EQ(MessageWindowShown, 1);
  g_scriptErrors.clear();
  ASSERT_EQ(RunText("window_sel 2 1 2 3 4 5 6 7 8 9 10 sel 11 12\r\n"), 1);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"現在サポートされていないウィンドウＮｏ． 2"}));
  EXPECT_STREQ(SaveData.ChoiceWindowPicture, "sel");
  EXPECT_EQ(+SaveData.ChoiceWindowGeometry[0], 1);
  EXPECT_EQ(+SaveData.ChoiceWindowGeometry[11], 12);
}

TEST_F(MessageText, TheWindowPictureAndNovelWindow) {
  WritePicture("cg/win.psd", 200, 50, 0xFF4060A0);
  WritePicture("cg/novel.psd", 300, 300, 0xFF000000);
  ASSERT_EQ(RunText("window 3 100 50 0 500 20 10 30 10 novel 0 0\r\nwindow 0 12 420 0 170 40 20 30 3 win 5 6\r\n"),
            1);
  EXPECT_TRUE(g_scriptErrors.empty());
  EXPECT_EQ(S(31).X(), 17);
  EXPECT_EQ(S(31).Y(), 426);
  EXPECT_TRUE(S(31).IsVisible());
  EXPECT_EQ(S(32).Bitmap(), nullptr);
  ASSERT_EQ(RunText("novel_on\r\n"), 1);
  EXPECT_STREQ(SaveData.ActiveWindow.Picture, "novel");
  EXPECT_FALSE(S(31).IsVisible());
  ASSERT_EQ(RunText("novel_off\r\nwindow0_set 1\r\n"), 1);
  EXPECT_STREQ(SaveData.ActiveWindow.Picture, "novel");
  EXPECT_EQ(SaveData.Flags[FLAG_NOVEL_MODE], 0);
  EXPECT_EQ(S(31).X(), 100);
  ASSERT_EQ(RunText("window0_set 0\r\n"), 1);
  EXPECT_STREQ(SaveData.ActiveWindow.Picture, "win");
  // A missing picture is reported.
  ASSERT_EQ(RunText("window 0 12 420 0 170 40 20 30 3 gone 0 0\r\n"), 1);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"ファイルが存在しない cg\\gone.psd"}));
}

TEST_F(MessageText, NovelModeDimsTheSceneInSteps) {
  NovelNovelRate = 128;
  NovelNovelSpd = 3;
  std::vector<int> levels{0};
  message_test::g_onNow = [&] {
    const int v = SaveData.Flags[FLAG_NOVEL_DIM];
    if (levels.empty() || levels.back() != v) levels.push_back(v);
  };
  const std::string novel = "window 3 0 0 0 500 20 10 30 10 NULL 0 0\r\n";
  ASSERT_EQ(RunText(W0() + novel + "novel_on\r\n" + J("あ") + "\r\n"), 1);
  EXPECT_EQ(levels, (std::vector<int>{0, 16, 32, 48, 64, 80, 96, 112, 127}));
  // A display command brings the scene back.
  levels = {127};
  ASSERT_EQ(RunText("date_disp2 0 0 x\r\n"), 1);
  EXPECT_EQ(levels, (std::vector<int>{127, 111, 95, 79, 63, 47, 31, 15, 0}));
  // Unless the setting keeps it dim while the scene changes.
  SaveData.Flags[FLAG_NOVEL_DIM] = 127;
  NovelNovelDisp = 0;
  ASSERT_EQ(RunText("date_disp2 0 0 x\r\n"), 1);
  EXPECT_EQ(SaveData.Flags[FLAG_NOVEL_DIM], 127);
}

TEST_F(MessageText, WindowOffHidesTheGroupAndWindowOnBringsItBack) {
  ASSERT_EQ(RunText(W0() + J("あ") + "\r\nwindow_off\r\n"), 1);
  EXPECT_FALSE(S(34).IsVisible());
  EXPECT_EQ(MessageWindowShown, 0);
  EXPECT_EQ(SaveData.Flags[FLAG_WINDOW_OFF], 1);
  ASSERT_EQ(RunText("window_off\r\nwindow_on\r\n"), 1);
  EXPECT_TRUE(S(34).IsVisible());
  EXPECT_EQ(MessageWindowShown, 1);
  EXPECT_EQ(SaveData.Flags[FLAG_WINDOW_OFF], 0);
}

TEST_F(MessageText, FacesSwitchesAndDefaultPositions) {
  WritePicture("cg/kabcze.psd", 100, 200, 0xFF808080);
  SaveData.Flags[FLAG_METER_FIRST] = 1;
  ASSERT_EQ(RunText("msg3 kabcde\r\n"), 1);
  ASSERT_NE(S(33).Bitmap(), nullptr);
  EXPECT_EQ(S(33).Y(), 400);
  ASSERT_EQ(RunText("msg3 \"\"\r\n"), 1);
  EXPECT_EQ(S(33).Bitmap(), nullptr);

  // The face of a voice's speaker, found among the character slots.
  WritePicture("cg/kbc01.psd", 80, 100, 0xFF808080);
  SetCell(SaveData.ActiveWindow.Picture, 64, "_WINDOW2");
  SetCell(SaveData.SlotName[2], 64, "abc01");
  script->ShowSpeakerFace("ABCd0001");
  ASSERT_NE(S(33).Bitmap(), nullptr);
  EXPECT_EQ(S(33).Y(), 500);
  script->ShowSpeakerFace("xyz0001");
  EXPECT_EQ(S(33).Bitmap(), nullptr);

  ASSERT_EQ(RunText("def_sp_left 120\r\ndef_sp_right3 -5\r\nauto_ret_on\r\nselect_center_on\r\n"
                    "def_indent " + J("（") + "\r\nfont_rim_on\r\n"),
            1);
  EXPECT_EQ(SaveData.FlagI16(FLAG_DEFAULT_X), 120);
  EXPECT_EQ(SaveData.FlagI16(FLAG_DEFAULT_X + 8), -5);
  EXPECT_EQ(AutoReturn, 1);
  EXPECT_EQ(ChoiceCentred, 1);
  EXPECT_EQ(SjisToUtf8(IndentBrackets), "（");
  ASSERT_EQ(RunText("auto_ret_off\r\nselect_center_off\r\ndef_indent " + J("「") + "\r\n"), 1);
  EXPECT_EQ(AutoReturn, 0);
  EXPECT_EQ(ChoiceCentred, 0);
  EXPECT_TRUE(g_scriptErrors.empty());
}

TEST(DateLabel, PercentLettersBecomeFullWidthNumbers) {
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 9;
  t.tm_min = 7;
  t.tm_sec = 30;
  struct Case {
    const char* format;
    const char* label;
  } cases[] = {
      {"%y年%m月%d日", "２０２４年３月５日"},
      {"%H:%N:%S", "０９:０７:３０"},
      {"a%xb", "ab"},
      {"100%", "100"},
      {"%%y", "%２０２４"},
  };
  for (const Case& c : cases) {
    char out[64];
    FormatDateLabel(Utf8ToSjis(c.format).c_str(), t, out, sizeof out);
    EXPECT_EQ(SjisToUtf8(out), c.label) << c.format;
  }
  // Cut at whole characters.
  char small[7];
  EXPECT_EQ(FormatDateLabel("%y", t, small, sizeof small), 6u);
}

TEST_F(MessageText, DateLabelsWaitForAClickOnlyInTheFirstForm) {
  ASSERT_EQ(RunText("date_disp2 30 40 %y\r\n"), 1);
  EXPECT_EQ(S(35).X(), 30);
  EXPECT_EQ(S(35).Width(), 8 * 14 + 4);
  const int64_t start = Clock();
  ClickAt(700);
  ASSERT_EQ(RunText("date_disp 30 40 %y\r\n"), 1);
  EXPECT_GE(Clock(), start + 700);
  EXPECT_EQ(InputPressedMask, 0u);
}

}  // namespace
