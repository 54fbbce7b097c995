// Whole-program runs of the backlog screen: opened with Page Up at a click
// wait, it darkens the game behind it by LogLumi in both drawing paths, as the
// player's screenshot of the moment shows; on a voiced page one wheel notch
// opens it, its first voice over the game until a click.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "fixtures/bmp_writer.h"
#include "fixtures/game_folder.h"
#include "fixtures/psd_writer.h"
#include "fixtures/screenshot.h"
#include "fixtures/wait_until.h"
#include "fixtures/wave_writer.h"
#include "platform/sjis.h"

namespace {
bool Near(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 3) return false;
  return true;
}

std::string Psd(int w, int h, uint32_t argb) { return MakePsd(LayeredPsd({TestPicture(w, h, argb)}, false)); }

class BacklogRun : public ::testing::TestWithParam<bool> {};
}  // namespace

TEST_P(BacklogRun, TheSceneBehindTheScreenIsDarkenedByLogLumi) {
  const bool gdi = GetParam();
  GameFolder g(gdi ? "backlog-dim-gdi" : "backlog-dim");
  g.Write("cg/room.bmp", MakeBmp(TestPicture(1024, 600, 0xFF80A0C0), BmpKind::Rgb24));
  g.Write("cg/_Ret.psd", Psd(16, 16, 0xFFFFFFFF));
  g.Write("cg/_iLog.psd", Psd(20, 2, 0xFFFFFFFF));  // the icon bar's backlog icon: Page Up opens it
  g.Write("cg/_WinLog.psd", Psd(1024, 201, 0xFF101010));
  for (const char* name : {"_lVo", "_lCont", "_lPrev", "_lNext", "_lTop", "_lBottom"})
    g.Write(std::string("cg/") + name + ".psd", Psd(20, 20, 0xFF808080));
  g.Write("kaleno.ini", "[Log]\r\nLumi=160\r\n");
  g.Write("scr/_Open.scr", "Nwindow 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\nbg room FADE_SET\r\nvo \"\"\r\n" +
                               Utf8ToSjis("「暗くなる」") + "\r\nret\r\n");
  // Screenshots are named by the second; the later one is surely of the open screen.
  const int pid = g.Start({"OpenDebugMode"}, "", gdi, {"KALENO_INPUT=1500:key@PgUp,5000:key@S,8000:key@S"});
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Screenshots(g.Path()).size() < 2 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the file written whole
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitProgram(pid, 30000), 0);
  EXPECT_TRUE(g.Boxes().empty()) << g.Boxes()[0].text;
  const std::vector<std::string> shots = Screenshots(g.Path());
  ASSERT_FALSE(shots.empty());
  const std::string frame = g.Read(shots.back());
  ASSERT_EQ(frame.size(), 54u + 1024 * 600 * 3);
  // Black at alpha 255 - 160 over the room: each channel times 160 / 255.
  const uint32_t dimmed = uint32_t(0x80 * 160 / 255) << 16 | uint32_t(0xA0 * 160 / 255) << 8 | (0xC0 * 160 / 255);
  EXPECT_PRED2(Near, ShotPixel(frame, 500, 100), dimmed) << std::hex << ShotPixel(frame, 500, 100);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, BacklogRun, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Gdi" : "Direct3D"; });

namespace {
constexpr uint32_t kRoom = 0x80A0C0;
// The room under the backlog's dim layer at LogLumi 160.
constexpr uint32_t kDimmedRoom =
    uint32_t(0x80 * 160 / 255) << 16 | uint32_t(0xA0 * 160 / 255) << 8 | (0xC0 * 160 / 255);

// The backlog's button b (1 voice .. 7 close): a 649x25 canvas at (375, 575)
// whose only opaque pixels are a 20x20 square at x (b - 1) x 40.
std::string ButtonPsd(int b) {
  TestPicture pic(649, 25);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) pic.At((b - 1) * 40 + x, y) = 0xFF808080;
  return MakePsd(LayeredPsd({pic, pic}, false));
}

