#include "platform/awake.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QString>
#include <QThreadPool>

namespace {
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

void InhibitScreenSaver(const char* appNameUtf8, const char* reasonUtf8) {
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
const char* const kLoginService = "org.freedesktop.login1";
const char* const kLoginPath = "/org/freedesktop/login1";
const char* const kLoginInterface = "org.freedesktop.login1.Manager";

// The lock is the descriptor the login manager hands out: held while open.
QDBusUnixFileDescriptor g_sleepLock;
bool g_sleepWanted = false;
bool g_sleepAsking = false;

// On the game's thread, once the connection is made: asks for the lock.
void AskForSleepLock(const QString& who, const QString& why) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!g_sleepWanted || !bus.isConnected()) {
    g_sleepAsking = false;
    return;
  }
  QDBusMessage m = QDBusMessage::createMethodCall(kLoginService, kLoginPath, kLoginInterface, "Inhibit");
  m << QStringLiteral("sleep") << who << why << QStringLiteral("block");
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(m, 5000));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [](QDBusPendingCallWatcher* w) {
    QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
    w->deleteLater();
    g_sleepAsking = false;
    // No login manager, or it refused: nothing to do. Given back meanwhile:
    // the descriptor closes with the reply.
    if (reply.isError() || !g_sleepWanted) return;
    g_sleepLock = reply.value();
  });
}
}  // namespace

void BlockSleep(const char* whoUtf8, const char* whyUtf8) {
  g_sleepWanted = true;
  if (g_sleepLock.isValid() || g_sleepAsking || !QCoreApplication::instance()) return;
  g_sleepAsking = true;
  // Connecting to the system bus takes milliseconds that start-up should not
  // spend: a pool thread connects, the request goes out from the game's thread
  // and its answer arrives through the event loop.
  QThreadPool::globalInstance()->start([who = QString::fromUtf8(whoUtf8), why = QString::fromUtf8(whyUtf8)] {
    QDBusConnection::systemBus();
    // Gone when the program is ending (it waits for this thread first).
    if (QCoreApplication* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(app, [who, why] { AskForSleepLock(who, why); }, Qt::QueuedConnection);
  });
}

void AllowSleep() {
  g_sleepWanted = false;
  g_sleepLock = QDBusUnixFileDescriptor();
}

bool SleepBlocked() { return g_sleepLock.isValid(); }
