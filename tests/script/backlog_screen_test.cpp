// The backlog screen through the real interpreter on a GDI display: paging by
// keys, wheel and buttons, the jump back that brings a message's scene, values
// and flags back and cuts the ring, the refused jump in a click wait and in a
// choice, the click on the jump button used up, the older messages stacked on
// the page, and the right-click menu kept shut while the first voice replays.
#include <cstring>
#include <algorithm>
#include <tuple>

#include "fixtures/sound_channels.h"
#include "fixtures/wave_writer.h"
#include "graphics/dib.h"
#include "graphics/picture_support.h"
#include "message_support.h"
#include "platform/present.h"
#include "script/save_slots.h"
#include "script/slot_menu.h"
#include "script/window_sprites.h"
#include "sound/ds.h"

namespace {

std::string J(const char* utf8) { return Utf8ToSjis(utf8); }
void NoPresent() {}

constexpr uint32_t kRoom = 0x204060, kHall = 0x80A0C0, kRoof = 0x30C040;

// Three voiced messages, each in its own scene with its own A and F1500.
std::string Story() {
  std::string s = kWindow0;
  const char* scenes[] = {"room", "hall", "roof"};
  const char* texts[] = {"あ", "い", "う"};
  for (int i = 0; i < 3; ++i)
    s += std::string("bg ") + scenes[i] + " FADE_SET\r\nA=" + std::to_string(i + 1) + "\r\nF1500=" +
         std::to_string(i + 1) + "\r\nF7=" + std::to_string(i + 1) + "\r\nvo \"\"\r\n" + J(texts[i]) + "\r\nret\r\n";
  return s;
}

class Backlog : public MessageTest {
 protected:
  void SetUp() override {
    MessageTest::SetUp();
    SetPresentHook(NoPresent);
    for (auto [name, colour] : {std::pair{"room", kRoom}, {"hall", kHall}, {"roof", kRoof}})
      WriteFile(dir.Path() + "/cg/" + name + ".bmp", MakeBmp(TestPicture(1024, 600, 0xFF000000u | colour), BmpKind::Rgb24));
    WritePicture("cg/_WinLog.psd", 1024, 201, 0xFF101010);
    // The buttons share one place; button b is opaque in its own 20-pixel column.
    const char* names[] = {"_lVo", "_lCont", "_lPrev", "_lNext", "_lTop", "_lBottom", "_lClose"};
    for (int b = 1; b <= 7; ++b) {
      TestPicture rest(200, 20), lit(200, 20);
      for (int y = 0; y < 20; ++y)
        for (int x = b * 20; x < b * 20 + 16; ++x) rest.At(x, y) = 0xFF808080, lit.At(x, y) = 0xFFFFFFFF;
      WriteFile(dir.Path() + "/cg/" + names[b - 1] + ".psd", MakePsd(LayeredPsd({rest, lit}, false)));
    }
    MessageReaded = 0;
    saved_ = {LogIcon, LogWheel, LogExit, LogVoice, LogCg, LogBgm, LogWindowOff, LogLumiCancel};
    menu_ = SlotMenu();
    SetTextDrawHook([this](const DrawnChar& c) {
      // Labels draw on their own line 0; the counter is the only one here.
      if (c.code >= 0x80 || c.y != 0) return;
      if (counters.empty() || c.x <= lastX_) counters.emplace_back();
      counters.back() += char(c.code);
      lastX_ = c.x;
    });
  }
  void TearDown() override {
    std::tie(LogIcon, LogWheel, LogExit, LogVoice, LogCg, LogBgm, LogWindowOff, LogLumiCancel) = saved_;
    SetPresentHook(nullptr);
    SlotMenu() = menu_;
    MessageTest::TearDown();
  }
  void At(int64_t fromNow, std::function<void()> f) { message_test::g_events.emplace(Clock() + fromNow, std::move(f)); }
  // The story run to its end (Ctrl passes every click wait) as scr\story.scr.
  void RunStory(const std::string& name = "story") {
    WriteScript(name, Story());
    ASSERT_TRUE(script->LoadScript(("scr\\" + name + ".scr").c_str(), &SaveData, true));
    SetCell(SaveData.ScriptName, sizeof SaveData.ScriptName, name.c_str());
    HoldCtrl();
    ASSERT_EQ(Run(), 1);
    SetCtrlKeyHook(nullptr);
    InputHeldMask = InputPressedMask = 0;
    ASSERT_EQ(+SaveData.BacklogCount, 3);  // a packed field: read by value
    counters.clear();
  }
  // Points at button b of the screen.
  void PointAtButton(int b) {
    script->MouseX = 375 + b * 20 + 4;
    script->MouseY = 575 + 4;
  }
  uint32_t Pixel(int x, int y) const { return Display->FrameBits()[y * SCREEN_WIDTH + x] & 0xFFFFFF; }
  static bool Near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16})
      if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) return false;
    return true;
  }
  // The counters drawn, spaces left out ("1/3").
  std::vector<std::string> Counters() const {
    std::vector<std::string> out;
    for (std::string c : counters) {
      c.erase(std::remove(c.begin(), c.end(), ' '), c.end());
      out.push_back(c);
    }
    return out;
  }

  std::vector<std::string> counters;
  int32_t lastX_ = 0;
  std::tuple<int32_t, int32_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t> saved_;
  SlotMenuItems menu_;
  RenderModeScope display_{false};
};

