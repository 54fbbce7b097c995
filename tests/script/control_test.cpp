/*
 * Runs short scripts through the interpreter that ScriptTest provides and compares what they leave
 * behind: variables, the save record, engine globals and the error list. The scripts cover jumps,
 * script changes, waits, timers, random numbers, flag loading and some small engine words. Time is
 * the global g_now, which the clock hooks read and a sleep advances, so Timed can measure a
 * ten-second wait without real delay. Variables survive from one RunText to the next within a
 * test, so later steps either build on them or reset them first.
 */
#include <climits>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>

#include "files/list.h"
#include "graphics/dib.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/sjis.h"
#include "script/command_table.h"
#include "script/debug_flags.h"
#include "script/input_words.h"
#include "script/script_fixture.h"
#include "settings/random.h"
#include "settings/settings.h"

namespace {
// A clock the waits run on: sleeping moves it on, nothing is real time.
int64_t g_now = 0;
int64_t FakeNow() { return g_now; }
void FakeSleep(int64_t ms) { g_now += ms; }
}  // namespace

class ControlTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    // g_now is a global and keeps its value between tests, and one test moves it close to 2^32, so
    // each test starts again from the same moment.
    g_now = 1000000;
    SetClockHook(FakeNow, FakeSleep);
    InputHeldMask = InputPressedMask = 0;
  }
  // The modes, masks and flags put back here are mostly globals that would leak into the next
  // test. The base teardown comes last because script is still used above it.
  void TearDown() override {
    SetClockHook(nullptr);
    InputHeldMask = InputPressedMask = 0;
    EffectClickCancel = EffectWaitCancel = SkipEffect = 0;
    DebugIgnoreBranches = 0;
    FrameCapture = 0;
    script->SetAutoMode(false);
    script->SetSkipMode(false);
    ScriptTest::TearDown();
  }
  // Fake milliseconds the script took.
  int64_t Timed(const std::string& text) {
    // The EXPECT does not stop the function, so a script that fails still yields the time it used.
    int64_t start = g_now;
    EXPECT_EQ(RunText(text), 1) << text;
    return g_now - start;
  }
};

TEST_F(ControlTest, GotoFindsItsLabelFromTheTop) {
  // A goes to 2, the condition holds and jumps back, A goes to 3 and the block is skipped. The
  // second goto then passes over B=1, so B stays 0 and C copies 3.
  EXPECT_EQ(RunText("A=1\r\n@back\r\nA+=1\r\n[A<3]{\r\ngoto back\r\n}\r\ngoto end\r\nB=1\r\n@end\r\nC=A"), 1);
  EXPECT_EQ(Var('A'), 3);
  EXPECT_EQ(Var('B'), 0);
  EXPECT_EQ(Var('C'), 3);
  EXPECT_TRUE(g_scriptErrors.empty());
  // The name is matched after one '@': "@x" looks for "@@x".
  EXPECT_EQ(RunText("goto @x\r\nA=9\r\n@@x\r\nB=9"), 1);
  // A still holds the 3 of the first script; a 9 would mean that the statement after the goto had
  // run.
  EXPECT_EQ(Var('A'), 3);
  EXPECT_EQ(Var('B'), 9);
}

