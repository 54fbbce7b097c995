#include <gtest/gtest.h>

#include "fixtures/game_folder.h"

namespace {
bool HasBox(const std::vector<BoxLine>& boxes, const std::string& caption, const std::string& text) {
  for (auto& b : boxes)
    if (b.caption == caption && b.text == text) return true;
  return false;
}
}  // namespace

// The program runs its opening script; a goto to a label that does not exist
// shows the debug window and closes the program at once, without the quit
// question and without writing the settings or the read registry.
TEST(ProgramRun, GotoToAMissingLabelEndsTheProgramWithoutAsking) {
  GameFolder g("goto-missing");
  g.Write("scr/_Open.scr", "N; opening\r\nA=1\r\nfoo\r\ngoto nowhere\r\nB=1\r\n");
  auto r = g.Run({"OpenDebugMode"});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(HasBox(r.boxes, "Debug", "_Open(3)\\n未定義のコマンド foo\\nfoo"));
  // The line is where the label scan stopped: the end of the script.
  EXPECT_TRUE(HasBox(r.boxes, "Debug", "_Open(6)\\nラベルが見つからない nowhere\\ngoto nowhere"));
  for (auto& b : r.boxes) EXPECT_NE(b.text, "本当に終了してもよろしいですか？");
  // The read marks and the settings are kept; the game state is not saved.
  EXPECT_TRUE(g.Exists("kaleno.ini"));
  EXPECT_TRUE(g.Exists("SaveXXX.dat"));
  EXPECT_FALSE(g.Exists("Save000.dat"));
}
