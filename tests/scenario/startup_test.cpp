#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "fixtures/game_folder.h"
#include "fixtures/preload_faults.h"
#include "fixtures/psd_writer.h"
#include "platform/sjis.h"

namespace {
// Waits until the box log holds `n` lines (the program has reached that point).
bool WaitForBoxes(const GameFolder& g, size_t n, int ms = 15000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (g.Boxes().size() >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

size_t IndexOf(const std::vector<BoxLine>& boxes, const std::string& text) {
  for (size_t i = 0; i < boxes.size(); ++i)
    if (boxes[i].text == text) return i;
  return boxes.size();
}

// OK of the drive dialog, pressed every second from the start: presses before
// the dialog is up find no such control and do nothing.
std::string DriveDialogOk() {
  std::string input = "KALENO_INPUT=";
  for (int s = 1; s <= 30; ++s) input += (s > 1 ? "," : "") + std::to_string(s * 1000) + ":click@BtOk";
  return input;
}
}  // namespace

// Outside debug mode with no data files, start-up reports the missing archives in
// order and stops at the sound archive (the drive dialog, with no disc to offer,
// is left with OK); the window then idles until closed, and that close neither
// asks nor writes anything.
TEST(Startup, MissingArchivesAreReportedInOrderAndStopAtTheSoundArchive) {
  GameFolder g("startup-order");
  g.Write("scr/_Open.scr", "");
  int pid = g.Start({}, "", false, {DriveDialogOk()});
  if (!WaitForBoxes(g, 3)) {
    kill(pid, SIGKILL);
    WaitProgram(pid, 10000);
    FAIL() << "no third box";
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto boxes = g.Boxes();
  size_t scr = IndexOf(boxes, "データファイルが読めません\\nscr.dat");
  size_t cg = IndexOf(boxes, "データファイルが読めません\\ncg.dat");
  size_t wav = IndexOf(boxes, "データファイルが読めません\\nwav.dat");
  ASSERT_LT(scr, boxes.size());
  EXPECT_LT(scr, cg);
  EXPECT_LT(cg, wav);
  EXPECT_LT(wav, boxes.size());
  EXPECT_EQ(wav, boxes.size() - 1) << "nothing runs after the stop";
  for (auto& b : boxes) {
    EXPECT_EQ(b.caption, "ver 3.60");
    EXPECT_EQ(b.type, 0x10u);  // OK with the error icon
  }
  // Still running, idle; a close now asks nothing.
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitProgram(pid, 10000), 0);
  EXPECT_EQ(g.Boxes().size(), boxes.size());
  EXPECT_FALSE(g.Exists("kaleno.ini"));
  EXPECT_FALSE(g.Exists("SaveXXX.dat"));
}

// Without "wav.dat" the drive dialog is shown even on a machine without a disc:
// start-up waits in it, and the sound archive's message comes only after OK.
TEST(Startup, WithoutTheSoundArchiveTheDriveDialogWaits) {
  GameFolder g("startup-drive");
  g.Write("scr/_Open.scr", "");
  int pid = g.Start({}, "", false, {"KALENO_MODAL_LOG=" + g.Path() + "/modal.log"});
  bool shown = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!shown && std::chrono::steady_clock::now() < end) {
    shown = g.Read("modal.log").find("ドライブの設定") != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto boxes = g.Boxes();
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitProgram(pid, 10000), 0);
  EXPECT_TRUE(shown) << g.Read("modal.log");
  ASSERT_EQ(boxes.size(), 2u) << "the sound archive is not reported while the dialog is up";
  EXPECT_EQ(boxes[1].text, "データファイルが読めません\\ncg.dat");
}

TEST(Startup, SecondInstanceOfEitherProgramEndsAtOnceWithCode1) {
  GameFolder g("single-instance");
  g.Write("scr/_Open.scr", "");
  int first = g.Start();
  ASSERT_TRUE(WaitForBoxes(g, 1));
  // The second instances keep a box log of their own: it must stay empty.
  const std::string secondLog = g.Path() + "/second-boxes.log";
  for (bool gdi : {false, true}) {
    auto r = g.Run({}, "", gdi, 10000, {"KALENO_BOX_LOG=" + secondLog});
    EXPECT_EQ(r.exitCode, 1) << (gdi ? "kaleno_gdi" : "kaleno");
  }
  EXPECT_FALSE(g.Exists("second-boxes.log") && !g.Read("second-boxes.log").empty()) << g.Read("second-boxes.log");
  // A killed first instance frees the name.
  kill(first, SIGKILL);
  WaitProgram(first, 5000);
  const size_t before = g.Boxes().size();
  int again = g.Start({}, "", true);
  // Its first box says it runs (and listens for signals), however slow the machine.
  EXPECT_TRUE(WaitForBoxes(g, before + 1));
  kill(again, SIGTERM);
  EXPECT_EQ(WaitProgram(again, 10000), 0);
}

namespace {
// A settings file of 6 MiB (a long comment line): within what the program
// reads, and the only thing it asks that much memory for while it starts, so
// refusing the n-th such request fails the n-th read of the file: 1 as the
// window is shown, 2 as start-up begins.
constexpr size_t kBigRequest = 6u << 20;
std::string BigSettingsFile() { return "[Game]\r\nMine=1\r\n;" + std::string(kBigRequest, 'x') + "\r\n"; }
std::string RefuseBigRequest(int which) {
  return "KALENO_REFUSE_NEW=" + std::to_string(kBigRequest) + ":" + std::to_string(which);
}

// The program stopped as a failed start does: the memory box alone, then the
// window idles until it is closed (here by a signal), and nothing is written.
void ExpectStoppedWithTheMemoryBox(const GameFolder& g, int pid) {
  if (!WaitForBox(g, "メモリが足りません")) {
    EXPECT_EQ(WaitProgram(pid, 1000), -1) << "the program ended without its box";
    FAIL() << "no box";
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the window stays until it is closed";
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitProgram(pid, 10000), 0);
  const std::vector<BoxLine> boxes = g.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "ver 3.60");
  EXPECT_EQ(boxes[0].type, 0x10u);
  EXPECT_TRUE(g.Read("kaleno.ini") == BigSettingsFile()) << "the settings file was written";
  EXPECT_FALSE(g.Exists("SaveXXX.dat"));
}
}  // namespace