// An empty quoted token (`vo ""` stands before most messages) or a stray NUL
// byte is not the end of the script: goto scans on past it, and so does the
// statement reader.
TEST_F(ControlTest, EmptyTokensDoNotEndTheScriptOrTheLabelScan) {
  // A literal "\0" converted to a string would end at the NUL and add nothing, so the count
  // constructor is used to get one real zero byte.
  const std::string nul(1, '\0');
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"forward past vo", "goto later\r\nvo \"\"\r\nA=9\r\n@later\r\nB=1"},
      {"backward past vo", "vo \"\"\r\n@back\r\nA+=1\r\nvo \"\"\r\n[A<2]{\r\ngoto back\r\n}\r\nB=A"},
      {"a bare quoted token", "\"\"\r\ngoto later\r\n\"\"\r\nA=9\r\n@later\r\nB=1"},
      {"a NUL byte", "goto later\r\n" + nul + "A=9\r\n@later\r\n" + nul + "\r\nB=1"},
  };
  for (const Case& c : cases) {
    // The backward case needs A to start at 0: it becomes 1, jumps back, becomes 2 and is copied
    // to B. The other rows leave B at 1, hence the test for at least 1.
    SaveData.Vars[0] = SaveData.Vars[1] = 0;
    g_scriptErrors.clear();
    EXPECT_EQ(RunText(c.text), 1) << c.what;
    EXPECT_NE(Var('A'), 9) << c.what;
    EXPECT_GE(Var('B'), 1) << c.what;
    EXPECT_EQ(Messages(), std::vector<std::string>{}) << c.what;
  }
  // A missing label is reported at the real end of the script.
  g_scriptErrors.clear();
  EXPECT_EQ(RunText("goto nowhere\r\nvo \"\"\r\nA=1\r\n\"\"\r\n"), 0);
  ASSERT_EQ(g_scriptErrors.size(), 1u);
  EXPECT_EQ(g_scriptErrors[0].message, "ラベルが見つからない nowhere");
  EXPECT_EQ(g_scriptErrors[0].line, 5);
}

TEST_F(ControlTest, GotoWithoutItsLabelEndsTheProgramUnlessBranchesAreIgnored) {
  std::strcpy(SaveData.ScriptName, "chap1");
  EXPECT_EQ(RunText("A=1\r\ngoto nowhere\r\nB=1"), 0);
  ASSERT_EQ(g_scriptErrors.size(), 1u);
  EXPECT_EQ(g_scriptErrors[0].message, "ラベルが見つからない nowhere");
  EXPECT_EQ(g_scriptErrors[0].script, "chap1");
  EXPECT_EQ(g_scriptErrors[0].source, "goto nowhere");
  g_scriptErrors.clear();
  // With the flag set, the same missing label is neither reported nor fatal, and B=1 after it
  // runs.
  DebugIgnoreBranches = 1;
  EXPECT_EQ(RunText("goto nowhere\r\nB=1"), 1);
  EXPECT_EQ(Var('B'), 1);
  EXPECT_TRUE(g_scriptErrors.empty());
}

TEST_F(ControlTest, ChangeCarriesTheStateIntoTheNextScript) {
  WriteScript("next", "B=A+1\r\n");
  // B=5 shows that the new script saw A=4, and A=99 behind the change is never reached.
  EXPECT_EQ(RunText("A=4\r\nchange next\r\nA=99"), 1);
  EXPECT_STREQ(SaveData.ScriptName, "next");
  EXPECT_STREQ(script->ScriptPath, "scr\\next.scr");
  EXPECT_EQ(Var('A'), 4);
  EXPECT_EQ(Var('B'), 5);
  // A missing script is reported and the statement is passed over.
  script->SetSkipMode(true);
  EXPECT_EQ(RunText("change gone\r\nC=1"), 1);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"ファイルが存在しない scr\\gone.scr"}));
  EXPECT_EQ(Var('C'), 1);
  // The skip mode switched on before the run is off again, even though the script named by the
  // change was not found.
  EXPECT_FALSE(script->IsSkipMode());
  // A script that exists but cannot be loaded ends the program.
  { std::ofstream(dir.Path() + "/scr/empty.scr"); }
  // The temporary stream created a file of zero bytes and closed it at the brace, before the
  // script asks for it. Unlike the missing file, this one gives 0.
  EXPECT_EQ(RunText("change empty"), 0);
}

TEST_F(ControlTest, TitleResetsTheRecordAndStartsTheOpeningScript) {
  WriteScript("_Open", "B=2\r\n");
  script->FastForward = 1;
  script->SetAutoMode(true);
  DebugAutoSelect = 1;
  // A and flag 1500 are set first so that their zeros prove the reset; C=1 stands after title and
  // must not run.
  EXPECT_EQ(RunText("A=5\r\nF1500=3\r\ntitle\r\nC=1"), 1);
  EXPECT_STREQ(SaveData.ScriptName, "_Open");
  EXPECT_EQ(Var('A'), 0);
  EXPECT_EQ(SaveData.Flags[1500], 0);
  EXPECT_EQ(Var('B'), 2);
  EXPECT_EQ(Var('C'), 0);
  EXPECT_EQ(script->FastForward, 0);
  EXPECT_FALSE(script->IsAutoMode());
  EXPECT_EQ(DebugAutoSelect, 0);
}