// A voiced page whose voice (30 s) still plays when the player turns to the
// backlog; `goto` brings the page round again, read this time.
void WriteVoicedGame(const GameFolder& g, int autoClick, int logVoice) {
  g.Write("cg/room.bmp", MakeBmp(TestPicture(1024, 600, 0xFF000000 | kRoom), BmpKind::Rgb24));
  for (const char* mark : {"cg/_Ret.psd", "cg/_RetAuto.psd"}) g.Write(mark, Psd(16, 16, 0xFFFFFFFF));
  g.Write("cg/_iLog.psd", Psd(20, 2, 0xFFFFFFFF));
  g.Write("cg/_WinLog.psd", Psd(1024, 201, 0xFF101010));
  const char* names[] = {"_lVo", "_lCont", "_lPrev", "_lNext", "_lTop", "_lBottom", "_lClose"};
  for (int b = 1; b <= 7; ++b) g.Write(std::string("cg/") + names[b - 1] + ".psd", ButtonPsd(b));
  g.Write("wav/v_m0102.wav", PcmWave(Sine(330, 0.2, 22050 * 30, 1, 22050), 1, 22050));
  g.Write("kaleno.ini", "[Log]\r\nLumi=160\r\nVoice=" + std::to_string(logVoice) +
                            "\r\n[Voice]\r\nAutoClick=" + std::to_string(autoClick) + "\r\n");
  g.Write("scr/_Open.scr", "Nwindow 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\nwindow 2 24 0 0 8 12 26 0 1 NULL 0 0\r\n"
                           "bg room FADE_SET\r\n@top\r\n"
                           "vo v_m0102\r\nmsg2 " + Utf8ToSjis("ミナト") + "\r\n" + Utf8ToSjis("「声つきの台詞」") +
                           "\r\nret\r\ngoto top\r\n");
}

// Runs the game with that input, which ends in one screenshot (key S); the
// screenshot's bytes, or empty when none came.
std::string ShotOfRun(const GameFolder& g, const std::string& input) {
  const int pid = g.Start({"OpenDebugMode"}, "", false, {"KALENO_INPUT=" + input});
  std::string shot;
  WaitUntil(
      [&] {
        const std::vector<std::string> shots = Screenshots(g.Path());
        if (shots.empty()) return false;
        shot = g.Read(shots.back());
        return shot.size() == 54u + 1024 * 600 * 3;
      },
      60000, 50);
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitProgram(pid, 30000), 0);
  EXPECT_TRUE(g.Boxes().empty()) << g.Boxes()[0].text;
  return shot;
}

struct WheelCase {
  const char* name;
  int autoClick;
  bool read;
};
void PrintTo(const WheelCase& c, std::ostream* os) { *os << c.name; }
class WheelOnVoicedPage : public ::testing::TestWithParam<WheelCase> {};
}  // namespace

// One wheel notch up on a voiced page opens the backlog, the voice playing or
// not, the page read or not: its newest voice plays again over the game, and
// one click puts the screen up, dimmed, without a second notch.
TEST_P(WheelOnVoicedPage, OneNotchAndTheClickThatEndsTheVoiceOpenTheBacklog) {
  const WheelCase& c = GetParam();
  GameFolder g(std::string("backlog-wheel-") + c.name);
  WriteVoicedGame(g, c.autoClick, 1);
  const std::string toPage = c.read ? "0:wait@,500:click@512:300,0:wait@," : "0:wait@,";
  const std::string shot = ShotOfRun(g, toPage + "1000:wheelup@512:300,1500:click@512:300,2500:key@S");
  ASSERT_FALSE(shot.empty());
  EXPECT_PRED2(Near, ShotPixel(shot, 500, 100), kDimmedRoom) << std::hex << ShotPixel(shot, 500, 100);
}

INSTANTIATE_TEST_SUITE_P(AutoClickAndRead, WheelOnVoicedPage,
                         ::testing::Values(WheelCase{"AutoClickOn", 1, false}, WheelCase{"AutoClickOff", 0, false},
                                           WheelCase{"AutoClickOnRead", 1, true},
                                           WheelCase{"AutoClickOffRead", 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });
