// Suspension is refused while the Direct3D path draws: the program holds a
// sleep lock from the login manager (a stand-in on a private system bus), the
// GDI path holds none, and the lock goes with the program.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

#include "fixtures/game_folder.h"
#include "fixtures/private_bus.h"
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
