// Whole-program runs of the message window: text needs a window first.
#include <gtest/gtest.h>
#include <signal.h>

#include "fixtures/game_folder.h"
#include "platform/sjis.h"

namespace {
std::vector<std::string> Texts(const std::vector<BoxLine>& boxes) {
  std::vector<std::string> out;
  for (const BoxLine& b : boxes) out.push_back(b.caption + ": " + b.text);
  return out;
}
}  // namespace

// Text before any window statement shows the error and ends the program at
// once, with exit code 0 and without the quit question.
TEST(MessageRun, TextBeforeAnyWindowEndsTheProgram) {
  GameFolder g("text-before-window");
  g.Write("scr/_Open.scr", "N" + Utf8ToSjis("こんにちは") + "\r\nA=1\r\n");
  auto r = g.Run({"OpenDebugMode"});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(Texts(r.boxes),
            (std::vector<std::string>{"Debug: _Open(1)\\nwindow が定義されていません \\nこんにちは"}));
}

// After a window the same text is laid out on the real display (pages not
// waited for here), and the script goes on to its end.
TEST(MessageRun, TextAfterAWindowIsShownAndTheScriptGoesOn) {
  GameFolder g("text-after-window");
  g.Write("scr/_Open.scr", "Nwindow 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\nauto_ret_on\r\nmsg2 " +
                               Utf8ToSjis("花子") + "\r\n" + Utf8ToSjis("「こんにちは」") +
                               "\r\nret\r\ngoto nowhere\r\n");
  auto r = g.Run({"OpenDebugMode"});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(Texts(r.boxes),
            (std::vector<std::string>{"Debug: _Open(7)\\nラベルが見つからない nowhere\\ngoto nowhere"}));
}

namespace {
// Runs a page and captures its frame; the rows of the message window (y 420
// and below) of the first frame captured, as stored in the 24-bit BMP.
std::string WindowRowsOfPage(const std::string& name, const std::string& page) {
  GameFolder g(name);
  g.Write("scr/_Open.scr", "Nwindow 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\n" + page +
                               "capture_start\r\nwait 0.1\r\ncapture_end\r\n");
  int pid = g.Start({"OpenDebugMode"});
  bool ended = WaitForBox(g, "最後まで実行しました");
  kill(pid, SIGKILL);
  WaitProgram(pid, 10000);
  if (!ended || !g.Exists("0000_00.bmp")) return "";
  const std::string frame = g.Read("0000_00.bmp");
  const size_t stride = (1024 * 3 + 3) & ~size_t{3};
  const size_t rows = 600 - 420;  // bottom-up: the window's rows come first
  return frame.size() >= 54 + rows * stride ? frame.substr(54, rows * stride) : "";
}
}  // namespace

// A line split into two text statements after half-width characters (the
// space ends the first token) looks as the same line written whole: the second
// statement starts where the last half-width character ended, also after an
// odd count of them and under a hanging indent.
TEST(MessageRun, TextGoesOnRightAfterHalfWidthCharacters) {
  const std::string split = Utf8ToSjis("ホイールを上に回すか、LOG アイコンを押して\r\n"
                                       "「あL い」\r\n"
                                       "あAB いう\r\n");
  const std::string whole = Utf8ToSjis("ホイールを上に回すか、LOGアイコンを押して\r\n"
                                       "「あLい」\r\n"
                                       "あABいう\r\n");
  const std::string a = WindowRowsOfPage("split-after-half-width", split);
  const std::string b = WindowRowsOfPage("whole-line", whole);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(b.find_first_not_of('\0'), std::string::npos) << "the text is drawn";
  EXPECT_TRUE(a == b) << "the split lines are drawn elsewhere than the whole ones";
}