TEST_F(ControlTest, DefinePairsGoToTheirDictionaries) {
  // A hex escape swallows each hex digit that follows it, so the space before F5 also ends \xa0.
  EXPECT_EQ(RunText("define \x82\xa0 F5\r\ndef_cg EV01 F300"), 1);
  EXPECT_STREQ(Defines.Find("\x82\xa0", true), "F5");
  // The key was defined as EV01 and is found as ev01, so this lookup does not depend on case.
  EXPECT_STREQ(CgDefines.Find("ev01", false), "F300");
}

TEST_F(ControlTest, WaitDurationsFromATable) {
  struct Case {
    const char* script;
    int64_t ms;
    std::vector<std::string> messages;
  } cases[] = {
      {"wait 2", 2000, {}},
      {"wait 1.5", 1500, {}},
      {"wait 0.25", 250, {}},
      {"wait 1,5", 1000, {"不正な文字があります 1,5"}},
      {"A=3\r\nsleep A-1", 2000, {}},
      {"wait 0-3", 0, {}},
  };
  // "1,5" is read up to the comma and waits one second, A-1 with A=3 gives two, and 0-3 is
  // negative and waits for nothing.
  for (const auto& c : cases) {
    g_scriptErrors.clear();
    int64_t t = Timed(c.script);
    EXPECT_GE(t, c.ms) << c.script;
    EXPECT_LE(t, c.ms + 16) << c.script;  // one frame at most beyond
    EXPECT_EQ(Messages(), c.messages) << c.script;
  }
}

TEST(DecimalParameters, ReadWithoutTheLocaleAndKeptFiniteAndInRange) {
  const struct {
    const char* text;
    double value;
  } rows[] = {
      {"1.5", 1.5},     {"  +2.25", 2.25}, {"-0.5", -0.5},   {"3", 3.0},       {"7x", 7.0},
      {".5", 0.5},      {"", 0.0},         {"abc", 0.0},     {"1,5", 1.0},     {"99", 64.0},
      {"-1e9", -64.0},  {"1e-999", 0.0},   {"nan", -7.0},    {"-inf", -7.0},   {"infinity", -7.0},
      {"1e999", -7.0},  {"-1e+999", -7.0}, {"1e-3", 0.001},  {"-", 0.0},       {"0x10", 0.0},
  };
  // The arguments are the text, the lowest and highest value, and the fallback. "99" is held at
  // 64, "1e-999" sinks to 0, and "nan" or an overflowing "1e999" gives the fallback -7.
  for (const auto& r : rows) EXPECT_EQ(ReadDecimal(r.text, -64, 64, -7), r.value) << r.text;
  // Out of range on the low side the lowest value, also for text without a number.
  EXPECT_EQ(ReadDecimal("x", 1, 2, 9), 1.0);
}

TEST_F(ControlTest, WaitsRunAcrossTheWrapOfA32BitTickCount) {
  // The clock passes 2^32 half a second into the first wait. The total stays at 3 seconds, not 5,
  // because timer_wait counts from the reset.
  g_now = (int64_t{1} << 32) - 500;
  int64_t t = Timed("timer_reset\r\nwait 2\r\ntimer_wait 3\r\ntimer_get");
  EXPECT_GE(t, 3000);
  EXPECT_LE(t, 3016);
  EXPECT_EQ(Var('A'), 3);
}

