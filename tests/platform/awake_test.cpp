// The screen saver is held off through the session bus, suspension refused
// through the login manager on the system bus: a private bus with stand-in
// services sees each request and its release; without the service nothing
// happens and nothing waits.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QDBusVirtualObject>
#include <QVariant>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fixtures/private_bus.h"
#include "fixtures/qt_app.h"
#include "platform/awake.h"
#include "platform/login_inhibit.h"

namespace {
// Qt and libdbus take a bus's address once a process, at its first use (the
// MIDI synthesiser uses the buses too), so one private bus, named as both the
// session and the system bus, is started before the first test of the program.
class PrivateBuses : public ::testing::Environment {
 public:
  void SetUp() override {
    const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
    bool wanted = false;
    for (int i = 0; i < run.total_test_suite_count(); ++i) {
      const std::string suite = run.GetTestSuite(i)->name();
      wanted = wanted || ((suite == "ScreenSaver" || suite == "SleepLock") && run.GetTestSuite(i)->test_to_run_count());
    }
    if (!wanted) return;
    bus = std::make_unique<PrivateBus>();
    if (bus->Address().empty()) return;
    setenv("DBUS_SESSION_BUS_ADDRESS", bus->Address().c_str(), 1);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", bus->Address().c_str(), 1);
  }
  void TearDown() override { bus.reset(); }
  std::unique_ptr<PrivateBus> bus;
};
PrivateBuses* const g_buses = static_cast<PrivateBuses*>(::testing::AddGlobalTestEnvironment(new PrivateBuses));
}  // namespace

TEST(ScreenSaver, TheSessionBusServiceSeesTheInhibitAndItsRelease) {
  EnsureQtApp();
  ASSERT_TRUE(g_buses->bus && !g_buses->bus->Address().empty()) << "dbus-daemon (tools/install-deps) did not start";
  QDBusConnection connection = g_buses->bus->Connection();
  ASSERT_TRUE(connection.isConnected());
  // As the program starts: the bus answers and is kept.
  MarkSessionBusAbsentWhenNone();
  EXPECT_EQ(getenv("DBUS_SESSION_BUS_ADDRESS"), g_buses->bus->Address());

  // No service yet: the answer is an error and nothing is held.
  InhibitScreenSaver("kaleno", "test");
  SpinEvents(300);
  EXPECT_FALSE(ScreenSaverInhibited());
  ReleaseScreenSaver();

  FakeScreenSaver fake;
  ASSERT_TRUE(fake.Serve(connection));
  InhibitScreenSaver("kaleno", "test");
  for (int i = 0; i < 100 && !ScreenSaverInhibited(); ++i) SpinEvents(20);
  EXPECT_TRUE(ScreenSaverInhibited());
  EXPECT_EQ(fake.inhibits, 1);
  EXPECT_EQ(fake.app, "kaleno");
  ReleaseScreenSaver();
  for (int i = 0; i < 100 && fake.releases == 0; ++i) SpinEvents(20);
  EXPECT_EQ(fake.releases, 1);
  EXPECT_EQ(fake.releasedCookie, 77u);
  EXPECT_FALSE(ScreenSaverInhibited());
}

