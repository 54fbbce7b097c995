// Whole-program runs of the program's own modal windows without a window
// manager (the offscreen platform hands the activation back to nobody): when
// one closes, the game is in front again and its next statement runs.
#include <gtest/gtest.h>
#include <signal.h>

#include "fixtures/game_folder.h"
#include "fixtures/psd_writer.h"
#include "platform/sjis.h"

namespace {
std::string Psd(int w, int h, uint32_t argb, int frames) {
  return MakePsd(LayeredPsd(std::vector<TestPicture>(frames, TestPicture(w, h, argb)), false));
}

const std::string kWindow = "Nwindow 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\n";
std::string ClickWait(const char* textUtf8) { return "vo \"\"\r\n" + Utf8ToSjis(textUtf8) + "\r\nret\r\n"; }

struct ModalCase {
  const char* name;
  std::string body;   // the statements that open the window
  std::string input;  // opens (where the body does not), closes, goes on
  bool realBoxes;     // boxes and the script-error window shown, not logged
};

// Runs the case; the flag file written after the window shows the game went on.
void RunModalCase(const ModalCase& c) {
  SCOPED_TRACE(c.name);
  GameFolder g(std::string("modal-") + c.name);
  g.Write("cg/_Ret.psd", Psd(16, 16, 0xFFFFFFFF, 1));
  g.Write("cg/_MLSaveBack.psd", Psd(1024, 600, 0xFF203040, 1));
  g.Write("cg/_MLSaveSel.psd", Psd(292, 53, 0xFFFFFF00, 1));
  g.Write("cg/broken.bmp", "BM not a picture");
  g.Write("scr/_Open.scr", kWindow + c.body + "F1100=1\r\nflag_update\r\n" + ClickWait("「おわり」"));
  std::vector<std::string> env = {"KALENO_INPUT=" + c.input};
  if (c.realBoxes) env.push_back("KALENO_BOX_LOG=");
  const int pid = g.Start({"OpenDebugMode"}, "", false, env);
  const bool wentOn = g.WaitForFile("Save000.dat", 15000);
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
