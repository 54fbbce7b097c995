// The click wait and the window's input poll, run through the interpreter with
// a fake clock: clicks, automatic play and skip timings, Ctrl, the page rules,
// hiding the window, icons with their button sound, keys and the window drag.
#include <cstring>

#include "fixtures/sound_channels.h"
#include "fixtures/wave_writer.h"
#include "message_support.h"
#include "script/save_data.h"
#include "sound/ds.h"

namespace {

std::string J(const char* utf8) { return Utf8ToSjis(utf8); }

class ClickWait : public MessageTest {
 protected:
  // Runs a window, a line of text and `wait`; the milliseconds the run took.
  int64_t RunWait(const std::string& wait, const std::string& after = "") {
    const int64_t start = Clock();
    EXPECT_EQ(RunText(kWindow0 + J("あいう") + "\r\n" + wait + "\r\n" + after), 1);
    return Clock() - start;
  }
  // Icon pictures over one canvas at the icon place: icon k is opaque in its own
  // 20-pixel column; frame 0 grey, frame 1 white.
  void WriteIcon(const std::string& name, int k) {
    TestPicture normal(400, 20), lit(400, 20);
    for (int y = 0; y < 20; ++y)
      for (int x = k * 20; x < k * 20 + 16; ++x) normal.At(x, y) = 0xFF808080, lit.At(x, y) = 0xFFFFFFFF;
    std::ofstream(dir.Path() + "/cg/" + name + ".psd", std::ios::binary) << MakePsd(LayeredPsd({normal, lit}, false));
  }
  // Points at icon k (the icon place is (G0 + 263, G1 + 178) of the window).
  void PointAtIcon(int k) {
    script->MouseX = 12 + 263 + k * 20 + 4;
    script->MouseY = 420 + 178 + 4;
  }
};

TEST_F(ClickWait, AClickEndsTheWaitAndThePage) {
  SaveData.SeLoop = 0;
  SetCell(SaveData.SeName, sizeof SaveData.SeName, "se1");
  SaveData.SeBgmLoop = 1;
  SetCell(SaveData.SeBgmName, sizeof SaveData.SeBgmName, "loop");
  SetCell(SaveData.VoiceName, sizeof SaveData.VoiceName, "v0001");
  bool cursorShown = false;
  message_test::g_events.emplace(Clock() + 200, [&] { cursorShown = S(79).IsVisible(); });
  ClickAt(300);
  EXPECT_GE(RunWait("ret", "A=1\r\n"), 300);
  EXPECT_EQ(Var('A'), 1);
  EXPECT_TRUE(cursorShown);
  EXPECT_FALSE(S(79).IsVisible());
  EXPECT_EQ(script->NewPage, 1);
  EXPECT_STREQ(script->PageText, "");
  EXPECT_TRUE(ReadList.IsRead(script->ScriptPath, 0, false));
  EXPECT_STREQ(SaveData.SeName, "");
  EXPECT_STREQ(SaveData.SeBgmName, "loop");
  EXPECT_STREQ(SaveData.VoiceName, "");
  EXPECT_EQ(script->WaitingForInput, 0);
  EXPECT_EQ(InputPressedMask, 0u);
  EXPECT_TRUE(g_scriptErrors.empty());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ClickWait, TheReturnCursorFollowsTheTextOrStandsAtItsPlace) {
  // With voices advancing the page, the cursor is put up at its place at once.
  VoiceAutoClick = 0;
  for (int32_t posi : {0, 1}) {
    MessageRetPosi = posi;
    int x = 0, y = 0;
    message_test::g_events.emplace(Clock() + 200, [&] { x = S(79).X(), y = S(79).Y(); });
    ClickAt(300);
    RunWait("ret");
    if (posi == 0) {
      // After the text: its end, in the surface that lies at (0, G1).
      EXPECT_EQ(x, 12 + 40);
      EXPECT_EQ(y, 420 + 20 + 36);
    } else {
      EXPECT_EQ(x, 12 + 961);
      EXPECT_EQ(y, 420 + 137);
    }
  }
}

// Another program in front sets the mark back (hidden at its place, then after
// the text when the game is in front again); one of the game's own windows in
// front (the keyboard help, the flag viewer) holds the wait as a box does and
// the mark stays where it stood.
TEST_F(ClickWait, TheMarkGoesBackAfterAnotherProgramNotAfterOneOfTheGamesWindows) {
  static bool mainActive, applicationActive;
  TMainFormState form;
  MainForm = &form;
  const THost oldHost = Host;
  Host.IsActiveWindow = [] { return mainActive; };
  Host.ApplicationActive = [] { return applicationActive; };
  VoiceAutoClick = 1;  // the mark stands at its place from the start
  MessageRetPosi = 0;
  for (bool ownWindow : {true, false}) {
    SCOPED_TRACE(ownWindow ? "one of the game's windows" : "another program");
    mainActive = applicationActive = true;
    int x = 0, y = 0;
    bool shown = false;
    At(300, [&] { x = S(79).X(), y = S(79).Y(), shown = S(79).IsVisible(); });
    At(400, [&] { mainActive = false, applicationActive = ownWindow; });
    At(1400, [] { mainActive = applicationActive = true; });
    At(1800, [&] { x = S(79).X(), y = S(79).Y(), shown = shown && S(79).IsVisible(); });
    ClickAt(2000);
    RunWait("ret");
    EXPECT_TRUE(shown);
    if (ownWindow) {
      EXPECT_EQ(x, 12 + 961);
      EXPECT_EQ(y, 420 + 137);
    } else {
      EXPECT_EQ(x, 12 + 40);
      EXPECT_EQ(y, 420 + 20 + 36);
    }
  }
  MainForm = nullptr;
  Host = oldHost;
}

TEST_F(ClickWait, AutomaticPlayGoesOnAfterItsTimings) {
  struct Case {
    int32_t waitPre, wait;
    int64_t after;
  } cases[] = {
      {5, 51, 19 * 51},  // the defaults: 969 ms after the voice (none here)
      {5, 10, 190},
      {0, 100, 1000},    // the limit after the start comes first
  };
  for (const Case& c : cases) {
    SkipWaitPre = c.waitPre;
    SkipWait = c.wait;
    AutoMode = 1;
    const int64_t took = RunWait("ret");
    EXPECT_GT(took, c.after) << c.waitPre << " " << c.wait;
    EXPECT_LT(took, c.after + 50) << c.waitPre << " " << c.wait;
    EXPECT_EQ(AutoMode, 1);
  }
  // ret_noskip stops automatic play and waits for the player.
  ClickAt(3000);
  EXPECT_GE(RunWait("ret_noskip"), 3000);
  EXPECT_EQ(AutoMode, 0);
}

TEST_F(ClickWait, SkipModeGoesOnAfterItsDelayButNotAtRetNoskip) {
  for (int32_t delay : {5, 0}) {
    Skip2Wait = delay;
    SkipMode = 1;
    const int64_t took = RunWait("ret");
    EXPECT_GE(took, 4 * delay);
    EXPECT_LT(took, 4 * delay + 40);
    EXPECT_EQ(SkipMode, 1);
  }
  SkipMode = 1;
  ClickAt(2000);
  EXPECT_GE(RunWait("ret_noskip"), 2000);
  EXPECT_EQ(SkipMode, 0);
}

TEST_F(ClickWait, AClickEndsSkipAndTheWaitGoesOnWithThePlainCursor) {
  for (bool automatic : {false, true}) {
    Skip2Wait = 50;
    SkipWait = 100;
    (automatic ? AutoMode : SkipMode) = 1;
    std::string cursor;
    message_test::g_events.emplace(Clock() + 150, [&] { cursor = S(79).FileName(); });
    ClickAt(100);
    ClickAt(2500);
    EXPECT_GE(RunWait("ret"), 2500);
    EXPECT_EQ(cursor, "cg\\_Ret.psd");
    EXPECT_EQ(SkipMode, 0);
    EXPECT_EQ(AutoMode, 0);
  }
}

TEST_F(ClickWait, CtrlGoesOnAtRetAndKeyButNotAtRetNoskip) {
  HoldCtrl();
  EXPECT_LT(RunWait("ret"), 40);
  EXPECT_LT(RunWait("key"), 40);
  ClickAt(1500);
  EXPECT_GE(RunWait("ret_noskip"), 1500);
}

TEST_F(ClickWait, AutoReturnSkipsTheWaitAndKeepsThePage) {
  EXPECT_EQ(RunText("auto_ret_on\r\n" + std::string(kWindow0) + J("あ") + "\r\nret\r\n" + J("い") + "\r\nret\r\n"), 1);
  EXPECT_EQ(SjisToUtf8(script->PageText), "あ\nい\n");
  EXPECT_FALSE(ReadList.IsRead(script->ScriptPath, 0, false));
  EXPECT_EQ(script->NewPage, 0);
}

TEST_F(ClickWait, KeyDoesNotWaitWhenNovelPagesAreOn) {
  NovelNovelPage = 1;
  EXPECT_LT(RunWait("key"), 40);
  ClickAt(500);
  EXPECT_GE(RunWait("ret"), 500);
}

TEST_F(ClickWait, CancelHidesTheWindowUntilTheNextClick) {
  int shownWhileHidden = -1, shownAfter = -1;
  message_test::g_events.emplace(Clock() + 100, [] { InputPressedMask |= INPUT_CANCEL; });
  message_test::g_events.emplace(Clock() + 150, [&] { shownWhileHidden = MessageWindowShown; });
  ClickAt(200);
  message_test::g_events.emplace(Clock() + 250, [&] { shownAfter = MessageWindowShown; });
  ClickAt(300);
  EXPECT_GE(RunWait("ret"), 300);
  EXPECT_EQ(shownWhileHidden, 0);
  EXPECT_EQ(shownAfter, 1);
  EXPECT_TRUE(S(34).IsVisible());
}

TEST_F(ClickWait, IconsLightUpUnderThePointerAndActWhenClicked) {
  WriteIcon("_iSkip", 6);
  WriteIcon("_iAuto", 7);
  WriteIcon("_iOption", 8);
  WriteIcon("_iHide", 10);
  ASSERT_EQ(RunText(kWindow0), 1);
  script->LoadIconBar();
  ASSERT_NE(S(56).Bitmap(), nullptr);
  EXPECT_EQ(S(56).X(), 12 + 263);
  EXPECT_EQ(S(56).Y(), 420 + 178);

  PointAtIcon(6);
  EXPECT_EQ(script->PollWindowInput(0), 5);
  EXPECT_EQ(S(56).Frame(), 1);
  EXPECT_EQ(S(57).Frame(), 0);
  EXPECT_EQ(HoveredIcon, 6);
  EXPECT_EQ(script->PollWindowInput(0), 0);
  InputPressedMask |= INPUT_DECIDE;
  EXPECT_EQ(script->PollWindowInput(0), 2);
  EXPECT_EQ(SkipMode, 1);
  EXPECT_EQ(InputPressedMask, 0u);
  SkipMode = 0;

  PointAtIcon(7);
  InputPressedMask |= INPUT_DECIDE;
  EXPECT_EQ(script->PollWindowInput(0), 2);
  EXPECT_EQ(AutoMode, 1);
  AutoMode = 0;

  // The config screen runs until it is left; the window is then redrawn.
  PointAtIcon(8);
  script->PollWindowInput(0);
  bool configOpen = false;
  message_test::g_events.emplace(Clock() + 100, [&] {
    configOpen = script->IsConfigScreenOpen();
    InputPressedMask |= INPUT_CANCEL;
  });
  InputPressedMask |= INPUT_DECIDE;
  EXPECT_EQ(script->PollWindowInput(0), 4);
  EXPECT_TRUE(configOpen);
  EXPECT_FALSE(script->IsConfigScreenOpen());
  EXPECT_TRUE(S(56).IsVisible());

  // Hide, then any click brings the window back.
  PointAtIcon(10);
  script->PollWindowInput(0);
  InputPressedMask |= INPUT_DECIDE;
  EXPECT_EQ(script->PollWindowInput(0), 4);
  EXPECT_EQ(MessageWindowShown, 0);
  EXPECT_FALSE(S(56).IsVisible());
  EXPECT_EQ(script->PollWindowInput(0), 0);
  InputPressedMask |= INPUT_DECIDE;
  EXPECT_EQ(script->PollWindowInput(0), 4);
  EXPECT_EQ(MessageWindowShown, 1);
  EXPECT_TRUE(S(56).IsVisible());

  // A click off the icons goes on.
  script->MouseX = script->MouseY = 5;
  InputPressedMask |= INPUT_DECIDE;
  EXPECT_EQ(script->PollWindowInput(0), 2);
  EXPECT_EQ(HoveredIcon, -2);
}

TEST_F(ClickWait, KeysOfTheWindow) {
  WriteIcon("_iLog", 1);
  ASSERT_EQ(RunText(kWindow0), 1);
  script->LoadIconBar();
  EXPECT_FALSE(S(51).IsVisible());  // nothing in the backlog yet
  script->MouseX = script->MouseY = -1;
  script->PollWindowInput(0);

  InputPressedMask |= INPUT_DOWN;
  EXPECT_EQ(script->PollWindowInput(0), 2);
  InputPressedMask |= INPUT_UP;
  EXPECT_EQ(script->PollWindowInput(0), 4);
  // Not during a choice.
  InputPressedMask = INPUT_DOWN;
  EXPECT_EQ(script->PollWindowInput(1), 0);
  InputPressedMask = INPUT_SHIFT_F2;
  script->PollWindowInput(0);
  EXPECT_EQ(Messages(), (std::vector<std::string>{})) << "an empty backlog does not open";
  EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/Save800.dat")) << "Shift+F2 saves at once";

  // A choice jump asks first; No (the default) does nothing.
  SelectJumpYesNo = 1;
  InputPressedMask = INPUT_SHIFT_DOWN;
  script->PollWindowInput(0);
  EXPECT_EQ(boxes, (std::vector<std::string>{"選択肢ジャンプしますか？"}));
  EXPECT_TRUE(Messages().empty());
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/Save600.dat"));
}

TEST_F(ClickWait, HoveringAnIconPlaysItsButtonSoundOnce) {
  OpenChannels sound;
  ASSERT_TRUE(sound.Opened());
  WriteBytes(dir.Path() + "/wav/se0001.wav", PcmWave(Sine(440, 0.2, 22050 * 20, 1, 22050), 1, 22050));
  WriteIcon("_iSkip", 6);
  ASSERT_EQ(RunText(kWindow0), 1);
  script->LoadIconBar();
  CDSB* system = Channels[CHANNEL_SYSTEM];

  PointAtIcon(6);
  script->PollWindowInput(0);
  EXPECT_STREQ(system->Name(), "wav\\se0001.wav");
  EXPECT_TRUE(system->IsPlaying());
  EXPECT_EQ(system->GetVolume(), VolumeSe2);
  system->Stop();
  script->PollWindowInput(0);  // still on it: nothing more
  EXPECT_FALSE(system->IsPlaying());
  script->MouseX = 5;
  script->PollWindowInput(0);
  EXPECT_FALSE(system->IsPlaying());
  PointAtIcon(6);
  script->PollWindowInput(0);  // back on it: again
  EXPECT_TRUE(system->IsPlaying());
  system->Stop();

  // Button sounds off: silence.
  VoiceGuide = 0;
  script->MouseX = 5;
  script->PollWindowInput(0);
  PointAtIcon(6);
  script->PollWindowInput(0);
  EXPECT_FALSE(system->IsPlaying());

}

TEST_F(ClickWait, APressOnTheWindowPictureActsWhenLetGo) {
  WritePicture("cg/win.psd", 1000, 170, 0xC0102030);
  ASSERT_EQ(RunText("window 0 12 420 0 170 40 20 30 3 win 0 0\r\n"), 1);
  WindowDrag = 1;
  script->MouseX = 500;
  script->MouseY = 500;
  script->SetInputBits(INPUT_DECIDE, true);
  EXPECT_NE(script->PollWindowInput(0), 2);
  EXPECT_EQ(WindowDragging, 1);
  script->MouseX += 10;
  EXPECT_NE(script->PollWindowInput(0), 2);
  script->ClearInputBits(INPUT_DECIDE, false);
  EXPECT_EQ(script->PollWindowInput(0), 2);
  EXPECT_EQ(WindowDragging, 0);

  // Without dragging the press acts at once.
  WindowDrag = 0;
  script->SetInputBits(INPUT_DECIDE, true);
  EXPECT_EQ(script->PollWindowInput(0), 2);
}

}  // namespace