// Suspension is refused through the login manager on the system bus: it hands
// out a "block" lock on "sleep" that is held while its descriptor is open.
TEST(SleepLock, TheLoginManagerHandsOutTheLockAndSeesItGivenBack) {
  EnsureQtApp();
  ASSERT_TRUE(g_buses->bus && !g_buses->bus->Address().empty()) << "dbus-daemon (tools/install-deps) did not start";
  QDBusConnection connection = g_buses->bus->Connection();
  ASSERT_TRUE(connection.isConnected());
  const char* why = "このゲームはスリープ（スタンバイ）にできません。ゲームを終了して下さい。";

  // No login manager: the call returns at once and nothing is held.
  QElapsedTimer asked;
  asked.start();
  BlockSleep("kaleno", why);
  EXPECT_LT(asked.elapsed(), 1000);
  SpinEvents(300);
  EXPECT_FALSE(SleepBlocked());
  AllowSleep();

  FakeLoginManager login;
  ASSERT_TRUE(login.Serve(connection));
  BlockSleep("kaleno", why);
  BlockSleep("kaleno", why);  // asked twice, held once
  for (int i = 0; i < 100 && !SleepBlocked(); ++i) SpinEvents(20);
  ASSERT_TRUE(SleepBlocked());
  ASSERT_EQ(login.locks.size(), 1u);
  const FakeLoginManager::Lock& lock = login.locks[0];
  EXPECT_EQ(lock.what, "sleep");
  EXPECT_EQ(lock.who, "kaleno");
  EXPECT_EQ(lock.why.toStdString(), why);
  EXPECT_EQ(lock.mode, "block");
  EXPECT_FALSE(lock.Released());
  AllowSleep();
  EXPECT_FALSE(SleepBlocked());
  EXPECT_TRUE(lock.Released());

  // Given back while the request is out: the lock is let go as it arrives.
  login.holdAnswers = true;
  BlockSleep("kaleno", why);
  for (int i = 0; i < 100 && login.locks.size() < 2; ++i) SpinEvents(20);
  ASSERT_EQ(login.locks.size(), 2u);
  AllowSleep();
  login.AnswerHeld();
  SpinEvents(300);
  EXPECT_FALSE(SleepBlocked());
  EXPECT_TRUE(login.locks[1].Released());
}

// The lock is asked for on a connection with a deadline of its own: a bus that
// takes the connection and never answers, or breaks the protocol, or is not
// there, gives no lock, and never later than the deadline.
TEST(SleepLock, ABusThatStallsOrBreaksTheProtocolGivesNoLockInTime) {
  const std::string& accepted = kAuthAccepted;
  // A reply (type 2) to the lock's call (serial 2) whose body would be 1 GB.
  const std::string huge = std::string("l\x02\x00\x01", 4) + std::string("\x00\x00\x00\x40", 4) +
                           std::string("\x01\x00\x00\x00", 4) + std::string(4, '\0');
  struct Case {
    const char* name;
    std::string greeting;
    bool stalls;           // it is given up at the deadline, not before
  } cases[] = {
      {"silent", "", true},
      {"authentication refused", "REJECTED EXTERNAL\r\nERROR\r\nERROR\r\n", false},
      // Accepted without descriptors, then silent: no lock could come, and the
      // connection goes on until the deadline.
      {"no descriptors", "DATA\r\nOK 0123456789abcdef0123456789abcdef\r\nERROR\r\n", true},
      // Longer than any line of an authentication.
      {"a line without end", std::string(70000, 'O'), false},
      {"accepted, then silent", accepted, true},
      {"a message too long", accepted + huge, false},
      {"not a message", accepted + std::string(64, 'x'), false},
  };
  const char* old = getenv("DBUS_SYSTEM_BUS_ADDRESS");
  const std::string kept = old ? old : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SilentBus bus(c.greeting);
    ASSERT_FALSE(bus.Address().empty());
    setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.Address().c_str(), 1);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(AskLoginManagerForLock("sleep", "kaleno", "test", "block", 600), -1);
    EXPECT_LT(t.elapsed(), c.stalls ? 1500 : 300);
    if (c.stalls) {
      EXPECT_GE(t.elapsed(), 550);
    }
    EXPECT_EQ(bus.Connections(), 1);
  }
  // No bus at the first address: the next one is tried.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/bus;unix:abstract=kaleno-no-such-bus", 1);
  QElapsedTimer t;
  t.start();
  EXPECT_EQ(AskLoginManagerForLock("sleep", "kaleno", "test", "block", 600), -1);
  EXPECT_LT(t.elapsed(), 100);
  old ? setenv("DBUS_SYSTEM_BUS_ADDRESS", kept.c_str(), 1) : unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