// Inputs of the table: a bit pressed, or a click on a button (negative b).
constexpr uint32_t kWheelUp = INPUT_PAGE_UP, kWheelDown = INPUT_PAGE_DOWN;
constexpr int64_t Click(int b) { return -b; }

TEST_F(Backlog, PagingByKeysWheelAndButtons) {
  struct Case {
    const char* what;
    int32_t logIcon, logWheel;
    uint8_t logExit;
    std::vector<int64_t> inputs;  // then End jumps to the page shown, unless the screen closed
    std::vector<std::string> shown;  // pages drawn while paging
    int32_t countAfter;  // 3 - the distance jumped to
  } cases[] = {
      {"wheel by message stops at the oldest", 0, 0, 1, {kWheelUp, kWheelUp, kWheelUp}, {"1/3", "2/3", "3/3"}, 0},
      {"wheel by page draws the oldest again", 0, 1, 1, {kWheelUp, kWheelUp, kWheelUp}, {"1/3", "2/3", "3/3", "3/3"}, 0},
      {"down pages newer, then closes on the newest", 0, 0, 1, {kWheelUp, kWheelDown, kWheelDown},
       {"1/3", "2/3", "1/3"}, 2},
      {"arrows are the page keys", 0, 1, 1, {INPUT_UP, INPUT_UP, INPUT_DOWN}, {"1/3", "2/3", "3/3", "2/3"}, 1},
      {"older button by message, hidden on the oldest", 0, 1, 1, {Click(3), Click(3), Click(3)},
       {"1/3", "2/3", "3/3"}, 0},
      {"older and newer buttons by page", 1, 1, 1, {Click(3), Click(3), Click(4)}, {"1/3", "2/3", "3/3", "2/3"}, 1},
      {"oldest and newest buttons", 0, 1, 1, {Click(5), Click(6)}, {"1/3", "3/3", "1/3"}, 2},
      {"right click with LogExit jumps to the page shown", 0, 1, 1, {kWheelUp, INPUT_CANCEL}, {"1/3", "2/3"}, 1},
      {"right click without LogExit goes to the newest", 0, 1, 0, {kWheelUp, INPUT_CANCEL}, {"1/3", "2/3"}, 2},
      {"close button", 0, 1, 0, {kWheelUp, Click(7)}, {"1/3", "2/3"}, 2},
  };
  LogVoice = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaveData.Reset();
    RunStory();
    message_test::g_events.clear();  // an End left over when the screen closed early
    LogIcon = c.logIcon, LogWheel = c.logWheel, LogExit = c.logExit;
    int64_t t = 100;
    for (int64_t input : c.inputs) {
      At(t, [this, input] {
        if (input < 0) {
          PointAtButton(int(-input));
          At(50, [] { InputPressedMask |= INPUT_DECIDE; });
        } else {
          InputPressedMask |= uint32_t(input);
        }
      });
      t += 200;
    }
    At(t, [] { InputPressedMask |= INPUT_END; });
    EXPECT_TRUE(script->RunBacklogScreen());
    // The jump draws the chosen page once more.
    std::vector<std::string> shown = c.shown;
    shown.push_back(std::to_string(3 - c.countAfter) + "/3");
    EXPECT_EQ(Counters(), shown);
    EXPECT_EQ(+SaveData.BacklogCount, c.countAfter);
    EXPECT_EQ(BacklogOpen, 0);
    EXPECT_FALSE(S(79).IsReady()) << "the dim layer goes";
    for (int i = 80; i <= 129; ++i) ASSERT_FALSE(S(i).IsReady()) << i;
    EXPECT_TRUE(g_scriptErrors.empty());
  }
}

