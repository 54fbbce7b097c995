#include <climits>
#include <cstring>

#include "files/list.h"
#include "platform/sjis.h"
#include "script/debug_flags.h"
#include "script/script_fixture.h"

class ExpressionTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    ASSERT_TRUE(Load("\r\n"));
  }
  void TearDown() override {
    DebugIgnoreBranches = 0;
    ScriptTest::TearDown();
  }
};

TEST_F(ExpressionTest, LeftToRightValuesFromATable) {
  SaveData.Vars['A' - 'A'] = 7;
  SaveData.Vars['B' - 'A'] = INT_MIN;
  SaveData.Vars['C' - 'A'] = -1;
  SaveData.Vars['F' - 'A'] = 42;
  SaveData.Flags[12] = 200;
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"-5", -5},           {"2+3*4", 20},      {"3*-2", 1},         {"", 0},
      {"5^3", 6},           {"A", 7},           {"ABC", 7},          {"F", 42},
      {"F12", 200},         {"F12+A", 207},     {"12ab", 12},        {"7/2", 3},
      {"0-7/2", -3},        {"0-7%3", -1},      {"7%0", 7},          {"5/0", 5},
      {"B/C", INT_MIN},     {"B%C", INT_MIN},   {"2147483647+1", INT_MIN},
      {"99999999999", INT_MAX}, {"6&3", 2},     {"6|3", 7},          {"A*A*A", 343},
  };
  for (auto c : cases) EXPECT_EQ(script->EvaluateExpression(c.text), c.value) << c.text;
  EXPECT_TRUE(g_scriptErrors.empty());
}

TEST_F(ExpressionTest, BadExpressionsReportAndGiveTheErrorValue) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"F2048", "フラグの範囲を超えている F2048"},
      {"1+", "パラメータが不正 1+"},
      {"a+1", "パラメータが不正 a+1"},
      {"(1)", "パラメータが不正 (1)"},
      {"1 + 2", "パラメータが不正 1 + 2"},
      {"1+\x82", "パラメータが不正 1+\xEF\xBF\xBD"},  // a lone lead byte at the end
  };
  for (auto c : cases) {
    g_scriptErrors.clear();
    EXPECT_EQ(script->EvaluateExpression(c.text), CScript::kErrorValue) << c.text;
    EXPECT_EQ(Messages(), (std::vector<std::string>{c.message})) << c.text;
  }
}

TEST_F(ExpressionTest, AssignmentsStoreWrapAndClamp) {
  struct Case {
    std::string script;
    int flag;  // -1: check the variable
    char var;
    int32_t want;
  } cases[] = {
      {"A=5", -1, 'A', 5},
      {"A=5\r\nA+=3\r\nA*=4\r\nA-=2\r\nA/=3", -1, 'A', 10},
      {"A=300", -1, 'A', 300},
      {"A=9\r\nA/=0", -1, 'A', 9},
      {"A=2147483647\r\nA+=1", -1, 'A', INT_MIN},
      {"F5=300", 5, 0, 255},
      {"F5=250\r\nF5+=10", 5, 0, 255},
      {"F5=3\r\nF5-=5", 5, 0, 0},
      {"F5=7\r\nF5/=0", 5, 0, 7},
      {"F5=100\r\nF5*=2147483647", 5, 0, 255},
      {"B=1\r\nF100+B=7", 101, 0, 7},
      {"A=5\r\nF2047=A*A", 2047, 0, 25},
      {"Z=F", -1, 'Z', 0},
      {"Q=\x82", -1, 'Q', INT_MIN},  // the evaluator's error value is stored
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    SaveData.Reset();
    EXPECT_EQ(RunText(c.script), 1);
    if (c.flag >= 0)
      EXPECT_EQ(SaveData.Flags[c.flag], c.want);
    else
      EXPECT_EQ(Var(c.var), c.want);
  }
}