TEST_F(ControlTest, AClickEndsWaitOnlyWhenAllowedAndNeverSleep) {
  struct Case {
    const char* script;
    uint8_t clickCancel;
    bool ends;
  } cases[] = {
      {"wait 10", 1, true},
      {"wait 10", 0, false},
      {"sleep 10", 1, false},
      {"timer_reset\r\ntimer_wait 10", 1, true},
  };
  for (auto c : cases) {
    // Clears the C = 1 that the row before may have left.
    SaveData.Reset();
    EffectClickCancel = c.clickCancel;
    InputPressedMask = INPUT_DECIDE;
    int64_t t = Timed(c.script);
    if (c.ends)
      EXPECT_LE(t, 16) << c.script;
    else
      EXPECT_GE(t, 10000) << c.script;
    // A click seen by a cancellable wait is consumed and leaves C = 1 either way.
    bool seen = std::strncmp(c.script, "sleep", 5) != 0;
    EXPECT_EQ(Var('C'), seen ? 1 : 0) << c.script;
    EXPECT_EQ(InputPressedMask, seen ? 0u : INPUT_DECIDE) << c.script;
  }
}

TEST_F(ControlTest, CtrlSkipAndTheWaitCancelSettingCutWaitsShort) {
  // The pump reads the Ctrl key itself each pass.
  SetCtrlKeyHook([] { return true; });
  EXPECT_LE(Timed("wait 5"), 16);
  // Ctrl is still held here, yet sleep runs its full second.
  EXPECT_GE(Timed("sleep 1"), 1000);
  SetCtrlKeyHook(nullptr);
  // Removing the hook does not clear a bit already in the mask, and a leftover Ctrl would hide
  // whether skip mode alone cuts the wait.
  InputHeldMask = 0;
  script->SetSkipMode(true);
  EXPECT_LE(Timed("wait 5"), 16);
  script->SetSkipMode(false);
  script->SetAutoMode(true);
  EXPECT_GE(Timed("wait 1"), 1000);
  // Auto mode alone leaves the wait at full length, as the line above shows; together with
  // SkipEffect it ends within a frame.
  SkipEffect = 1;
  EXPECT_LE(Timed("wait 5"), 16);
  script->SetAutoMode(false);
  EffectWaitCancel = 1;
  // This setting gives exactly 0, not even one frame, while timer_wait ignores it.
  EXPECT_EQ(Timed("wait 5"), 0);
  EXPECT_GE(Timed("timer_reset\r\ntimer_wait 1"), 1000);
  // Fast-forward passes cancellable waits at once.
  EffectWaitCancel = 0;
  ASSERT_TRUE(Load("wait 5"));
  script->FastForward = 1;
  int64_t start = g_now;
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(g_now - start, 0);
}

TEST_F(ControlTest, TimerWaitCountsFromTheResetAndTimerGetGivesSeconds) {
  EXPECT_GE(Timed("timer_reset\r\nwait 2\r\ntimer_wait 5\r\ntimer_get"), 5000);
  // TimerBase is the moment of the reset on the same clock; a timer_wait counted from its own
  // start would end near 7000.
  EXPECT_LE(g_now - script->TimerBase, 5016);
  EXPECT_EQ(Var('A'), 5);
}

TEST_F(ControlTest, FrameCaptureCountsFrames) {
  // 2000 ms become 120 frames of 16 ms each (the first may be shorter).
  int64_t t = Timed("capture_start\r\nwait 2\r\ncapture_end");
  // The wait counts 120 frames at 60 a second, but each moves the clock by 16 ms, so it ends at
  // about 1920 ms, before the 2000 asked for.
  EXPECT_GE(t, 119 * 16);
  EXPECT_LE(t, 120 * 16);
  EXPECT_EQ(FrameCapture, 0);
}