TEST_F(Backlog, TheJumpBackRestoresTheSceneValuesAndFlagsAndCutsTheRing) {
  RunStory();
  LogVoice = 0;
  LogCg = 0;  // paging leaves the scene; only the jump brings it back
  SaveData.Flags[1600] = 5;
  SlotMenu().MnPrev.Enabled = true;
  At(100, [] { InputPressedMask |= INPUT_PAGE_UP; });
  At(300, [] { InputPressedMask |= INPUT_PAGE_UP; });
  bool menuOff = false, sceneKept = false;
  At(400, [&] {
    menuOff = !SlotMenu().MnPrev.Enabled;
    sceneKept = std::string(SaveData.SlotName[0]) == "roof" && S(0).Bitmap() && S(0).FileName() &&
                std::string(S(0).FileName()).find("roof") != std::string::npos;
  });
  At(500, [] { InputPressedMask |= INPUT_END; });
  ASSERT_TRUE(script->RunBacklogScreen());
  EXPECT_TRUE(menuOff);
  EXPECT_TRUE(sceneKept);
  EXPECT_TRUE(SlotMenu().MnPrev.Enabled) << "the menu item comes back";

  // The first message: its background, A, its flags (persistent ones too).
  EXPECT_STREQ(SaveData.SlotName[0], "room");
  script->PresentFrame();
  EXPECT_PRED2(Near, Pixel(500, 100), kRoom);
  EXPECT_EQ(Var('A'), 1);
  EXPECT_EQ(SaveData.Flags[7], 1);
  EXPECT_EQ(SaveData.Flags[1500], 1);
  EXPECT_EQ(SaveData.Flags[1600], 0);
  EXPECT_EQ(+SaveData.BacklogCount, 0);
  EXPECT_EQ(+SaveData.BacklogHead, 0);
  EXPECT_FALSE(S(51).IsReady()) << "an empty ring has no backlog icon";
  EXPECT_EQ(script->NewPage, 1);

  // The script goes on at the first message's voice statement: its text again.
  ClickAt(200);
  ClickAt(400);
  ClickAt(600);
  ASSERT_EQ(Run(), 1);
  EXPECT_EQ(Var('A'), 3);
  EXPECT_EQ(+SaveData.BacklogCount, 3) << "the cut entries are made again";
  EXPECT_TRUE(g_scriptErrors.empty());
}

TEST_F(Backlog, AJumpToAMissingOrUnloadableScriptChangesNothing) {
  const std::string longName(40, 'l');
  enum Change { kGone, kEmpty, kNone };
  struct Case {
    const char* what;
    std::string script;
    Change change;
    std::string error;
  } cases[] = {
      {"missing", "story", kGone, "ファイルが存在しない scr\\story.scr"},
      {"empty", "story", kEmpty, "サイズがおかしい"},
      // An entry keeps 31 bytes of the name: no such script.
      {"name cut", longName, kNone, "ファイルが存在しない scr\\" + longName.substr(0, 31) + ".scr"},
  };
  LogVoice = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaveData.Reset();
    g_scriptErrors.clear();
    RunStory(c.script);
    const std::string path = dir.Path() + "/scr/" + c.script + ".scr";
    if (c.change == kEmpty) std::filesystem::resize_file(path, 0);
    if (c.change == kGone) std::filesystem::remove(path);
    const std::string before(reinterpret_cast<const char*>(&SaveData), sizeof SaveData);
    const int32_t position = script->Position;
    At(100, [] { InputPressedMask |= INPUT_PAGE_UP; });  // LogCg brings the second scene in
    At(300, [] { InputPressedMask |= INPUT_END; });
    EXPECT_FALSE(script->RunBacklogScreen());
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(&SaveData), sizeof SaveData) == before);
    EXPECT_EQ(script->Position, position);
    EXPECT_TRUE(script->Data != nullptr) << "the running script stays loaded";
    EXPECT_EQ(BacklogOpen, 0);
    script->PresentFrame();
    EXPECT_PRED2(Near, Pixel(500, 100), kRoof) << "the scene of the game comes back";
    ASSERT_EQ(Messages().size(), 1u) << "the refusal is reported";
    EXPECT_EQ(Messages()[0].rfind(c.error, 0), 0u) << Messages()[0];
  }
}