// Memory refused while start-up runs (an exception in its step) is a failed
// start: the box, the idle window until it is closed, nothing written. Not the
// abort it was.
TEST(Startup, AnExceptionDuringStartUpIsAFailedStartWithItsBox) {
  if (!kPreloadedNewWorks) GTEST_SKIP() << "the sanitizer's operator new cannot be replaced";
  GameFolder g("startup-exception");
  g.Write("scr/_Open.scr", "N\r\nflag_update\r\n");
  g.Write("kaleno.ini", BigSettingsFile());
  const int pid = g.Start({"OpenDebugMode"}, "", false, PreloadFaults({RefuseBigRequest(2)}));
  ExpectStoppedWithTheMemoryBox(g, pid);
  EXPECT_FALSE(g.Exists("Save000.dat")) << "the script never ran";
}

// The same failure before the event loop runs (as the window is shown): its
// box, and a signal while the box waits for OK ends the program as at any
// other time, closing the box.
TEST(Startup, AFailureAsTheWindowIsShownIsABoxThatASignalCloses) {
  if (!kPreloadedNewWorks) GTEST_SKIP() << "the sanitizer's operator new cannot be replaced";
  GameFolder g("startup-exception-early");
  g.Write("scr/_Open.scr", "N\r\nflag_update\r\n");
  g.Write("kaleno.ini", BigSettingsFile());
  const std::string modalLog = g.Path() + "/modal.log";
  const int pid = g.Start({"OpenDebugMode"}, "", false,
                          PreloadFaults({RefuseBigRequest(1), "KALENO_BOX_LOG=", "KALENO_MODAL_LOG=" + modalLog}));
  bool shown = false;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       !shown && std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(std::chrono::milliseconds(20)))
    shown = g.Read("modal.log").find("QMessageBox\tver 3.60") != std::string::npos;
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitProgram(pid, 5000), 0);
  EXPECT_TRUE(shown) << g.Read("modal.log");
  EXPECT_TRUE(g.Read("kaleno.ini") == BigSettingsFile()) << "the settings file was written";
  EXPECT_FALSE(g.Exists("SaveXXX.dat"));
  EXPECT_FALSE(g.Exists("Save000.dat"));
}

// Memory refused inside an event handler while the game runs (the option
// dialog's OK, saving the settings: the third read of the big file) stops the
// game as a failed start does: its box, then nothing more is done or written
// until the window is closed. Not the abort Qt makes of an exception.
TEST(RunFailure, AnExceptionInAnEventHandlerStopsTheGameWithItsBox) {
  if (!kPreloadedNewWorks) GTEST_SKIP() << "the sanitizer's operator new cannot be replaced";
  GameFolder g("handler-exception");
  g.Write("cg/_Ret.psd", MakePsd(LayeredPsd({TestPicture(16, 16, 0xFFFFFFFF)}, false)));
  g.Write("scr/_Open.scr", "N\r\nwindow 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\nflag_update\r\nvo \"\"\r\n" +
                               Utf8ToSjis("「ここまで」") + "\r\nret\r\n");
  g.Write("kaleno.ini", BigSettingsFile());
  const int pid = g.Start({"OpenDebugMode"}, "", false,
                          PreloadFaults({RefuseBigRequest(3), "KALENO_INPUT=0:after@Save000.dat,300:key@O,1500:click@BtOk"}));
  ExpectStoppedWithTheMemoryBox(g, pid);
}
