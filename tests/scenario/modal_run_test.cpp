// Whole-program runs of the program's own windows, modal and modeless, without
// a window manager (the offscreen platform hands the activation back to
// nobody): when one closes, the game is in front again and its next statement
// runs.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "fixtures/game_folder.h"
#include "fixtures/psd_writer.h"
#include "fixtures/screenshot.h"
#include "platform/sjis.h"
#include "script/save_data.h"

namespace {

const std::string kWindow = "Nwindow 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\n";
std::string ClickWait(const char* textUtf8) { return "vo \"\"\r\n" + Utf8ToSjis(textUtf8) + "\r\nret\r\n"; }

struct ModalCase {
  const char* name;
  std::string body;   // the statements that open the window
  std::string input;  // opens (where the body does not), closes, goes on
  bool realBoxes;     // boxes and the script-error window shown, not logged
};

// Runs the case; F1100 in the flag file, written after the window, shows the
// game went on.
void RunModalCase(const ModalCase& c) {
  SCOPED_TRACE(c.name);
  GameFolder g(std::string("modal-") + c.name);
  g.Write("cg/_Ret.psd", SolidPsd(16, 16, 0xFFFFFFFF, 1));
  g.Write("cg/_MLSaveBack.psd", SolidPsd(1024, 600, 0xFF203040, 1));
  g.Write("cg/_MLSaveSel.psd", SolidPsd(292, 53, 0xFFFFFF00, 1));
  g.Write("cg/broken.bmp", "BM not a picture");
  g.Write("scr/_Open.scr", kWindow + c.body + "F1100=1\r\nflag_update\r\n" + ClickWait("「おわり」"));
  std::vector<std::string> env = {"KALENO_INPUT=" + c.input};
  if (c.realBoxes) env.push_back("KALENO_BOX_LOG=");
  const int pid = g.Start({"OpenDebugMode"}, "", false, env);
  const bool wentOn =
      g.WaitForByte("Save000.dat", sizeof(tagSAVE_DATA), offsetof(tagSAVE_DATA, Flags) + 1100, 1, 20000);
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitProgram(pid, 10000), 0);
  EXPECT_TRUE(wentOn) << "the statement after the window did not run";
}
}  // namespace

TEST(ModalRun, AfterOneOfTheGamesDialogsTheNextStatementRuns) {
  const ModalCase cases[] = {
      // Place 0 of the save screen asks for the comment; Enter is OK; the
      // right click leaves the screen.
      {"comment", "save\r\n", "2500:move@250:80,3000:click@250:80,4500:key@Return,6000:rclick@512:300", false},
      {"option", ClickWait("「待つ」"), "2500:key@O,4000:click@BtOk,5500:click@512:300", false},
      {"jump", ClickWait("「待つ」"), "2500:key@J,4000:key@Escape,5500:click@512:300", false},
      {"script-error", "bogus\r\n", "2500:key@Return", true},
  };
  for (const ModalCase& c : cases) RunModalCase(c);
}

TEST(ModalRun, AfterABoxOrTheMenuTheNextStatementRuns) {
  const ModalCase cases[] = {
      {"question", ClickWait("「待つ」"), "2500:key@T,4000:key@Return,5500:click@512:300", true},
      {"system-error", "bg broken FADE_SET\r\n", "2500:key@Return,3500:key@Return,4500:key@Return", true},
      {"menu", ClickWait("「待つ」"), "2500:rclick@512:300,4000:key@Escape,5500:click@512:300", false},
  };
  for (const ModalCase& c : cases) RunModalCase(c);
}

// The keyboard help and the flag viewer stay open beside the game, which waits
// while one of them is in front; closing it puts the game in front again. The
// flag file written before the click wait tells the input that the game is
// there.
TEST(ModalRun, AfterAModelessWindowClosesTheNextStatementRuns) {
  const std::string body = "F1101=1\r\nflag_update\r\n" + ClickWait("「待つ」");
  const std::string ready = "0:after@Save000.dat,";
  const ModalCase cases[] = {
      // The menu's keyboard help, closed with Escape; the click ends the wait.
      {"help", body, ready + "500:rclick@512:300,1500:key@K,2500:key@Escape,3500:click@512:300", false},
      // The flag viewer (debug key F), closed with its OK button.
      {"flags", body, ready + "500:key@F,1500:click@BtOk,2500:click@512:300", false},
  };
  for (const ModalCase& c : cases) RunModalCase(c);
}

// The click wait takes a main window without the activation for one the player
// left, and puts its mark back at the line's end when the game is in front
// again. One of the game's own windows at a click wait must not look like
// that, whether a modal one or the keyboard help or the flag viewer, beside
// which the game waits: after it the mark stays at the window's lower right,
// where the test game puts it.
struct MarkCase {
  const char* name;
  const char* openAndClose;  // input events, 1.5 s apart, after the first screenshot
  bool gdi = false;          // kaleno_gdi
};
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }
class MarkAfterWindow : public ::testing::TestWithParam<MarkCase> {};

TEST_P(MarkAfterWindow, TheClickWaitMarkStaysWhereItWas) {
  const MarkCase& c = GetParam();
  GameFolder g(std::string("modal-mark-") + c.name);
  g.Write("cg/_Ret.psd", SolidPsd(16, 16, 0xFFFFFFFF, 1));
  g.Write("scr/_Open.scr", kWindow + ClickWait("「待つ」"));
  // Screenshots are named by the second: the two are taken seconds apart.
  std::string input = "2000:key@S,";
  int t = 3500;
  for (std::string keys = c.openAndClose; !keys.empty(); t += 1500) {
    const size_t comma = keys.find(',');
    input += std::to_string(t) + ":" + keys.substr(0, comma) + ",";
    keys = comma == std::string::npos ? "" : keys.substr(comma + 1);
  }
  input += std::to_string(t + 500) + ":key@S";
  const int pid = g.Start({"OpenDebugMode"}, "", c.gdi, {"KALENO_INPUT=" + input, "KALENO_BOX_LOG="});
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  while (Screenshots(g.Path()).size() < 2 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the file written whole
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitProgram(pid, 10000), 0);
  const std::vector<std::string> shots = Screenshots(g.Path());
  ASSERT_EQ(shots.size(), 2u);
  const std::pair<int, int> mark = FindMark(g.Read(shots[0]), 12, 420, 1012, 590);
  EXPECT_EQ(mark, std::make_pair(12 + 961, 420 + 137)) << "at the window's lower right";
  EXPECT_EQ(FindMark(g.Read(shots[1]), 12, 420, 1012, 590), mark) << "where it was";
}

INSTANTIATE_TEST_SUITE_P(GamesOwnWindows, MarkAfterWindow,
                         ::testing::Values(MarkCase{"QuitQuestion", "key@X,key@Escape"},
                                           MarkCase{"JumpDialog", "key@J,key@Escape"},
                                           MarkCase{"DebugWindow", "key@D,key@Escape"},
                                           // The modeless ones: the game waits beside them.
                                           MarkCase{"KeyboardHelp", "rclick@512:300,key@K,key@Escape"},
                                           MarkCase{"KeyboardHelpGdi", "rclick@512:300,key@K,key@Escape", true},
                                           MarkCase{"FlagViewer", "key@F,click@BtOk"},
                                           MarkCase{"FlagViewerGdi", "key@F,click@BtOk", true}),
                         [](const auto& info) { return std::string(info.param.name); });
