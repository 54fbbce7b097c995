// Whole-program runs of choices: automatic play through a choice (the icon bar
// turns automatic play on at a click wait, and the choice that follows takes
// the first text after its delay although the pointer rests on that text), and
// the question the jump to the next choice stops at.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "fixtures/bmp_writer.h"
#include "fixtures/game_folder.h"
#include "fixtures/psd_writer.h"
#include "fixtures/screenshot.h"
#include "platform/sjis.h"

TEST(ChoiceRun, AutomaticPlayTakesTheFirstChoiceUnderTheRestingPointer) {
  GameFolder g("auto-choice");
  // Choice windows 700 x 40 at x 162: the first at y 145, the second at y 266.
  g.Write("scr/_Open.scr", "Nwindow 0 12 300 1000 170 40 20 30 3 NULL 0 0\r\n"
                           "window_sel 1 300 0 0 0 212 10 0 0 0 0 sel 0 -4\r\n"
                           "F101=1\r\n" +
                               Utf8ToSjis("「えらんで」") + "\r\nret\r\n" + Utf8ToSjis("「まって」") +
                               "\r\nret\r\n"
                               "def_sel A\r\ndef_sel B\r\nselect2 1\r\n"
                               "[S=1]{\r\ntookFirst\r\n}\r\n"
                               "[S=2]{\r\ntookSecond\r\n}\r\n"
                               "goto nowhere\r\n");
  g.Write("cg/sel.psd", MakePsd(LayeredPsd({TestPicture(700, 40, 0xFF204060)}, false)));
  g.Write("cg/sel_S.psd", MakePsd(LayeredPsd({TestPicture(700, 40, 0xFF80A0C0)}, false)));
  for (const char* end : {"_WinSelL", "_WinSelR", "_WinSelL_S", "_WinSelR_S"})
    g.Write(std::string("cg/") + end + ".psd", MakePsd(LayeredPsd({TestPicture(20, 40, 0xFF204060)}, false)));
  g.Write("cg/_Ret.psd", MakePsd(LayeredPsd({TestPicture(16, 16, 0xFFFFFFFF)}, false)));
  g.Write("cg/_RetAuto.psd", MakePsd(LayeredPsd({TestPicture(16, 16, 0xFF00FF00)}, false)));
  // The automatic-play icon: the bar stands at (G0 + 263, G1 + 178) = (275, 478),
  // icon 7 in its columns 140..155.
  TestPicture normal(400, 20), lit(400, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 140; x < 156; ++x) normal.At(x, y) = 0xFF808080, lit.At(x, y) = 0xFFFFFFFF;
  g.Write("cg/_iAuto.psd", MakePsd(LayeredPsd({normal, lit}, false)));
  // Automatic play waits 19 x 200 ms at the second page: time for the pointer
  // to come to rest on the first choice's place before the choice begins.
  g.Write("kaleno.ini", "[Skip]\r\nWait=200\r\n");
  auto r = g.Run({"OpenDebugMode"}, "", false, 40000,
                 {"KALENO_INPUT=2000:move@420:485,2300:click@420:485,4000:move@400:160"});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0);
  std::vector<std::string> texts;
  for (const BoxLine& b : r.boxes) texts.push_back(b.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"_Open(12)\\n未定義のコマンド tookFirst\\ntookFirst",
                                             "_Open(18)\\nラベルが見つからない nowhere\\ngoto nowhere"}));
}

// The run ahead to the next choice, as a player starts it: Shift+Down at a
// click wait and the Yes of the question, by keys. The question it stops at
// was named by `msg2` on the way: its page comes with the name plate (the
// plate picture at (36, 420), the name in white on it), as if read to there.
TEST(ChoiceRun, TheQuestionReachedByTheJumpKeepsItsNamePlate) {
  GameFolder g("jump-plate");
  g.Write("scr/_Open.scr", "Nwindow 0 12 400 1000 200 48 70 32 3 NULL 0 20\r\n"
                           "window 2 24 0 0 8 12 26 0 1 plate 0 20\r\n"
                           "window_sel 1 300 0 0 0 212 10 0 0 0 0 sel 0 -4\r\n"
                           "bg room FADE_SET\r\n"
                           "vo \"\"\r\n" + Utf8ToSjis("「はじめ」") + "\r\nret\r\n"
                           "vo \"\"\r\n" + Utf8ToSjis("「とちゅう」") + "\r\nret\r\n"
                           "vo_sel 2\r\nmsg2 " + Utf8ToSjis("案内役") + "\r\n" + Utf8ToSjis("「どちらへ？」") +
                           "\r\ndef_sel A\r\ndef_sel B\r\nselect2 1\r\ngoto nowhere\r\n");
  g.Write("cg/room.bmp", MakeBmp(TestPicture(1024, 600, 0xFF204060), BmpKind::Rgb24));
  g.Write("cg/plate.psd", MakePsd(LayeredPsd({TestPicture(200, 40, 0xFFC08020)}, false)));
  g.Write("cg/sel.psd", MakePsd(LayeredPsd({TestPicture(700, 40, 0xFF402040)}, false)));
  g.Write("cg/sel_S.psd", MakePsd(LayeredPsd({TestPicture(700, 40, 0xFF80A0C0)}, false)));
  for (const char* end : {"_WinSelL", "_WinSelR", "_WinSelL_S", "_WinSelR_S"})
    g.Write(std::string("cg/") + end + ".psd", MakePsd(LayeredPsd({TestPicture(20, 40, 0xFF402040)}, false)));
  g.Write("cg/_Ret.psd", MakePsd(LayeredPsd({TestPicture(16, 16, 0xFFFFFFFF)}, false)));
  // The run would stop at the unread second message; the plate stands opaque.
  g.Write("kaleno.ini", "[Window]\r\nAlpha=255\r\n[Select]\r\nUnread=0\r\n");
  // The question's No is preselected: Y is its Yes. S takes the screenshot.
  const int pid = g.Start({"OpenDebugMode"}, "", false,
                          {"KALENO_INPUT=0:wait@,500:key@Shift+Down,1500:key@Y,0:wait@,1000:key@S",
                           "KALENO_BOX_LOG="});
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (Screenshots(g.Path()).empty() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the file written whole
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitProgram(pid, 10000), 0);
  const std::vector<std::string> shots = Screenshots(g.Path());
  ASSERT_EQ(shots.size(), 1u);
  const std::string shot = g.Read(shots[0]);
  EXPECT_EQ(ShotPixel(shot, 497, 150), 0x402040u) << "the choice is up";
  EXPECT_EQ(ShotPixel(shot, 220, 455), 0xC08020u) << "the plate picture";
  // The name box at (48, 426), 6 x 14 + 28 = 112 wide: the name's strokes, in
  // the grey of the page drawn again (read text).
  int strokes = 0;
  for (int y = 426; y < 462; ++y)
    for (int x = 48; x < 160; ++x) {
      const uint32_t p = ShotPixel(shot, x, y);
      strokes += (p & 0xFF) >= 0x70 && (p & 0xFF) == (p >> 16) && (p & 0xFF) == ((p >> 8) & 0xFF);
    }
  EXPECT_GT(strokes, 60) << "the speaker's name on the plate";
}
