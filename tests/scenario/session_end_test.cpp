// The desktop ending the session (a logout, a service manager, Ctrl+C) ends the
// program at once, without a question, keeping what a confirmed quit keeps.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstddef>
#include <thread>

#include "fixtures/game_folder.h"
#include "fixtures/preload_faults.h"
#include "fixtures/psd_writer.h"
#include "platform/sjis.h"
#include "script/save_data.h"


TEST(SessionEnd, ASignalAtAClickWaitEndsTheProgramAndKeepsItsFiles) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    GameFolder g("session-end");
    g.Write("cg/_Ret.psd", MakePsd(LayeredPsd({TestPicture(32, 32, 0xFFFFFFFF)}, false)));
    // A setting the program keeps but does not know: the file is written over.
    g.Write("kaleno.ini", "[Game]\r\nMine=1\r\n");
    g.Write("scr/_Open.scr", "N\r\nF1100=1\r\nflag_update\r\nwindow 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\n"
                             "vo \"\"\r\n" + Utf8ToSjis("「こんにちは」") + "\r\nret\r\n");
    int pid = g.Start({"OpenDebugMode"});
    ASSERT_TRUE(g.WaitForFile("Save000.dat"));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));  // at the click wait
    ASSERT_FALSE(g.Exists("SaveXXX.dat"));
    kill(pid, sig);
    EXPECT_EQ(WaitProgram(pid, 10000), 0) << "ended, as a confirmed quit does";
    EXPECT_TRUE(g.Boxes().empty()) << "nothing asked";
    EXPECT_TRUE(g.Exists("SaveXXX.dat"));
    const std::string settings = g.Read("kaleno.ini");
    EXPECT_NE(settings.find("Mine=1"), std::string::npos);
    EXPECT_GT(settings.size(), 100u) << "the settings were written";
    const std::string flags = g.Read("Save000.dat");
    ASSERT_EQ(flags.size(), sizeof(tagSAVE_DATA));
    EXPECT_EQ(flags[offsetof(tagSAVE_DATA, Flags) + 1100], 1);
  }
}

// Started with SIGHUP ignored (nohup), the program keeps running when the
// terminal goes, and SIGTERM still ends it as a quit does.
TEST(SessionEnd, AHangUpIgnoredFromTheStartStaysIgnored) {
  GameFolder g("session-nohup");
  g.Write("cg/_Ret.psd", MakePsd(LayeredPsd({TestPicture(32, 32, 0xFFFFFFFF)}, false)));
  g.Write("scr/_Open.scr", "N\r\nflag_update\r\nwindow 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\n"
                           "vo \"\"\r\n" + Utf8ToSjis("「こんにちは」") + "\r\nret\r\n");
  // The ignore goes with the fork and through the exec, as nohup's does.
  struct sigaction ignore {}, kept {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &kept);
  const int pid = g.Start({"OpenDebugMode"});
  sigaction(SIGHUP, &kept, nullptr);
  ASSERT_TRUE(g.WaitForFile("Save000.dat"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  kill(pid, SIGHUP);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_FALSE(g.Exists("SaveXXX.dat")) << "the hang-up ended the session";
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitProgram(pid, 3000), 0);
  EXPECT_TRUE(g.Exists("SaveXXX.dat"));
}

// A script that ends the program (here a missing label) ends it without the quit
// question, but the read registry and the settings are kept as a quit keeps them.
TEST(SessionEnd, AScriptThatEndsTheProgramKeepsTheReadMarksAndSettings) {
  GameFolder g("script-end");
  g.Write("scr/_Open.scr", "N\r\nwindow 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\nauto_ret_on\r\nvo \"\"\r\n" +
                               Utf8ToSjis("「こんにちは」") + "\r\nret\r\ngoto nowhere\r\n");
  auto r = g.Run({"OpenDebugMode"});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0);
  ASSERT_EQ(r.boxes.size(), 1u);
  EXPECT_EQ(r.boxes[0].caption, "Debug");
  EXPECT_TRUE(g.Exists("kaleno.ini"));
  ASSERT_TRUE(g.Exists("SaveXXX.dat"));
  EXPECT_NE(g.Read("SaveXXX.dat").find("_Open"), std::string::npos) << "the script's read marks";
  EXPECT_FALSE(g.Exists("Save000.dat"));
}