TEST_F(Backlog, AnEmptyRingOpensNothing) {
  ASSERT_EQ(RunText(kWindow0), 1);
  EXPECT_FALSE(script->RunBacklogScreen());
  EXPECT_EQ(BacklogOpen, 0);
  EXPECT_FALSE(S(83).IsReady());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(Backlog, TheFirstReplayIsPartOfTheScreen) {
  OpenChannels sound;
  ASSERT_TRUE(sound.Opened());
  WriteBytes(dir.Path() + "/wav/v_a0001.wav", PcmWave(Sine(440, 0.2, 22050 * 20, 1, 22050), 1, 22050));
  RunStory();
  script->PlayVoice(0, 0, 1, "v_a0001");
  EXPECT_TRUE(AnyVoicePlaying()) << "the voice plays at all";
  for (int i = 0; i < 10; ++i) Channels[CHANNEL_VOICE + i]->Stop();
  SetCell(SaveData.Backlog[2].VoiceName, sizeof SaveData.Backlog[2].VoiceName, "v_a0001");
  LogVoice = LogWindowOff = LogLumiCancel = 1;
  bool openDuringReplay = false, voicePlaying = false, stopped = false;
  At(100, [&] {
    openDuringReplay = BacklogOpen != 0;
    voicePlaying = AnyVoicePlaying();
    // A right click during the replay stops the voice and is used up.
    InputPressedMask |= INPUT_CANCEL;
    At(100, [&] { stopped = !AnyVoicePlaying(); });
  });
  At(400, [] { InputPressedMask |= INPUT_END; });
  EXPECT_TRUE(script->RunBacklogScreen());
  EXPECT_TRUE(voicePlaying) << "opening plays the newest voice";
  EXPECT_TRUE(openDuringReplay) << "the right-click menu cannot open during the first replay";
  EXPECT_TRUE(stopped);
  EXPECT_EQ(+SaveData.BacklogCount, 2) << "the right click only stopped the voice";
}

// Every frame shown while the player pages is the dimmed game under the panel:
// a page whose message has no voice to replay is taken down and the next put
// up between two frames (the settings' defaults, where a replayed voice would
// show the game undimmed while it plays).
std::vector<std::pair<uint32_t, uint32_t>> g_presented;  // the scene's pixel, the panel's
void RecordPresent() {
  const uint32_t* f = Display->FrameBits();
  g_presented.emplace_back(f[100 * SCREEN_WIDTH + 500] & 0xFFFFFF, f[595 * SCREEN_WIDTH + 5] & 0xFFFFFF);
}

TEST_F(Backlog, NoFrameWithoutThePanelWhilePaging) {
  RunStory();
  LogVoice = LogWindowOff = LogLumiCancel = LogCg = 1;
  LogIcon = 0, LogWheel = 0;
  g_presented.clear();
  At(100, [] { InputPressedMask |= INPUT_PAGE_UP; });
  At(300, [this] { PointAtButton(3); });  // older
  At(350, [] { InputPressedMask |= INPUT_DECIDE; });
  At(500, [this] { PointAtButton(6); });  // newest
  At(550, [] { InputPressedMask |= INPUT_DECIDE; });
  At(700, [this] { PointAtButton(5); });  // oldest
  At(750, [] { InputPressedMask |= INPUT_DECIDE; });
  At(900, [] { InputPressedMask |= INPUT_PAGE_DOWN; });
  At(1100, [] { InputPressedMask |= INPUT_END; });
  SetPresentHook(RecordPresent);
  EXPECT_TRUE(script->RunBacklogScreen());
  SetPresentHook(NoPresent);
  EXPECT_EQ(Counters(), (std::vector<std::string>{"1/3", "2/3", "3/3", "1/3", "3/3", "2/3", "2/3"}));
  ASSERT_GT(g_presented.size(), 5u);
  for (size_t i = 0; i < g_presented.size(); ++i) {
    const auto [scene, panel] = g_presented[i];
    for (uint32_t bright : {kRoom, kHall, kRoof}) EXPECT_FALSE(Near(scene, bright)) << "frame " << i << " undimmed";
    EXPECT_PRED2(Near, panel, 0x101010u) << "frame " << i << " without the panel";
  }
}

// A left click is held for a while: the press picks the jump button, the
// release comes once the chosen message waits again. The window picture lies
// under the button, where a held press would start a window drag.
TEST_F(Backlog, TheClickOnTheJumpButtonDoesNotAlsoEndTheRestoredWait) {
  WritePicture("cg/win.psd", 1000, 170, 0xFF303030);
  WritePicture("cg/_iLog.psd", 20, 2, 0xFFFFFFFF);
  std::string story = Story();
  story.replace(0, std::strlen(kWindow0), "window 0 12 420 1000 170 40 20 30 3 win 0 0\r\n");
  WriteScript("story", story);
  ASSERT_TRUE(script->LoadScript("scr\\story.scr", &SaveData, true));
  SetCell(SaveData.ScriptName, sizeof SaveData.ScriptName, "story");
  LogVoice = 0;
  ASSERT_EQ(WindowDrag, 1);
  ClickAt(200);
  ClickAt(400);
  PressAt(600, INPUT_PAGE_UP);  // the backlog on the third message
  PressAt(800, INPUT_PAGE_UP);  // the second
  At(900, [this] { PointAtButton(2); });
  At(1000, [this] { script->SetInputBits(INPUT_DECIDE, true); });
  At(1150, [this] { script->ClearInputBits(INPUT_DECIDE, false); });
  int32_t a = 0;
  bool waiting = false;
  At(3000, [&] {
    a = Var('A');
    waiting = script->IsWaitingForInput();
  });
  ClickAt(3500);
  ClickAt(4000);
  ASSERT_EQ(Run(), 1);
  EXPECT_EQ(a, 2) << "the second message waits for a click of its own";
  EXPECT_TRUE(waiting);
  EXPECT_EQ(Var('A'), 3);
  EXPECT_TRUE(g_scriptErrors.empty());
}

// A jump refused because the chosen message's script is gone puts the wait
// back as it was: in a click wait the speaker's plate, the voice and the return
// cursor stay; in a choice the choices stay shown and are taken as shown.
TEST_F(Backlog, ARefusedJumpLeavesTheClickWaitAndTheChoiceAsTheyWere) {
  OpenChannels sound;
  ASSERT_TRUE(sound.Opened());
  WriteBytes(dir.Path() + "/wav/v_a0001.wav", PcmWave(Sine(440, 0.2, 22050 * 20, 1, 22050), 1, 22050));
  WritePicture("cg/_iLog.psd", 20, 2, 0xFFFFFFFF);
  constexpr uint32_t kSel = 0xC04020;
  for (const char* name : {"sel", "sel_S", "_WinSelL", "_WinSelR", "_WinSelL_S", "_WinSelR_S"})
    WritePicture(std::string("cg/") + name + ".psd", std::string(name).find("sel") == 0 ? 700 : 20, 40,
                 0xFF000000u | kSel);
  // Choices at y 145 and 266, x 162..862.
  WriteScript("story", std::string(kWindow0) + "window_sel 1 300 0 0 0 212 10 0 0 0 0 sel 0 -4\r\n" +
                           "bg room FADE_SET\r\nvo \"v_a0001\"\r\nmsg2 " + J("花子") + "\r\n" + J("「あ」") +
                           "\r\nret\r\ndef_sel X\r\ndef_sel Y\r\nselect2 1\r\nB=7\r\n");
  ASSERT_TRUE(script->LoadScript("scr\\story.scr", &SaveData, true));
  SetCell(SaveData.ScriptName, sizeof SaveData.ScriptName, "story");
  LogVoice = 0;
  VoiceAutoClick = 0;
  const std::string path = dir.Path() + "/scr/story.scr";
  struct Seen {
    bool voice = false, plate = false, name = false, cursor = false;
    uint32_t first = 0, second = 0;
  } wait, choice;
  auto look = [&](Seen& s) {
    script->PresentFrame();
    s.voice = AnyVoicePlaying();
    s.plate = S(43).IsReady() && S(43).IsVisible();
    s.name = script->SpeakerName && script->SpeakerName[0];
    s.cursor = S(79).IsReady();
    s.first = Pixel(500, 160), s.second = Pixel(500, 280);
  };
  // In the click wait.
  At(200, [&] {
    std::filesystem::rename(path, path + ".away");
    InputPressedMask |= INPUT_PAGE_UP;
  });
  PressAt(400, INPUT_END);
  At(600, [&] { look(wait); });
  ClickAt(800);
  // In the choice.
  PressAt(1200, INPUT_PAGE_UP);
  PressAt(1400, INPUT_END);
  At(1600, [&] { look(choice); });
  At(1800, [this] {
    script->MouseX = 500;
    script->MouseY = 280;
  });
  ClickAt(2000);
  // Should the choices be gone, the keys still take one and the run ends.
  PressAt(4000, INPUT_DOWN);
  PressAt(4200, INPUT_DECIDE);
  SaveData.Vars['S' - 'A'] = 0;
  ASSERT_EQ(Run(), 1);
  std::filesystem::rename(path + ".away", path);

  EXPECT_TRUE(wait.voice) << "the message's voice plays on";
  EXPECT_TRUE(wait.plate) << "the speaker's name stays";
  EXPECT_TRUE(wait.name);
  EXPECT_TRUE(wait.cursor) << "the wait has its return cursor";
  EXPECT_PRED2(Near, wait.first, kRoom);
  EXPECT_PRED2(Near, choice.first, kSel) << "the choices are shown again";
  EXPECT_PRED2(Near, choice.second, kSel);
  EXPECT_EQ(Var('S'), 2) << "the choice under the pointer is taken";
  EXPECT_EQ(Var('B'), 7);
  ASSERT_EQ(Messages().size(), 2u) << "each refusal says why";
  for (const std::string& m : Messages()) EXPECT_NE(m.find("story.scr"), std::string::npos) << m;
}

// With LogOld on, the messages before the one shown stack upward on the page
// from y 9 x 36 + 400 (three lines of window 0 above the screen: 508), 30 pixels
// a line, the speaker's after a "【" at x 169, until one would stand at y 30 or
// above.
TEST_F(Backlog, OlderMessagesStackUpwardOnThePageWithTheirBrackets) {
  RunStory();
  const uint8_t logOld = LogOld;
  LogOld = 1;
  LogVoice = 0;
  // Sixteen messages; the ring is filled by hand from the story's own entry.
  const tagBACKLOG_ENTRY model = SaveData.Backlog[0];
  auto entry = [&](int distance) -> tagBACKLOG_ENTRY& { return SaveData.Backlog[(16 - distance) & 255]; };
  for (int d = 1; d <= 16; ++d) {
    entry(d) = model;
    SetCell(entry(d).PageText, sizeof entry(d).PageText, J("い\n").c_str());
  }
  SetCell(entry(2).Speaker, sizeof entry(2).Speaker, J("花子").c_str());
  SetCell(entry(2).PageText, sizeof entry(2).PageText, J("あ\n").c_str());
  SetCell(entry(3).PageText, sizeof entry(3).PageText, J("\n選択肢【Ｘ】\n\n").c_str());
  SaveData.BacklogHead = 16;
  SaveData.BacklogCount = 16;

  std::vector<uint32_t> page;
  int pageY = 0;
  std::vector<uint32_t> frame;
  At(100, [&] {
    page = ReadPage(*S(85).Bitmap(), 0);
    pageY = S(85).Y();
    script->PresentFrame();
    frame = Frame();
  });
  At(300, [] { InputPressedMask |= INPUT_END; });
  EXPECT_TRUE(script->RunBacklogScreen());
  LogOld = logOld;
  ASSERT_EQ(page.size(), size_t(1024) * 708);
  EXPECT_EQ(pageY, -108);

  auto ink = [&](int x0, int x1, int y0, int y1) {
    for (int y = std::max(y0, 0); y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const uint32_t p = page[size_t(y) * 1024 + x];
        if ((p >> 24) == 0xFF && ((p >> 16) & 0xFF) > 0x80) return true;
      }
    return false;
  };
  // Distance 2: the speaker's line and its text, two lines from 448.
  EXPECT_TRUE(ink(169, 193, 448, 478)) << "the opening bracket before the speaker";
  EXPECT_TRUE(ink(193, 300, 448, 478));
  EXPECT_TRUE(ink(193, 300, 478, 508));
  // Distance 3: a choice of three lines from 358, its first one empty, no bracket.
  EXPECT_FALSE(ink(169, 1024, 358, 388));
  EXPECT_TRUE(ink(193, 400, 388, 418));
  EXPECT_FALSE(ink(169, 193, 328, 448)) << "no speaker, no bracket";
  // Distances 4..13: one line each from 328 up to 58; the next would be at 28.
  for (int y = 328; y >= 58; y -= 30) EXPECT_TRUE(ink(193, 300, y, y + 30)) << y;
  EXPECT_FALSE(ink(0, 1024, 0, 58)) << "nothing at y 30 or above";
  // On the screen the bracket shows 108 pixels higher, white over the dimmed room.
  bool white = false;
  for (int y = 340; y < 370 && !white; ++y)
    for (int x = 169; x < 193 && !white; ++x) white = Near(frame[size_t(y) * 1024 + x], 0xFFFFFF);
  EXPECT_TRUE(white);
}

}  // namespace