TEST_F(ExpressionTest, AssignmentErrorsEndTheProgram) {
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"=5", "代入できない "},
      {"a=5", "代入できない a"},
      {"F3000=1", "フラグの範囲を超えている F3000"},
      {"B=1\r\nF2047+B=1", "フラグの範囲を超えている F2047+B"},
  };
  for (auto c : cases) {
    g_scriptErrors.clear();
    EXPECT_EQ(RunText(c.script), 0) << c.script;
    EXPECT_EQ(Messages(), (std::vector<std::string>{c.message})) << c.script;
  }
  // Blanks around the operator make separate statements.
  g_scriptErrors.clear();
  EXPECT_EQ(RunText("A = 1"), 0);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"未定義のコマンド A", "代入できない "}));
}

TEST_F(ExpressionTest, DefinesStandForOperandsInAssignments) {
  const std::string hp = SJ("体力");
  const std::string bonus = SJ("おまけ");
  EXPECT_EQ(RunText("define " + hp + " F20\r\ndefine " + bonus + " 4\r\n" + hp + "=3\r\n" + hp + "+=" + bonus +
                    "\r\nA=" + hp),
            1);
  EXPECT_EQ(SaveData.Flags[20], 7);
  EXPECT_EQ(Var('A'), 7);
  EXPECT_TRUE(g_scriptErrors.empty());
  // A long define value never overruns the statement buffer.
  const std::string big = SJ("巨大");
  ASSERT_TRUE(Defines.Set(big.c_str(), std::string(63, '9').c_str()));
  std::string many = "A=";
  for (int i = 0; i < 300; ++i) many += big + "+";
  many += "1";
  // The cut line's tail is a text statement of its own: it needs a window.
  EXPECT_EQ(RunText("window 0 0 0 0 100 0 0 20 3 NULL 0 0\r\n" + many), 1);
}

TEST_F(ExpressionTest, ConditionsEnterOrSkipTheirBlocks) {
  struct Case {
    const char* condition;
    bool enters;
  } cases[] = {
      {"[A=1]", true},        {"[A=2]", false},       {"[A]", false},         {"[1]", false},
      {"[A!2]", true},        {"[A!=1]", true},       {"[A!=2]", false},      {"[A>0]", true},
      {"[A<1]", false},       {"[A>=1]", true},       {"[A<=0]", false},      {"[A=1&B>2]", true},
      {"[A=1&B>3]", false},   {"[A=2|B=3]", true},    {"[1=A]", true},        {"[F7=9]", true},
      {"[F=7]", false},       {"[FX=0]", false},      {"[B=3&A=1|C=5]", true}, {"[A=0|B=0&C=0]", false},
  };
  for (auto c : cases) {
    SaveData.Reset();
    SaveData.Vars[0] = 1;
    SaveData.Vars[1] = 3;
    SaveData.Flags[7] = 9;
    SaveData.Flags[0] = 1;
    std::string text = std::string(c.condition) + "{\r\n  X=1\r\n  [A=1]{\r\n    Y=1\r\n  }\r\n}\r\nZ=1";
    EXPECT_EQ(RunText(text), 1) << c.condition;
    EXPECT_EQ(Var('X'), c.enters ? 1 : 0) << c.condition;
    EXPECT_EQ(Var('Y'), c.enters ? 1 : 0) << c.condition;
    EXPECT_EQ(Var('Z'), 1) << c.condition;
    EXPECT_TRUE(g_scriptErrors.empty()) << c.condition;
  }
}