namespace {
// Waits until the program has shown a modal window (its log has a line).
bool WaitForModal(const GameFolder& g, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (g.Read("modal.log").empty()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}
}  // namespace

// A signal while one of the program's modal windows waits for an answer ends
// the program as at a click wait: the window is dismissed, nothing more is
// asked, and the files a quit keeps are written.
TEST(SessionEnd, ASignalUnderAModalWindowEndsTheProgram) {
  const std::string clickWait = "vo \"\"\r\n" + Utf8ToSjis("「こんにちは」") + "\r\nret\r\n";
  struct Case {
    const char* name;
    std::string body;   // after the message window is set up
    std::string input;  // what opens the window, when the body does not
  };
  const Case cases[] = {
      {"script-error", "bogus\r\n", ""},
      {"system-error", "bg broken FADE_SET\r\n", ""},
      {"quit-question", clickWait, "1500:key@X"},
      {"title-question", clickWait, "1500:key@T"},
      {"option-dialog", clickWait, "1500:key@O"},
      {"comment-dialog", "save\r\n", "1500:move@250:80,2000:click@250:80"},
      {"popup-menu", clickWait, "1500:rclick@512:300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameFolder g(std::string("session-end-modal-") + c.name);
    g.Write("cg/_Ret.psd", MakePsd(LayeredPsd({TestPicture(32, 32, 0xFFFFFFFF)}, false)));
    g.Write("cg/_MLSaveBack.psd", MakePsd(LayeredPsd({TestPicture(1024, 600, 0xFF203040)}, false)));
    g.Write("cg/broken.bmp", "BM not a picture");
    g.Write("kaleno.ini", "[Game]\r\nMine=1\r\n");
    g.Write("scr/_Open.scr", "Nwindow 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\n" + c.body + "F1100=1\r\n" +
                                 clickWait);
    // Real boxes and the real script-error window, each logged as it shows.
    const int pid = g.Start({"OpenDebugMode"}, "", false,
                            {"KALENO_BOX_LOG=", "KALENO_MODAL_LOG=" + g.Path() + "/modal.log",
                             "KALENO_INPUT=" + c.input});
    if (!WaitForModal(g, 20000)) {
      kill(pid, SIGKILL);
      WaitProgram(pid, 5000);
      ADD_FAILURE() << "the window did not show";
      continue;
    }
    ASSERT_FALSE(g.Exists("SaveXXX.dat"));
    kill(pid, SIGTERM);
    // The fault was a program that never ended; the bound leaves room for a
    // loaded machine.
    EXPECT_EQ(WaitProgram(pid, 5000), 0) << g.Read("modal.log");
    EXPECT_TRUE(g.Exists("SaveXXX.dat"));
    const std::string settings = g.Read("kaleno.ini");
    EXPECT_NE(settings.find("Mine=1"), std::string::npos);
    EXPECT_GT(settings.size(), 100u) << "the settings were written";
  }
}

// The end is slow when the disk is (here the read registry's write waits in
// fsync, the settings file already written). A signal then, while the program
// is ending (after a first signal, or after the quit question's Yes), ends it
// at once by the signal; what was written stays whole and what was not is not
// begun over the old file.
TEST(SessionEnd, ASignalWhileTheEndIsSlowEndsTheProgramAtOnce) {
  for (bool quit : {false, true}) {
    SCOPED_TRACE(quit ? "after the quit question" : "after a first signal");
    GameFolder g(quit ? "slow-end-quit" : "slow-end-signal");
    g.Write("cg/_Ret.psd", MakePsd(LayeredPsd({TestPicture(32, 32, 0xFFFFFFFF)}, false)));
    g.Write("kaleno.ini", "[Game]\r\nMine=1\r\n");
    g.Write("SaveXXX.dat", "old");
    g.Write("scr/_Open.scr", "N\r\nflag_update\r\nwindow 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\nvo \"\"\r\n" +
                                 Utf8ToSjis("「こんにちは」") + "\r\nret\r\n");
    std::vector<std::string> env = {"KALENO_HOLD_FSYNC=SaveXXX.dat"};
    if (quit) env.push_back("KALENO_INPUT=0:after@Save000.dat,300:key@X");
    const int pid = g.Start({"OpenDebugMode"}, "yes", false, PreloadFaults(env));
    ASSERT_TRUE(g.WaitForFile("Save000.dat"));
    if (!quit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));  // at the click wait
      kill(pid, SIGTERM);
    }
    if (!g.WaitForFile("SaveXXX.dat.held")) {
      kill(pid, SIGKILL);
      WaitProgram(pid, 5000);
      FAIL() << "the end never reached the read registry";
    }
    kill(pid, SIGTERM);
    // The shim holds the write for 30 s: ending within the bound is the signal's doing.
    EXPECT_EQ(WaitProgram(pid, 10000), 128 + SIGTERM);
    const std::string settings = g.Read("kaleno.ini");
    EXPECT_NE(settings.find("Mine=1"), std::string::npos);
    EXPECT_NE(settings.find("[Novel]"), std::string::npos) << "written whole, to its last section";
    EXPECT_EQ(g.Read("SaveXXX.dat"), "old");
  }
}
