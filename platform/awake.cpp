#include "platform/awake.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QString>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "platform/login_inhibit.h"

namespace {
// The address the bus libraries read as "no bus" (GLib by name, libdbus as an
// address it cannot reach), instead of trying to launch one.
const char* const kNoBus = "disabled:";

bool SessionBusKnownAbsent() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return address && std::strcmp(address, kNoBus) == 0;
}

const char* const kService = "org.freedesktop.ScreenSaver";
const char* const kPath = "/org/freedesktop/ScreenSaver";
const char* const kInterface = "org.freedesktop.ScreenSaver";

uint32_t g_cookie = 0;
bool g_inhibited = false;
bool g_released = false;  // a release before the answer came: give it back at once

void SendUninhibit(uint32_t cookie) {
  QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kInterface, "UnInhibit");
  m << cookie;
  QDBusConnection::sessionBus().call(m, QDBus::Block, 500);
}
}  // namespace

void MarkSessionBusAbsentWhenNone() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    struct stat st;
    if (stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return;
  }
  // Launching a bus means forking the whole program, on every start.
  setenv("DBUS_SESSION_BUS_ADDRESS", kNoBus, 1);
}

void InhibitScreenSaver(const char* appNameUtf8, const char* reasonUtf8) {
  if (SessionBusKnownAbsent()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  g_released = false;
  QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Inhibit");
  m << QString::fromUtf8(appNameUtf8) << QString::fromUtf8(reasonUtf8);
  // Asynchronous: a bus that is slow to answer must not hold up the start.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(m, 5000));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [](QDBusPendingCallWatcher* w) {
    QDBusPendingReply<uint32_t> reply = *w;
    w->deleteLater();
    if (reply.isError()) return;  // no such service: nothing to do
    if (g_released) {
      SendUninhibit(reply.value());
      return;
    }
    g_cookie = reply.value();
    g_inhibited = true;
  });
}

void ReleaseScreenSaver() {
  g_released = true;
  if (!g_inhibited) return;
  g_inhibited = false;
  SendUninhibit(g_cookie);
}

bool ScreenSaverInhibited() { return g_inhibited; }

namespace {
// The lock is the descriptor the login manager hands out: held while open.
// The request runs on a thread of its own from start to end (connecting to the
// system bus takes milliseconds that start-up should not spend) and gives up
// at its deadline; the end of the program never waits for it. What it shares
// with the game's thread is below; nothing there needs tearing down, so a
// request still out as the program ends can finish at any moment.
constexpr int kSleepLockMs = 10000;
std::mutex g_sleepMutex;
int g_sleepLock = -1;
bool g_sleepWanted = false;
bool g_sleepAsking = false;

void AskForSleepLock(const std::string& who, const std::string& why) {
  const int lock = AskLoginManagerForLock("sleep", who, why, "block", kSleepLockMs);
  std::lock_guard<std::mutex> hold(g_sleepMutex);
  g_sleepAsking = false;
  // Given back meanwhile, or no answer: nothing is held.
  if (g_sleepWanted && g_sleepLock < 0)
    g_sleepLock = lock;
  else if (lock >= 0)
    close(lock);
}
}  // namespace

void BlockSleep(const char* whoUtf8, const char* whyUtf8) {
  std::lock_guard<std::mutex> hold(g_sleepMutex);
  g_sleepWanted = true;
  if (g_sleepLock >= 0 || g_sleepAsking) return;
  g_sleepAsking = true;
  try {
    std::thread(AskForSleepLock, std::string(whoUtf8), std::string(whyUtf8)).detach();
  } catch (const std::system_error&) {
    g_sleepAsking = false;  // no thread to be had: nothing is held
  }
}

void AllowSleep() {
  std::lock_guard<std::mutex> hold(g_sleepMutex);
  g_sleepWanted = false;
  if (g_sleepLock >= 0) close(g_sleepLock);
  g_sleepLock = -1;
}

bool SleepBlocked() {
  std::lock_guard<std::mutex> hold(g_sleepMutex);
  return g_sleepLock >= 0;
}
