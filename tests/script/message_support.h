// Shared set-up of the message-window tests: the interpreter with the 410
// sprites, a fake clock that also delivers scheduled input, every box recorded,
// the settings the window reads put back afterwards, and small pictures.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "files/read_list.h"
#include "fixtures/psd_writer.h"
#include "graphics/bitmap.h"
#include "graphics/dib.h"
#include "graphics/sprite.h"
#include "graphics/text.h"
#include "platform/boxes.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/sjis.h"
#include "script/input_words.h"
#include "script/message.h"
#include "script/script_fixture.h"
#include "settings/host.h"
#include "settings/settings.h"

namespace message_test {
inline int64_t g_now = 0;
// Input delivered when the clock reaches a time; past the deadline every read of
// the clock clicks, so a wait that nothing else ends still ends (and says so).
inline std::multimap<int64_t, std::function<void()>> g_events;
inline int64_t g_deadline = 0;
inline bool g_watchdog = false;
// Sees every read of the clock (each frame reads it).
inline std::function<void()> g_onNow;
inline int64_t Now() {
  if (g_onNow) g_onNow();
  while (!g_events.empty() && g_events.begin()->first <= g_now) {
    auto f = g_events.begin()->second;
    g_events.erase(g_events.begin());
    f();
  }
  if (g_deadline && g_now >= g_deadline) {
    g_watchdog = true;
    InputPressedMask |= INPUT_DECIDE;
  }
  return g_now;
}
inline void Sleep(int64_t ms) {
  if (ms > 0) g_now += ms;
}
}  // namespace message_test

// The window used throughout: x 12, y 420, a 170-high text surface, text from
// x 40, y 20 inside it, 30 columns, 3 lines, no picture.
inline const char* kWindow0 = "window 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\n";

class MessageTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    using namespace message_test;
    g_now = 100000;
    g_events.clear();
    g_deadline = g_now + 600000;
    g_watchdog = false;
    g_onNow = nullptr;
    SetClockHook(message_test::Now, message_test::Sleep);
    SetBoxHook([this](const BoxRecord& r) {
      boxes.push_back(r.text);
      return DefaultBoxAnswer(r.type);
    });
    CreateSprites();
    ReadList.Clear();
    FontName = SJ("ＭＳ ゴシック");
    InputHeldMask = InputPressedMask = 0;
    AutoMode = SkipMode = 0;
    AutoReturn = NameCentred = 0;
    HoveredIcon = -1;
    WindowDragging = 0;
    MessageSpeed = 0;
    SkipUnread = Skip2Unread = 0;
    std::filesystem::create_directories(dir.Path() + "/cg");
    std::filesystem::create_directories(dir.Path() + "/wav");
    // The return cursor that every click wait loads.
    WritePicture("cg/_Ret.psd", 16, 16, 0xFFFFFFFF, 2);
    WritePicture("cg/_RetAuto.psd", 16, 16, 0xFF00FF00);
    WritePicture("cg/_RetSkip.psd", 16, 16, 0xFFFF0000);
  }
  void TearDown() override {
    DeleteSprites();
    SetClockHook(nullptr);
    SetBoxHook(nullptr);
    SetTextDrawHook(nullptr);
    SetCtrlKeyHook(nullptr);
    message_test::g_onNow = nullptr;
    EXPECT_FALSE(message_test::g_watchdog) << "a wait ran past the deadline";
    ScriptTest::TearDown();
  }

  // A layered PSD of `frames` equal pictures of one colour.
  void WritePicture(const std::string& rel, int w, int h, uint32_t argb, int frames = 1) {
    std::vector<TestPicture> pics(frames, TestPicture(w, h, argb));
    std::ofstream(dir.Path() + "/" + rel, std::ios::binary) << MakePsd(LayeredPsd(pics, false));
  }
  // A choice picture `sel` 700x40 with its highlight, and the choice window's
  // ends: dark, highlighted light.
  void WriteChoicePictures() {
    WritePicture("cg/sel.psd", 700, 40, 0xFF204060);
    WritePicture("cg/sel_S.psd", 700, 40, 0xFF80A0C0);
    WritePicture("cg/_WinSelL.psd", 20, 40, 0xFF204060);
    WritePicture("cg/_WinSelR.psd", 30, 40, 0xFF204060);
    WritePicture("cg/_WinSelL_S.psd", 20, 40, 0xFF80A0C0);
    WritePicture("cg/_WinSelR_S.psd", 30, 40, 0xFF80A0C0);
  }
  // Holds the Ctrl key down (the pump reads the keyboard's state).
  void HoldCtrl() {
    SetCtrlKeyHook([] { return true; });
  }
  // At a time from now (ms), run something; or press keys.
  void At(int64_t fromNow, std::function<void()> f) {
    message_test::g_events.emplace(message_test::g_now + fromNow, std::move(f));
  }
  void PressAt(int64_t fromNow, uint32_t bits) {
    At(fromNow, [bits] { InputPressedMask |= bits; });
  }
  // Files of the program folder.
  std::string File(const std::string& name) const {
    std::ifstream in(dir.Path() + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir.Path() + "/" + name, std::ios::binary) << bytes;
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir.Path() + "/" + name); }
  // The last frame presented, without alpha.
  std::vector<uint32_t> Frame() const {
    const uint32_t* bits = Display->FrameBits();
    std::vector<uint32_t> out(bits, bits + SCREEN_WIDTH * SCREEN_HEIGHT);
    for (uint32_t& p : out) p &= 0xFFFFFF;
    return out;
  }
  // Delivers a click (DECIDE pressed) at a time from now.
  void ClickAt(int64_t fromNow) {
    message_test::g_events.emplace(message_test::g_now + fromNow, [] { InputPressedMask |= INPUT_DECIDE; });
  }
  int64_t Clock() const { return message_test::g_now; }
  CDIBSprite& S(int i) { return *Sprites[i]; }
  // The highest red level on page 0 of a sprite's picture (0: nothing drawn).
  int MaxRed(int index) {
    CDIBitmap* b = S(index).Bitmap();
    if (!b) return 0;
    D3DLOCKED_RECT r{};
    if (b->Lock(0, &r, 0) != D3D_OK) return 0;
    int best = 0;
    for (int y = 0; y < b->Height(); ++y)
      for (int x = 0; x < b->Width(); ++x) {
        const uint8_t* p = static_cast<const uint8_t*>(r.pBits) + y * r.Pitch + x * 4;
        if (p[3] == 0xFF && p[2] > best) best = p[2];
      }
    b->Unlock(0);
    return best;
  }

  std::vector<std::string> boxes;
  // Settings the tests change, put back afterwards.
  struct Saved {
    int32_t speed = MessageSpeed, lumi = MessageReadedLumi, retPosi = MessageRetPosi;
    uint8_t readed = MessageReaded, skipUnread = SkipUnread, skip2Unread = Skip2Unread;
    int32_t waitPre = SkipWaitPre, wait = SkipWait, skip2Wait = Skip2Wait;
    int32_t rate = NovelNovelRate, spd = NovelNovelSpd;
    uint8_t page = NovelNovelPage, disp = NovelNovelDisp, voiceGuide = VoiceGuide;
    int32_t drag = WindowDrag;
    uint8_t jumpYesNo = SelectJumpYesNo, windowGuide = WindowGuide, autoClick = VoiceAutoClick;
    std::string name = UserName, family = UserFamily;
    ~Saved() {
      MessageSpeed = speed, MessageReadedLumi = lumi, MessageRetPosi = retPosi;
      MessageReaded = readed, SkipUnread = skipUnread, Skip2Unread = skip2Unread;
      SkipWaitPre = waitPre, SkipWait = wait, Skip2Wait = skip2Wait;
      NovelNovelRate = rate, NovelNovelSpd = spd, NovelNovelPage = page, NovelNovelDisp = disp;
      VoiceGuide = voiceGuide;
      WindowDrag = drag;
      SelectJumpYesNo = jumpYesNo, WindowGuide = windowGuide, VoiceAutoClick = autoClick;
      SetCell(UserName, sizeof UserName, name.c_str());
      SetCell(UserFamily, sizeof UserFamily, family.c_str());
      AutoMode = SkipMode = 0;
      AutoReturn = NameCentred = 0;
      InputHeldMask = InputPressedMask = 0;
    }
  } saved_;
};
