// Whole-program runs of choices: automatic play through a choice (the icon bar
// turns automatic play on at a click wait, and the choice that follows takes
// the first text after its delay although the pointer rests on that text), and
// the question the jump to the next choice stops at.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <thread>

#include "fixtures/bmp_writer.h"
#include "fixtures/game_folder.h"
#include "fixtures/psd_writer.h"
#include "fixtures/screenshot.h"
#include "fixtures/wait_until.h"
#include "platform/sjis.h"
#include "script/save_data.h"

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

// Three choices whose longest text, 「記録を読み込む」, sizes the bars. kaleno
// draws each 700-pixel choice picture scaled to that text (196 pixels, 414..610
// about the screen's middle) between its ends (395..415 and 610..640);
// kaleno_gdi draws it whole (162..862, ends 142..162 and 862..892). The real
// pointer lights a bar, and a click takes it, only where that bar is drawn:
// beside it and between two bars nothing is lit and a click takes nothing.
TEST(ChoiceRun, TheBarsAreLitAndTakenOnlyWhereTheyAreDrawn) {
  constexpr uint32_t kBar = 0x204060, kBarLit = 0x80A0C0, kEnd = 0x604020, kEndLit = 0xE0C0A0;
  struct Point {
    int x, y;
    int lit;     // the bar lit there, -1 none
    bool click;  // clicked there
  };
  struct Program {
    bool gdi;
    int barX, endX;  // inside the drawn picture and the drawn right end
    std::vector<Point> points;
  };
  const Program programs[] = {
      {false, 430, 620, {{250, 226, -1, true}, {512, 180, -1, true}, {620, 320, 2, false}, {430, 130, 0, true}}},
      {true, 300, 877, {{100, 226, -1, true}, {512, 180, -1, true}, {877, 320, 2, false}, {250, 130, 0, true}}},
  };
  for (const Program& p : programs) {
    SCOPED_TRACE(p.gdi ? "kaleno_gdi" : "kaleno");
    GameFolder g(p.gdi ? "choice-bars-gdi" : "choice-bars");
    // Bars at y 115, 206 and 297, 40 high.
    g.Write("scr/_Open.scr", "Nwindow 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\n"
                             "window_sel 1 300 0 0 0 212 10 0 0 0 0 sel 0 -4\r\n"
                             "def_sel " + Utf8ToSjis("記録を読み込む") + "\r\ndef_sel " + Utf8ToSjis("はい") +
                                 "\r\ndef_sel " + Utf8ToSjis("いいえ") +
                                 "\r\nselect2 1\r\nF1100=S\r\nflag_update\r\n" + Utf8ToSjis("「おわり」") + "\r\nret\r\n");
    g.Write("cg/_Ret.psd", MakePsd(LayeredPsd({TestPicture(16, 16, 0xFFFFFFFF)}, false)));
    g.Write("cg/sel.psd", MakePsd(LayeredPsd({TestPicture(700, 40, 0xFF000000 | kBar)}, false)));
    g.Write("cg/sel_S.psd", MakePsd(LayeredPsd({TestPicture(700, 40, 0xFF000000 | kBarLit)}, false)));
    g.Write("cg/_WinSelL.psd", MakePsd(LayeredPsd({TestPicture(20, 40, 0xFF000000 | kEnd)}, false)));
    g.Write("cg/_WinSelR.psd", MakePsd(LayeredPsd({TestPicture(30, 40, 0xFF000000 | kEnd)}, false)));
    g.Write("cg/_WinSelL_S.psd", MakePsd(LayeredPsd({TestPicture(20, 40, 0xFF000000 | kEndLit)}, false)));
    g.Write("cg/_WinSelR_S.psd", MakePsd(LayeredPsd({TestPicture(30, 40, 0xFF000000 | kEndLit)}, false)));
    // At each point: the pointer moves there, a screenshot, and once the test
    // has read it, the click.
    std::string input = "KALENO_INPUT=0:wait@";
    for (size_t i = 0; i < p.points.size(); ++i) {
      const std::string at = std::to_string(p.points[i].x) + ":" + std::to_string(p.points[i].y);
      input += ",300:move@" + at + ",1000:key@S,0:after@seen" + std::to_string(i);
      if (p.points[i].click) input += ",0:click@" + at;
    }
    const int pid = g.Start({"OpenDebugMode"}, "", p.gdi, {input});
    for (size_t i = 0; i < p.points.size(); ++i) {
      SCOPED_TRACE("point " + std::to_string(i));
      std::string shot;
      const bool taken = WaitUntil(
          [&] {
            const auto shots = Screenshots(g.Path());
            if (shots.empty()) return false;
            shot = g.Read(shots[0]);
            if (shot.size() < 54 + 1024 * 600 * 3) return false;
            std::filesystem::remove(g.Path() + "/" + shots[0]);
            return true;
          },
          30000, 20);
      if (!taken) break;
      for (int k = 0; k < 3; ++k) {
        const int y = 119 + 91 * k;
        const bool lit = p.points[i].lit == k;
        EXPECT_EQ(ShotPixel(shot, p.barX, y), lit ? kBarLit : kBar) << "bar " << k;
        EXPECT_EQ(ShotPixel(shot, p.endX, y), lit ? kEndLit : kEnd) << "right end " << k;
      }
      g.Write("seen" + std::to_string(i), "");
    }
    // Only the last click took a choice: the first.
    EXPECT_TRUE(g.WaitForByte("Save000.dat", sizeof(tagSAVE_DATA), offsetof(tagSAVE_DATA, Flags) + 1100, 1, 30000));
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitProgram(pid, 10000), 0);
  }
}
