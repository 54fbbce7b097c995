// Whole-program runs of the backlog screen: opened with Page Up at a click
// wait, it darkens the game behind it by LogLumi in both drawing paths, as the
// player's screenshot of the moment shows.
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
