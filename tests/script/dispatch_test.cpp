/*
 * Checks how the interpreter turns words into commands: the command table and its lookup, then the
 * handling of unknown words, comments, labels, over-long tokens and the end of the script. Most
 * tests run a text and read the variables and the error list; the end-of-script test steps by
 * single statements, since a finished script keeps returning 1.
 */
#include <cstring>
#include <set>
#include <string>

#include "platform/clock.h"
#include "platform/sjis.h"
#include "script/command_table.h"
#include "script/script_fixture.h"

class DispatchTest : public ScriptTest {};

TEST_F(DispatchTest, TheTableHoldsEveryWordOnce) {
  // Equal counts mean that no two rows share a word. Adding a command changes both numbers.
  EXPECT_EQ(CommandRowCount(), 214u);
  EXPECT_EQ(CommandWordCount(), 214u);
  struct Case {
    const char* word;
    bool window;
  } cases[] = {
      {"bg1", true},     {"bg1_", false},      {"ev1_cf", true},    {"ev1_", false},   {"sp3", false},
      {"sp3_cf", true},  {"fo2", true},        {"fi2", false},      {"set_alpha2", true}, {"move_xywait", true},
      {"date_disp2", true}, {"shake3", true},  {"ef2", true},       {"effect", false}, {"fade_sp4", true},
      {"trans_sp4", false}, {"sp_wait", true}, {"msg", false},      {"goto", false},   {"\\k", false},
  };
  for (auto c : cases) {
    const CommandEntry* e = FindCommand(c.word);
    ASSERT_NE(e, nullptr) << c.word;
    EXPECT_EQ(e->window != 0, c.window) << c.word;
  }
  EXPECT_EQ(FindCommand("GOTO"), nullptr);  // case-sensitive
  EXPECT_EQ(FindCommand("goto "), nullptr);
  const CommandEntry* vol = FindCommand("vol");
  EXPECT_EQ(vol->args.n[1], -1);
  EXPECT_STREQ(FindCommand("effect")->args.text[1], "255");
  EXPECT_EQ(FindCommand("bgm")->args.text[0], nullptr);
}

TEST_F(DispatchTest, UnknownWordsAreReportedAndExecutionGoesOn) {
  EXPECT_EQ(RunText("foo bar\r\nA=1"), 1);
  // After an unknown word reading resumes at the next token, not the next line, so bar is reported
  // as well.
  EXPECT_EQ(Messages(), (std::vector<std::string>{"未定義のコマンド foo", "未定義のコマンド bar"}));
  EXPECT_EQ(Var('A'), 1);
  ASSERT_EQ(g_scriptErrors.size(), 2u);
  EXPECT_EQ(g_scriptErrors[0].line, 1);
  EXPECT_EQ(g_scriptErrors[0].source, "foo bar");
}

TEST_F(DispatchTest, CommentsLabelsAndBracesArePassedOver) {
  EXPECT_EQ(RunText("; A=1 comment\r\n@label\r\n;\r\nB=2 ; trailing\r\n"), 1);
  EXPECT_EQ(Var('A'), 0);
  EXPECT_EQ(Var('B'), 2);
  EXPECT_TRUE(g_scriptErrors.empty());
  // A two-byte token holding '=' is an assignment, not text.
  EXPECT_EQ(RunText(std::string(SJ("ぬ")) + "=1"), 0);
  // Only variables and flags written in their own form can be assigned, so this token is reported
  // and the run gives 0.
  EXPECT_EQ(Messages(), (std::vector<std::string>{"代入できない ぬ"}));
}

TEST_F(DispatchTest, EndOfScriptIsAnnouncedOnceAndTheProgramStaysUp) {
  ASSERT_TRUE(Load("A=1\r\n"));
  EndOfScriptNotice = 1;
  EXPECT_EQ(script->ExecuteStatement(), 1);
  // The first call ran A=1; this one meets the end, reports it and clears the notice flag.
  EXPECT_EQ(script->ExecuteStatement(), 1);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"最後まで実行しました "}));
  EXPECT_EQ(EndOfScriptNotice, 0);
  // Later passes idle a moment each and say nothing.
  static int64_t now = 0;
  SetClockHook([] { return now; }, [](int64_t ms) { now += ms; });
  EXPECT_EQ(script->ExecuteStatement(), 1);
  SetClockHook(nullptr);
  EXPECT_GE(now, 100);
  EXPECT_EQ(g_scriptErrors.size(), 1u);
}

TEST_F(DispatchTest, LongTokensAndLinesStayInTheirBuffers) {
  std::string longWord(3000, 'w');
  std::string longLabel = "goto " + std::string(100, 'L') + "\r\n@" + std::string(63, 'L') + "\r\nA=1";
  EXPECT_EQ(RunText(longWord + "\r\nB=1"), 1);
  EXPECT_EQ(Var('B'), 1);
  g_scriptErrors.clear();
  // The goto names 100 letters and the label has 63, so both match only because the name is cut to
  // 63.
  EXPECT_EQ(RunText(longLabel), 1);
  EXPECT_EQ(Var('A'), 1);
}
