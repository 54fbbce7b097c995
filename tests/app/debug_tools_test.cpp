// The author's tools on real forms: the editor started with its own argument
// words, the flag viewer following assignments, the unread search, a dropped
// script that the main loop then runs, and the script error window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "app/main_form.h"
#include "app/main_window.h"
#include "dialogs/forms.h"
#include "files/list.h"
#include "files/read_list.h"
#include "fixtures/qt_app.h"
#include "fixtures/temp_dir.h"
#include "graphics/dib.h"
#include "graphics/sprite.h"
#include "platform/boxes.h"
#include "platform/sjis.h"
#include "script/debug_flags.h"
#include "script/save_data.h"
#include "script/script.h"
#include "settings/settings.h"
#include "sound/ds.h"

namespace {
// The hook is installed once as a plain function and forwards here, so a test can swap in lambdas
// that capture its own locals. While this is empty, script errors are dropped.
std::function<void(const ScriptErrorRecord&)> g_onError;
void OnScriptError(const ScriptErrorRecord& r) {
  if (g_onError) g_onError(r);
}

// Gives each test a temporary program folder, debug mode, an empty read list and a new
// interpreter. Message boxes are answered OK and kept in boxes as "caption: text", so a test can
// also prove that none appeared. Nearly all of this is global state, which is why TearDown puts it
// back.
class DebugTools : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApp();
    EnterAsProgramFolder(dir.Path());
    std::filesystem::create_directories(dir.Path() + "/scr");
    DebugMode = 1;
    SaveData.Reset();
    ReadList.Clear();
    SetBoxHook([this](const BoxRecord& r) {
      boxes.push_back(r.caption + ": " + r.text);
      return IDOK;
    });
    SetScriptErrorHook(OnScriptError);
    Script = new CScript;
  }
  void TearDown() override {
    // The handler may refer to locals of the test body, which are gone by now.
    g_onError = nullptr;
    SetScriptErrorHook(nullptr);
    SetBoxHook(nullptr);
    delete Script;
    Script = nullptr;
    DebugMode = 0;
    DebugSkipToLine = 0;
    EditorPath.clear();
    EditorScrPath.clear();
    EditorJumpOption.clear();
    ReadList.Clear();
  }
  // Puts an "N" before the text, so offsets in the file are one higher than in the string passed.
  // Binary mode keeps the \r\n pairs as written.
  void WriteScript(const std::string& name, const std::string& text) {
    std::ofstream(dir.Path() + "/scr/" + name + ".scr", std::ios::binary) << "N" << text;
  }
  // Runs statements straight through to the end of the script, without the main loop, so each one
  // must return 1. A failed ASSERT leaves this helper but not the test that called it.
  void RunScript(const std::string& text) {
    WriteScript("test", text);
    ASSERT_TRUE(Script->LoadScript("scr\\test.scr", &SaveData, true));
    while (Script->Position < Script->Size) ASSERT_EQ(Script->ExecuteStatement(), 1);
  }

  TempDir dir{"debug-tools"};
  std::vector<std::string> boxes;
};

TEST(EditorArguments, TheTemplateIsSplitIntoWordsAndFilledInsideThem) {
  struct Case {
    const char* option;
    std::vector<std::string> args;
  } cases[] = {
      {"/j%d %s", {"/j120", "/src/start.scr"}},
      {"%s+%d", {"/src/start.scr+120"}},
      {"", {"/src/start.scr"}},
      {"+%% \"%s\"", {"+120", "/src/start.scr"}},
      {"-c \"call cursor(%d, 1)\"  %s", {"-c", "call cursor(120, 1)", "/src/start.scr"}},
      {"-l%", {"-l120"}},
  };
  for (const Case& c : cases) EXPECT_EQ(EditorArguments(c.option, "/src/start.scr", "120"), c.args) << c.option;
}

