// The screen saver is held off through the session bus: a private bus with a
// stand-in service sees the inhibit and its release; without the service, or
// without a bus, nothing happens and nothing waits.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QDBusVirtualObject>
#include <QVariant>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fixtures/qt_app.h"
#include "platform/awake.h"

namespace {
// The desktop's side: counts the calls and hands out cookie 77.
class FakeScreenSaver : public QDBusVirtualObject {
 public:
  int inhibits = 0, releases = 0;
  uint releasedCookie = 0;
  QString app;

  bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override {
    if (m.interface() != "org.freedesktop.ScreenSaver") return false;
    if (m.member() == "Inhibit") {
      ++inhibits;
      app = m.arguments().value(0).toString();
      connection.send(m.createReply(QVariant::fromValue(uint(77))));
      return true;
    }
    if (m.member() == "UnInhibit") {
      ++releases;
      releasedCookie = m.arguments().value(0).toUInt();
      connection.send(m.createReply());
      return true;
    }
    return false;
  }
  QString introspect(const QString&) const override { return {}; }
};

void SpinEvents(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A private session bus for this test program; its address, or "" when
// dbus-daemon would not start.
std::string StartPrivateBus(pid_t* pid) {
  int out[2];
  if (pipe(out) != 0) return {};
  *pid = fork();
  if (*pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr);
    _exit(127);
  }
  close(out[1]);
  std::string address;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') address += c;
  close(out[0]);
  return address;
}

// The session bus's address is read once a process, by whichever library first
// asks for a bus (the MIDI synthesiser does too), so the private bus is started
// and named before the first test of the program runs.
class PrivateSessionBus : public ::testing::Environment {
 public:
  void SetUp() override {
    const ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
    bool wanted = false;
    for (int i = 0; i < tests.total_test_suite_count(); ++i)
      wanted = wanted || (std::string(tests.GetTestSuite(i)->name()) == "ScreenSaver" &&
                          tests.GetTestSuite(i)->test_to_run_count() > 0);
    if (!wanted) return;
    address = StartPrivateBus(&pid);
    if (!address.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }
  void TearDown() override {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  std::string address;
  pid_t pid = -1;
};
PrivateSessionBus* const g_bus =
    static_cast<PrivateSessionBus*>(::testing::AddGlobalTestEnvironment(new PrivateSessionBus));
}  // namespace

TEST(ScreenSaver, TheSessionBusServiceSeesTheInhibitAndItsRelease) {
  EnsureQtApp();
  const std::string& address = g_bus->address;
  ASSERT_FALSE(address.empty()) << "dbus-daemon (tools/install-deps) did not start";
  QDBusConnection connection = QDBusConnection::connectToBus(QString::fromStdString(address), "awake-test");
  ASSERT_TRUE(connection.isConnected());

  // No service yet: the answer is an error and nothing is held.
  InhibitScreenSaver("kaleno", "test");
  SpinEvents(300);
  EXPECT_FALSE(ScreenSaverInhibited());
  ReleaseScreenSaver();

  FakeScreenSaver fake;
  ASSERT_TRUE(connection.registerService("org.freedesktop.ScreenSaver"));
  ASSERT_TRUE(connection.registerVirtualObject("/org/freedesktop/ScreenSaver", &fake));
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

  connection.unregisterObject("/org/freedesktop/ScreenSaver");
  connection.unregisterService("org.freedesktop.ScreenSaver");
  QDBusConnection::disconnectFromBus("awake-test");
}

