#include "platform/awake.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QString>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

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
