// Whole-program runs of the message window: text needs a window first.
#include <gtest/gtest.h>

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
