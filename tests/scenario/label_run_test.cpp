// Whole-program runs of labels: the scan for a goto's label reads past the
// empty voice names written before messages, in the opening script and in a
// script reached with change.
#include <gtest/gtest.h>

#include "fixtures/game_folder.h"
#include "platform/sjis.h"

namespace {
std::vector<std::string> Texts(const std::vector<BoxLine>& boxes) {
  std::vector<std::string> out;
  for (const BoxLine& b : boxes) out.push_back(b.text);
  return out;
}
}  // namespace

// Each unknown word "reachedN" marks a place the run got to; "missedN" lies on
// a path a jump must step over.
TEST(LabelRun, JumpsForwardAndBackPastEmptyVoiceNames) {
  GameFolder g("labels-past-vo");
  const std::string window = "window 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\nauto_ret_on\r\n";
  g.Write("scr/_Open.scr", "N; opening\r\n" + window +
                               "goto later\r\n"
                               "vo \"\"\r\n" + Utf8ToSjis("「とばされる」") + "\r\nret\r\n"
                               "missed1\r\n"
                               "@back\r\n"
                               "reached2\r\n"
                               "change next\r\n"
                               "@later\r\n"
                               "vo \"\"\r\n" + Utf8ToSjis("「こんにちは」") + "\r\nret\r\n"
                               "reached1\r\n"
                               "goto back\r\n");
  g.Write("scr/next.scr", "Nvo \"\"\r\n" + Utf8ToSjis("「つぎ」") + "\r\nret\r\n"
                          "goto later\r\n"
                          "vo \"\"\r\n"
                          "missed2\r\n"
                          "@back\r\n"
                          "reached4\r\n"
                          "goto nowhere\r\n"
                          "@later\r\n"
                          "\"\"\r\n"
                          "reached3\r\n"
                          "vo \"\"\r\n" + Utf8ToSjis("「もどる」") + "\r\nret\r\n"
                          "goto back\r\n");
  auto r = g.Run({"OpenDebugMode"});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0);
  // The missing label is reported at the end of next.scr, after every jump
  // found its place.
  EXPECT_EQ(Texts(r.boxes), (std::vector<std::string>{
                                "_Open(16)\\n未定義のコマンド reached1\\nreached1",
                                "_Open(10)\\n未定義のコマンド reached2\\nreached2",
                                "next(12)\\n未定義のコマンド reached3\\nreached3",
                                "next(8)\\n未定義のコマンド reached4\\nreached4",
                                "next(17)\\nラベルが見つからない nowhere\\ngoto nowhere",
                            }));
}
