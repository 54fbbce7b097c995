// The session bus is asked once, with a deadline, before anything else uses
// it: one that takes the connection and never answers, answers only the
// greeting, or refuses, holds up neither the start nor the end, and a signal
// while it is asked ends the program. One that answers sees the screen saver
// held off while the program runs and let go at its end.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/game_folder.h"
#include "fixtures/private_bus.h"
#include "fixtures/psd_writer.h"
#include "fixtures/qt_app.h"
#include "platform/sjis.h"

namespace {
// A first scene that writes Save000.dat and waits for a click.
void WriteFirstScene(const GameFolder& g) {
  g.Write("cg/_Ret.psd", MakePsd(LayeredPsd({TestPicture(16, 16, 0xFFFFFFFF)}, false)));
  g.Write("scr/_Open.scr", "N\r\nflag_update\r\nwindow 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\nvo \"\"\r\n" +
                               Utf8ToSjis("「こんにちは」") + "\r\nret\r\n");
}
}  // namespace

TEST(SessionBus, ABusThatDoesNotAnswerHoldsUpNeitherTheStartNorTheEnd) {
  struct Case {
    const char* name;
    std::string greeting;
    bool listens;
  } cases[] = {
      {"silent", "", true},
      {"accepts, then silent", kAuthAccepted, true},
      // What a bus answers to each line of an authentication it refuses.
      {"refuses", "REJECTED EXTERNAL\r\nERROR\r\nERROR\r\n", true},
      {"nothing listens", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SilentBus bus(c.greeting);
    ASSERT_FALSE(bus.Address().empty());
    GameFolder g("session-bus");
    WriteFirstScene(g);
    const std::string address = c.listens ? bus.Address() : "unix:path=" + g.Path() + "/no-bus";
    const int pid = g.Start({"OpenDebugMode"}, "", false, {"DBUS_SESSION_BUS_ADDRESS=" + address});
    const bool started = g.WaitForFile("Save000.dat", 30000);
    if (started) std::this_thread::sleep_for(std::chrono::milliseconds(700));  // at the click wait
    // No ASSERT before the kill: a failed case must not leave the program running.
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitProgram(pid, 10000), 0) << "one signal ends the program as a quit does";
    EXPECT_TRUE(started) << "the first scene came";
    EXPECT_TRUE(g.Exists("SaveXXX.dat"));
    if (c.listens) {
      EXPECT_GE(bus.Connections(), 1) << "the bus was asked";
    }
  }
}

// The bus is asked before the signals are taken over: a signal meanwhile ends
// the program as the system's standard action does.
TEST(SessionBus, ASignalWhileTheBusIsAskedEndsTheProgram) {
  SilentBus bus;
  ASSERT_FALSE(bus.Address().empty());
  GameFolder g("session-bus-signal");
  WriteFirstScene(g);
  const int pid = g.Start({"OpenDebugMode"}, "", false, {"DBUS_SESSION_BUS_ADDRESS=" + bus.Address()});
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (bus.Connections() == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(bus.Connections(), 1);
  kill(pid, SIGTERM);
  const int code = WaitProgram(pid, 10000);
  EXPECT_TRUE(code == 128 + SIGTERM || code == 0) << code;
  EXPECT_FALSE(g.Exists("SaveXXX.dat")) << "nothing of the player's was there to keep";
}

TEST(SessionBus, ABusThatAnswersHoldsOffTheScreenSaverUntilTheEnd) {
  EnsureQtApp();
  PrivateBus bus;
  ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon (tools/install-deps) did not start";
  FakeScreenSaver saver;
  ASSERT_TRUE(saver.Serve(bus.Connection()));
  GameFolder g("session-bus-saver");
  WriteFirstScene(g);
  const int pid = g.Start({"OpenDebugMode"}, "", false, {"DBUS_SESSION_BUS_ADDRESS=" + bus.Address()});
  // The screen saver answers from this process: its events turn meanwhile.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((!g.Exists("Save000.dat") || saver.inhibits == 0) && std::chrono::steady_clock::now() < end)
    SpinEvents(20);
  SpinEvents(300);
  EXPECT_EQ(saver.inhibits, 1);
  EXPECT_EQ(saver.app, "kaleno");
  EXPECT_EQ(saver.releases, 0) << "held while the game runs";
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitProgram(pid, 10000), 0);
  const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (saver.releases == 0 && std::chrono::steady_clock::now() < gone) SpinEvents(20);
  EXPECT_EQ(saver.releases, 1);
  EXPECT_EQ(saver.releasedCookie, 77u);
}