// Inside a user namespace, as rootless containers run, the program's own user
// number is not the one the bus sees on the socket: the lock is granted all
// the same.
TEST(SleepLock, IsGrantedInsideAUserNamespace) {
  EnsureQtApp();
  ASSERT_TRUE(g_buses->bus && !g_buses->bus->Address().empty()) << "dbus-daemon (tools/install-deps) did not start";
  FakeLoginManager login;
  ASSERT_TRUE(login.Serve(g_buses->bus->Connection()));
  const pid_t pid = fork();
  if (pid == 0) {
    if (unshare(CLONE_NEWUSER) != 0) _exit(2);
    _exit(AskLoginManagerForLock("sleep", "kaleno", "test", "block", 10000) >= 0 ? 0 : 1);
  }
  ASSERT_GT(pid, 0);
  // The login manager answers from this process: its events turn meanwhile.
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    SpinEvents(20);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 2) GTEST_SKIP() << "no user namespace can be made here";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "no lock";
  ASSERT_EQ(login.locks.size(), 1u);
  EXPECT_TRUE(login.locks[0].Released()) << "gone with its holder";
}

// Without a session bus that answers, the program marks it absent, so that
// nothing waits on it or forks to launch one; a bus that answers, named or the
// bus socket of the runtime folder, is left to be used.
TEST(ScreenSaver, ABusThatIsNotThereIsMarkedAbsentAndNotAsked) {
  EnsureQtApp();
  const char* oldAddress = getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string keptAddress = oldAddress ? oldAddress : "";
  const char* oldRuntime = getenv("XDG_RUNTIME_DIR");
  const std::string keptRuntime = oldRuntime ? oldRuntime : "";
  char folder[] = "/tmp/kaleno-bus-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string withSocket = std::string(folder) + "/a", withFile = std::string(folder) + "/b",
                    withBus = std::string(folder) + "/c";
  ASSERT_EQ(mkdir(withSocket.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(withFile.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(withBus.c_str(), 0700), 0);
  PrivateBus runtimeBus("unix:path=" + withBus + "/bus");
  ASSERT_FALSE(runtimeBus.Address().empty());
  ASSERT_TRUE(g_buses->bus && !g_buses->bus->Address().empty());
  const std::string answering = g_buses->bus->Address();
  SilentBus silent, accepting(kAuthAccepted);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s/bus", withSocket.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  FILE* f = fopen((withFile + "/bus").c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);

  struct Case {
    const char* address;  // null: unset
    std::string runtime;  // empty: unset
    const char* after;    // null: still unset
  } cases[] = {
      {answering.c_str(), "", answering.c_str()},
      {nullptr, withBus, nullptr},
      {"unix:path=/nowhere", "", "disabled:"},
      {silent.Address().c_str(), withBus, "disabled:"},
      {accepting.Address().c_str(), "", "disabled:"},
      {nullptr, withSocket, "disabled:"},  // a socket nobody listens on
      {nullptr, withFile, "disabled:"},
      {nullptr, std::string(folder) + "/none", "disabled:"},
      {nullptr, "", "disabled:"},
      {"", "", "disabled:"},
  };
  for (const Case& c : cases) {
    auto put = [](const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); };
    put("DBUS_SESSION_BUS_ADDRESS", c.address);
    put("XDG_RUNTIME_DIR", c.runtime.empty() ? nullptr : c.runtime.c_str());
    MarkSessionBusAbsentWhenNone();
    const char* now = getenv("DBUS_SESSION_BUS_ADDRESS");
    if (c.after)
      EXPECT_STREQ(now, c.after) << (c.address ? c.address : "(unset)") << " " << c.runtime;
    else
      EXPECT_EQ(now, nullptr) << c.runtime;
  }

  // Marked absent: the inhibit returns at once and holds nothing.
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  QElapsedTimer t;
  t.start();
  InhibitScreenSaver("kaleno", "test");
  EXPECT_LT(t.elapsed(), 100);
  SpinEvents(100);
  EXPECT_FALSE(ScreenSaverInhibited());
  ReleaseScreenSaver();

  close(sock);
  std::filesystem::remove_all(folder);
  oldAddress ? setenv("DBUS_SESSION_BUS_ADDRESS", keptAddress.c_str(), 1) : unsetenv("DBUS_SESSION_BUS_ADDRESS");
  oldRuntime ? setenv("XDG_RUNTIME_DIR", keptRuntime.c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");
}