TEST_F(ControlTest, RandomStaysInRange) {
  SeedEngineRandom(12345);
  std::set<int32_t> seen;
  ASSERT_TRUE(Load("random 6\r\n"));
  for (int i = 0; i < 300; ++i) {
    // Sets the reader back so that the one loaded statement runs again. The fixed seed makes the
    // 300 draws repeatable.
    script->Position = 1;
    ASSERT_EQ(script->ExecuteStatement(), 1);
    int32_t r = Var('R');
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 6);
    seen.insert(r);
  }
  EXPECT_EQ(seen.size(), 6u);
  // The 77 makes sure that the 0 checked below was written by the command.
  SaveData.Vars['R' - 'A'] = 77;
  EXPECT_EQ(RunText("random 0"), 1);
  EXPECT_EQ(Var('R'), 0);
  for (const char* n : {"0-6", "1", "2147483647"}) {
    EXPECT_EQ(RunText(std::string("random ") + n), 1);
    EXPECT_GE(Var('R'), 0) << n;
  }
  // The same seed gives the same run.
  SeedEngineRandom(99);
  int32_t a = EngineRandom();
  SeedEngineRandom(99);
  EXPECT_EQ(EngineRandom(), a);
}

TEST_F(ControlTest, FlagLoadTakesTheFileAndStartsAFreshPlay) {
  auto file = std::make_unique<tagSAVE_DATA>();
  file->Flags[1500] = 8;
  file->Flags[5] = 9;
  file->Vars[0] = 5;
  file->BacklogHead = 12345;
  std::memset(file->BgmName, 'm', sizeof file->BgmName);  // no terminator
  std::strcpy(file->SlotName[2], "bg01");
  { std::ofstream(dir.Path() + "/Save000.dat", std::ios::binary).write(reinterpret_cast<char*>(file.get()), 5000); }
  // The file holds 5000 bytes of the record, and this entry lies behind them, so the load must
  // leave it alone.
  SaveData.Backlog[5].ReadId = 4;  // beyond the short file: kept
  EXPECT_EQ(RunText("flag_load 0"), 1);
  EXPECT_EQ(SaveData.Flags[1500], 8);
  // EXPECT_EQ takes references; the unary plus hands it a copy, as a member that a reference
  // cannot bind to would need.
  EXPECT_EQ(+SaveData.Backlog[5].ReadId, 4);
  EXPECT_EQ(SaveData.Flags[5], 0);
  EXPECT_EQ(Var('A'), 0);
  EXPECT_EQ(+SaveData.BacklogHead, 0);
  EXPECT_STREQ(SaveData.ScriptName, "_Open");
  EXPECT_STREQ(SaveData.SlotName[2], "");
  // The file's name had no terminator, so the load must have put one in the last place.
  EXPECT_EQ(std::strlen(SaveData.BgmName), 63u);
  // No file: only the fresh-play part.
  SaveData.Flags[7] = 1;
  EXPECT_EQ(RunText("flag_load 3"), 1);
  EXPECT_EQ(SaveData.Flags[7], 0);
  // The fresh start clears low flags such as 7 but keeps 1500 from the earlier load, whereas title
  // clears 1500 too.
  EXPECT_EQ(SaveData.Flags[1500], 8);
  EXPECT_TRUE(g_scriptErrors.empty());
}

TEST_F(ControlTest, SmallEngineCommands) {
  std::strcpy(UserName, "");
  ForceFaceWindow = 0;
  EXPECT_EQ(RunText("set_read_mode 257\r\nname_check\r\nget_d3d_mode\r\nforth_kao_win\r\nkaisou_end\r\n"
                    "set_ff x\r\nmacro y\r\nending z\r\nminigame\r\nmap\r\nchar_sel\r\n\\n\r\n\\i\r\n\\k\r\nB=1"),
            1);
  // 257 does not fit a byte; the stored 1 equals 257 & 0xFF.
  EXPECT_EQ(SaveData.Flags[FLAG_READ_MARKS_OFF], 1);
  EXPECT_EQ(Var('V'), 1);
  EXPECT_EQ(Var('A'), Direct3DMode ? 1 : 0);
  EXPECT_EQ(ForceFaceWindow, 1);
  // Reaching B=1 without errors shows that the words before it are known and that x, y and z were
  // taken as arguments, not read as commands.
  EXPECT_EQ(Var('B'), 1);
  EXPECT_TRUE(g_scriptErrors.empty());
  std::strcpy(UserName, "A");
  EXPECT_EQ(RunText("name_check"), 1);
  EXPECT_EQ(Var('V'), 0);
  // UserName is a global that TearDown does not reset.
  UserName[0] = 0;
}
