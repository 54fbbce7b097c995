// A whole-program run of automatic play through a choice: the icon bar turns
// automatic play on at a click wait, and the choice that follows takes the
// first text after its delay although the pointer rests on that text.
#include <gtest/gtest.h>

#include "fixtures/game_folder.h"
#include "fixtures/psd_writer.h"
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
