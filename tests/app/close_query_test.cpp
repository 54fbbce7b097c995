/*
 * Checks the main form from outside: which global modes its command line sets, and how it asks
 * before closing. The first test builds one form per row of words; the second replaces the message
 * box with a hook that records each box and supplies the answer.
 */
#include <gtest/gtest.h>


#include "app/main_form.h"
#include "fixtures/qt_app.h"
#include "fixtures/temp_dir.h"
#include "platform/boxes.h"


TEST(MainForm, CommandLineWordsAreWholeCaseSensitiveAndLaterWins) {
  EnsureQtApp();
  struct Case {
    std::vector<std::string> words;
    bool gdiBuild;
    int debug, gdi;
  } cases[] = {
      {{"GDIMode", "OpenDebugMode", "CloseDebugMode"}, false, 0, 1},
      {{"openDebugMode"}, false, 0, 0},
      {{"OpenDebugMode"}, false, 1, 0},
      {{"", "OpenDebugMode"}, false, 0, 0},  // an empty word ends the scan
      {{}, true, 0, 1},                      // the GDI build
  };
  for (auto& c : cases) {
    std::vector<char*> argv{KalenoArgv()[0]};
    for (auto& w : c.words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    // The first row leaves this at 1 and the second expects 0, so it is cleared by hand. DebugMode
    // is not: the row after "OpenDebugMode" relies on the constructor to set it back.
    GdiRequested = 0;
    TMainForm form(static_cast<int>(argv.size() - 1), argv.data(), c.gdiBuild);
    EXPECT_EQ(DebugMode, c.debug);
    EXPECT_EQ(GdiRequested, c.gdi);
  }
  GdiRequested = 0;
}

TEST(MainForm, QuitQuestionDefaultsToNoAndYesEndsTheRun) {
  EnsureQtApp();
  TempDir dir("close-query");
  EnterAsProgramFolder(dir.Path());
  TMainForm form(1, KalenoArgv(), false);
  std::vector<BoxRecord> seen;
  int answer = IDNO;
  // Holds answer by reference, so changing the variable later changes the reply to the next box.
  SetBoxHook([&](const BoxRecord& r) {
    seen.push_back(r);
    return answer;
  });
  EXPECT_FALSE(form.FormCloseQuery());
  EXPECT_EQ(form.Terminating, 0);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, "本当に終了してもよろしいですか？");
  EXPECT_EQ(seen[0].caption, "確認");
  EXPECT_EQ(seen[0].type, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  EXPECT_EQ(seen[0].owner, BoxOwner::MainWindow);
  EXPECT_EQ(DefaultBoxAnswer(seen[0].type), IDNO);

  answer = IDYES;
  EXPECT_TRUE(form.FormCloseQuery());
  EXPECT_EQ(form.Terminating, 1);
  // Once terminating, a close asks nothing.
  seen.clear();
  EXPECT_TRUE(form.FormCloseQuery());
  EXPECT_TRUE(seen.empty());
  // The hook refers to locals of this test and must go before they do.
  SetBoxHook(nullptr);
}
