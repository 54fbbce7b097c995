#include "platform/awake.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QString>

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
}  // namespace

void BlockSleep(const char* whoUtf8, const char* whyUtf8) {
  g_sleepWanted = true;
  if (g_sleepLock.isValid() || g_sleepAsking) return;
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return;
  QDBusMessage m = QDBusMessage::createMethodCall(kLoginService, kLoginPath, kLoginInterface, "Inhibit");
  m << QStringLiteral("sleep") << QString::fromUtf8(whoUtf8) << QString::fromUtf8(whyUtf8)
    << QStringLiteral("block");
  g_sleepAsking = true;
  // Asynchronous: a login manager that is slow to answer must not hold up the game.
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

void AllowSleep() {
  g_sleepWanted = false;
  g_sleepLock = QDBusUnixFileDescriptor();
}

bool SleepBlocked() { return g_sleepLock.isValid(); }