TEST_F(ExpressionTest, ConditionQuirks) {
  // A blank or a line break inside the brackets is reported and skipped.
  SaveData.Vars[0] = 1;
  EXPECT_EQ(RunText("[A=1 ]{\r\nB=1\r\n}"), 1);
  EXPECT_EQ(Var('B'), 1);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"余分なスペースが入っている "}));
  g_scriptErrors.clear();
  EXPECT_EQ(RunText("[A=1\r\n]{\r\nB=2\r\n}"), 1);
  EXPECT_EQ(Var('B'), 2);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"改行で終わっている ", "改行で終わっている "}));

  // Blanks, line breaks and comments may stand before the brace; braces in a
  // comment or inside two-byte characters do not count.
  g_scriptErrors.clear();
  SaveData.Vars[0] = 2;
  EXPECT_EQ(RunText("[A=1]  \r\n; { not a brace\r\n{\r\n\x81{B=5\r\n; }\r\n}\r\nC=1"), 1);
  EXPECT_EQ(Var('B'), 2);
  EXPECT_EQ(Var('C'), 1);
  EXPECT_TRUE(g_scriptErrors.empty());

  // A define that names a flag may stand in a condition.
  const std::string seen = SJ("既読");
  SaveData.Flags[30] = 4;
  EXPECT_EQ(RunText("define " + seen + " F30\r\n[" + seen + "=4]{\r\nD=1\r\n}"), 1);
  EXPECT_EQ(Var('D'), 1);
}

TEST_F(ExpressionTest, ConditionErrorsFromATable) {
  struct Case {
    const char* script;
    int result;
    std::vector<std::string> messages;
  } cases[] = {
      {"[A=0]\r\nB=1\r\n", 0, {"複文が開始されていない "}},
      {"[A=1]{\r\nB=1\r\n", 0, {"スクリプトの終わりになった "}},
      {"[A=1]}", 0, {"括弧が閉じていない "}},
      {"[A=", 0, {"スクリプトの終わりになった "}},
      {"[A=]{}", 0, {"演算が途中で終わっている "}},
      {"[A&]{}", 0, {"演算が途中で終わっている "}},
      {"[a=1]{}", 0, {"不正な文字 "}},
      {"[A+1]{}", 0, {"不正な文字 "}},
      // A flag number out of range makes the condition false.
      {"[F3000=0]{\r\nB=1\r\n}\r\nC=1", 1, {"フラグの範囲を超えている F3000"}},
  };
  for (const auto& c : cases) {
    g_scriptErrors.clear();
    SaveData.Reset();
    EXPECT_EQ(RunText(c.script), c.result) << c.script;
    EXPECT_EQ(Messages(), c.messages) << c.script;
  }
  EXPECT_EQ(Var('B'), 0);
  EXPECT_EQ(Var('C'), 1);
}

TEST_F(ExpressionTest, IgnoreBranchesEntersEveryBlock) {
  DebugIgnoreBranches = 1;
  EXPECT_EQ(RunText("[A=1]{\r\nB=1\r\n}\r\n[F3000=1]{\r\nC=1\r\n}"), 1);
  EXPECT_EQ(Var('B'), 1);
  EXPECT_EQ(Var('C'), 1);
}

TEST_F(ExpressionTest, BreakLeavesTheBlockAroundTheCurrentOne) {
  SaveData.Vars[0] = 1;
  EXPECT_EQ(RunText("[A=1]{\r\n  [A=1]{\r\n    break\r\n    X=1\r\n  }\r\n  Y=1\r\n}\r\nZ=1\r\n"), 1);
  EXPECT_EQ(Var('X'), 0);
  EXPECT_EQ(Var('Y'), 0);
  EXPECT_EQ(Var('Z'), 1);
  // Braces in comments and two-byte characters do not count; lines do.
  g_scriptErrors.clear();
  SaveData.Reset();
  EXPECT_EQ(RunText("[A=0]{\r\n[A=0]{\r\nbreak ; }\r\n\x81}\r\n}\r\n}\r\nzz\r\n"), 1);
  ASSERT_EQ(g_scriptErrors.size(), 1u);
  EXPECT_EQ(g_scriptErrors[0].message, "未定義のコマンド zz");
  EXPECT_EQ(g_scriptErrors[0].line, 7);
  // Without enough braces the scan stops at the end of the script.
  EXPECT_EQ(RunText("break\r\nA=5\r\n}"), 1);
  EXPECT_EQ(Var('A'), 0);
}