// A stand-in editor writes the words it got, one a line, then renames its file
// into place, so the test sees all of them or none.
TEST_F(DebugTools, TheEditorGetsEachWordAsOneArgumentAndNoShellRunsThem) {
  const std::string editor = dir.Path() + "/editor.sh";
  const std::string out = dir.Path() + "/args.txt";
  std::ofstream(editor) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << out
                        << ".part\"\nmv \"" << out << ".part\" \"" << out << "\"\n";
  std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
  EditorPath = Utf8ToSjis(editor);
  EditorScrPath = Utf8ToSjis(dir.Path() + "/my scripts/");
  EditorJumpOption = "/j%d %s";
  // Quotes, a semicolon and spaces would be split or run by a shell; the file "pwned" would then
  // appear. Here they must arrive unchanged inside one argument.
  const std::string name = Utf8ToSjis("a \"b\";touch pwned;'c' 第一");
  ASSERT_TRUE(StartEditor(name.c_str(), 120));
  std::string text;
  // StartEditor does not wait for the editor to finish, so this polls for the output for up to 600
  // x 50 ms, 30 seconds.
  for (int i = 0; i < 600 && !std::filesystem::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::ifstream in(out);
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Folder, name and ".scr" arrive as one word, and the Shift-JIS settings come out as UTF-8.
  EXPECT_EQ(text, "/j120\n" + dir.Path() + "/my scripts/a \"b\";touch pwned;'c' 第一.scr\n");
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/pwned"));
  EXPECT_TRUE(boxes.empty());

  EditorPath = Utf8ToSjis(dir.Path() + "/no-such-editor");
  EXPECT_FALSE(StartEditor(name.c_str(), 1));
  EXPECT_EQ(boxes, std::vector<std::string>{"ver 3.60: 起動エラー"});
}

TEST_F(DebugTools, TheFlagViewerFollowsAssignmentsAndClampsItsStart) {
  TFlagForm flags;
  FlagForm = &flags;
  const THost kept = Host;
  // Assignments in the script reach the viewer through this host call. The whole Host is saved
  // first and restored at the end, because the call uses FlagForm, which points at a local here.
  Host.RefreshFlagViewer = [] { FlagForm->RequestRefresh(); };
  flags.EdStart->setText("2040");
  flags.Show();
  RunScript("F2040=7\r\nF2047=300\r\nA=-5\r\nrandom 1\r\n");
  QCoreApplication::processEvents();
  // Column 1 starts at flag 2040 and row 1 is offset +0, so row 8 is flag 2047, the last one; rows
  // 9 and 10 stay blank. F2047=300 is stored as 255, while the variable A keeps its -5.
  EXPECT_EQ(flags.FlagCell(0, 1), "2040");
  EXPECT_EQ(flags.FlagCell(1, 1), "   7");
  EXPECT_EQ(flags.FlagCell(8, 1), " 255");
  EXPECT_EQ(flags.FlagCell(9, 1), "");
  EXPECT_EQ(flags.FlagCell(10, 1), "");
  EXPECT_EQ(flags.FlagCell(0, 2), "");
  EXPECT_EQ(flags.FlagCell(1, 0), "  +0");
  EXPECT_EQ(flags.SystemCell(0, 1), "     -5");
  EXPECT_EQ(flags.SystemCell(5, 1), "XXXXXXX");
  EXPECT_EQ(flags.SystemCell(17, 0), "   R");

  struct Case {
    const char* start;
    bool prev;
    const char* after;
  } steps[] = {{"2000", false, "2000"}, {"50", true, "0"}, {"1900", false, "2000"}};
  // True pages back and false pages forward: 50 stops at 0, 1900 moves on to 2000, and 2000 stays
  // put.
  for (const Case& c : steps) {
    flags.EdStart->setText(c.start);
    flags.BtPrevClick(c.prev);
    EXPECT_EQ(flags.EdStart->text().toStdString(), c.after) << c.start;
  }
  // Typing alone updates the cells. A number too big for 32 bits shows the last flag, 2047, and a
  // negative one starts at flag 0, whose value is 0.
  for (const char* typed : {"99999999999", "-5"}) {
    flags.EdStart->setText(typed);
    EXPECT_EQ(flags.FlagCell(0, 1), std::string(typed)[0] == '-' ? "   0" : "2047") << typed;
  }

  // A macro naming a flag shows its value; numbers past the flags show none.
  Defines.Set(Utf8ToSjis("好感度").c_str(), "F2040");
  Defines.Set(Utf8ToSjis("範囲外").c_str(), "F99999");
  Defines.Set(Utf8ToSjis("数").c_str(), "5");
  struct Macro {
    const char* name;
    const char* definition;
    const char* value;
  } macros[] = {{"好感度", "F2040", "7"}, {"範囲外", "F99999", ""}, {"数", "5", ""}, {"無い", "", ""}};
  // F2040 still holds the 7 assigned by the script above. F99999 and 5 show their definition but
  // no value, and an unknown name leaves both fields empty.
  for (const Macro& m : macros) {
    flags.EdMacro->setText(QString::fromUtf8(m.name));
    EXPECT_EQ(flags.EdDefine->text().toStdString(), m.definition) << m.name;
    EXPECT_EQ(flags.EdValue->text().toStdString(), m.value) << m.name;
  }
  Host = kept;
  FlagForm = nullptr;
}

TEST_F(DebugTools, TheUnreadSearchFindsTheFirstUnreadVoicedMessage) {
  // b.scr: the first voice is read, the second is not; a "vo" in a comment
  // does not count. c.scr ends in "v" and is read to its last byte only.
  WriteScript("b", "\r\n; vo x\r\nvo a1\r\nmsg one\r\nvo a2\r\nmsg two\r\nret\r\n");
  WriteScript("c", "vo c1\r\nv");
  for (const char* path : {"scr\\b.scr", "scr\\c.scr"}) ASSERT_TRUE(Script->LoadScript(path, &SaveData, true));
  ReadList.IsRead("scr\\b.scr", 0, true);
  ReadList.IsRead("scr\\c.scr", 0, true);
  TDebugForm form;
  form.BtUnreadClick();
  // Repeats b.scr with its leading "N", since the reported position counts from the start of the
  // file: "vo a2" is at byte 27, shown as 0x1B (27).
  const std::string b = "N\r\n; vo x\r\nvo a1\r\nmsg one\r\nvo a2\r\nmsg two\r\nret\r\n";
  const size_t at = b.find("vo a2");
  char where[64];
  std::snprintf(where, sizeof where, "scr\\b.scr 0x%zX (%zu) バイト", at, at);
  EXPECT_EQ(form.MemoText(), std::string("ここが未読です\n") + where + "\nvo a2\nmsg two\nret");

  // With the second message of b.scr marked too, nothing is left to find; the lone "v" that ends
  // c.scr must not be taken for a "vo".
  ReadList.IsRead("scr\\b.scr", 1, true);
  form.BtUnreadClick();
  EXPECT_EQ(form.MemoText(), "未読は見つかりませんでした");
}

TEST_F(DebugTools, OutsideDebugModeTheWindowShowsOnlyTheError) {
  TDebugForm form;
  for (int debug : {0, 1}) {
    DebugMode = debug;
    // Both start as the opposite of what is expected, so the test fails if the timer callback does
    // not run.
    bool editorShown = !debug, unreadShown = !debug;
    std::string memo;
    // Fires inside the modal loop that ShowScriptError opens. The values are read while the dialog
    // is up, and accept() then closes it so that the call can return.
    QTimer::singleShot(0, form.dialog, [&] {
      editorShown = form.EditorGroup->isVisible();
      unreadShown = form.BtUnread->isVisible();
      memo = form.MemoText();
      form.dialog->accept();
    });
    form.ShowScriptError("start", 3, Utf8ToSjis("未定義のコマンド").c_str(), "foo");
    EXPECT_EQ(editorShown, debug != 0);
    EXPECT_EQ(unreadShown, debug != 0);
    EXPECT_EQ(memo, "スクリプトエラー\n未定義のコマンド\nfoo");
    EXPECT_EQ(form.EdLine->text().toStdString(), "start (3)");
  }
}

// A script dropped on the window is loaded at once; the main loop then runs it
// from its start with the game state kept, named after the file.
TEST_F(DebugTools, ADroppedScriptStartsInTheMainLoop) {
  const uint8_t keptNoActive = SystemNoActive;
  SystemNoActive = 1;
  char program[] = "kaleno", debugWord[] = "OpenDebugMode";
  char* argv[] = {program, debugWord, nullptr};
  auto* form = new TMainForm(2, argv, false);
  MainForm = form;
  EXPECT_TRUE(form->Window->acceptDrops());
  Display = new CDIB;
  ASSERT_TRUE(Display->Init(nullptr, true));
  CreateSprites();
  for (int i = 0; i < CHANNEL_COUNT; ++i) Channels[i] = new CDSB(i);
  // Loaded but not yet run when the drop arrives. Had it run first, A would be 1 and the dropped
  // B=A+1 would give 2; the 1 expected below shows that the dropped script came first.
  WriteScript("_Open", "\r\nA=1\r\nwait 100000\r\n");
  ASSERT_TRUE(Script->LoadScript("scr\\_Open.scr", &SaveData, true));
  std::filesystem::create_directories(dir.Path() + "/drop");
  std::ofstream(dir.Path() + "/drop/Dropped.SCR", std::ios::binary) << "N\r\nB=A+1\r\ndropped_here\r\n";

  std::vector<std::string> loadErrors;
  // WMDropFiles loads the script at once, so a loading error would show up here, before the main
  // loop starts.
  g_onError = [&](const ScriptErrorRecord& r) { loadErrors.push_back(r.message + " " + r.source); };
  form->WMDropFiles({dir.Path() + "/drop/Dropped.SCR"});
  EXPECT_EQ(loadErrors, std::vector<std::string>{});
  ASSERT_EQ(form->DroppedScript, 1);
  EXPECT_STREQ(SaveData.ScriptName, "Dropped");

  std::vector<std::string> errors;
  g_onError = [&](const ScriptErrorRecord& r) {
    errors.push_back(r.script + " " + r.message + " " + r.source);
    // The unknown command dropped_here serves as the end mark: its error sets Terminating, which
    // makes RunMainLoop return.
    form->Terminating = 1;
  };
  form->RunMainLoop();
  EXPECT_EQ(errors, std::vector<std::string>{"Dropped 未定義のコマンド dropped_here dropped_here"});
  EXPECT_EQ(SaveData.Vars[1], 1) << "B=A+1 ran on the kept state, before A=1 of the opening";
  EXPECT_EQ(form->DroppedScript, 0);
  form->FormDestroy();
  // TearDown deletes Script, so it needs a live object here rather than the pointer already freed.
  Script = new CScript;  // the form deleted the interpreter
  MainForm = nullptr;
  delete form;
  SystemNoActive = keptNoActive;
}
}  // namespace
