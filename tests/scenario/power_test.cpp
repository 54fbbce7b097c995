// Suspension is refused while the Direct3D path draws: the program holds a
// sleep lock from the login manager (a stand-in on a private system bus), the
// GDI path holds none, and the lock goes with the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "fixtures/game_folder.h"
#include "fixtures/private_bus.h"
#include "fixtures/psd_writer.h"
#include "fixtures/qt_app.h"
#include "platform/sjis.h"

TEST(Power, OnlyTheDirect3DPathRefusesSuspension) {
  EnsureQtApp();
  PrivateBus bus;
  ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon (tools/install-deps) did not start";
  FakeLoginManager login;
  ASSERT_TRUE(login.Serve(bus.Connection()));
  struct Case {
    const char* name;
    bool gdiBuild;
    std::vector<std::string> words;
    bool refuses;
  };
  const Case cases[] = {
      {"kaleno", false, {}, true},
      {"kaleno GDIMode", false, {"GDIMode"}, false},
      {"kaleno_gdi", true, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    login.locks.clear();
    GameFolder g("power");
    g.Write("scr/_Open.scr", "Nwindow 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\nflag_update\r\nvo \"\"\r\n" +
                                 Utf8ToSjis("「こんにちは」") + "\r\nret\r\n");
    std::vector<std::string> words = c.words;
    words.push_back("OpenDebugMode");
    const int pid = g.Start(words, "", c.gdiBuild, {"DBUS_SYSTEM_BUS_ADDRESS=" + bus.Address()});
    // The login manager answers from this process: its events turn meanwhile.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!g.Exists("Save000.dat") && std::chrono::steady_clock::now() < end) SpinEvents(20);
    // The request goes out from a pool thread: on a loaded machine it may come
    // well after start-up.
    while (c.refuses && login.locks.empty() && std::chrono::steady_clock::now() < end) SpinEvents(20);
    SpinEvents(500);  // past start-up: anything asked has arrived
    // No ASSERT before the kill: a failed case must not leave the program running.
    EXPECT_EQ(login.locks.size(), c.refuses ? 1u : 0u);
    if (c.refuses && !login.locks.empty()) {
      const FakeLoginManager::Lock& lock = login.locks[0];
      EXPECT_EQ(lock.what, "sleep");
      EXPECT_EQ(lock.mode, "block");
      EXPECT_EQ(lock.who, "kaleno");
      EXPECT_EQ(lock.why.toStdString(), "このゲームはスリープ（スタンバイ）にできません。ゲームを終了して下さい。");
      EXPECT_FALSE(lock.Released()) << "held while the game runs";
    }
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitProgram(pid, 10000), 0);
    if (c.refuses && !login.locks.empty()) {
      EXPECT_TRUE(login.locks[0].Released());
    }
  }
}

namespace {
// Waits for a program as WaitProgram does, and meanwhile asks for its
// single-instance lock as a second start would: `lockFreed` tells whether that
// could have started while the first one still ran.
int WaitHoldingTheLock(int pid, const std::string& lockFile, int ms, bool* lockFreed) {
  *lockFreed = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    const int fd = open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
    const bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) close(fd);
    // A program that lets go of the lock as the system ends it is gone a moment
    // later; one that lets go and runs on is not.
    if (free) {
      const int code = WaitProgram(pid, 300);
      *lockFreed = code == -1;
      return code;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WaitProgram(pid, 0);
}
}  // namespace

// A system bus that takes the connection and never answers holds up neither the
// game nor its end: a quit or a signal ends the program at once, with its
// files written, and a second start is refused until the first has ended.
TEST(Power, ASystemBusThatNeverAnswersHoldsUpNothing) {
  SilentBus bus;
  ASSERT_FALSE(bus.Address().empty());
  for (bool quit : {false, true}) {
    SCOPED_TRACE(quit ? "quit" : "SIGTERM");
    GameFolder g("power-silent");
    g.Write("cg/_Ret.psd", MakePsd(LayeredPsd({TestPicture(16, 16, 0xFFFFFFFF)}, false)));
    g.Write("scr/_Open.scr", "Nwindow 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\nflag_update\r\nvo \"\"\r\n" +
                                 Utf8ToSjis("「こんにちは」") + "\r\nret\r\n");
    std::vector<std::string> env = {"DBUS_SYSTEM_BUS_ADDRESS=" + bus.Address()};
    if (quit) env.push_back("KALENO_INPUT=0:after@Save000.dat,500:key@X");
    const int pid = g.Start({"OpenDebugMode"}, quit ? "yes" : "", false, env);
    const bool started = g.WaitForFile("Save000.dat");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (bus.Connections() == 0 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(bus.Connections(), 1) << "the lock was asked for";
    if (!quit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      kill(pid, SIGTERM);
    }
    bool lockFreed = false;
    EXPECT_EQ(WaitHoldingTheLock(pid, g.Path() + "/lock/XXX_MUTEX_OBJECT.lock", quit ? 8000 : 3000, &lockFreed), 0);
    EXPECT_FALSE(lockFreed) << "the single-instance lock was let go before the end";
    EXPECT_TRUE(started);
    EXPECT_TRUE(g.Exists("kaleno.ini"));
    EXPECT_TRUE(g.Exists("SaveXXX.dat"));
  }
}
