#include "platform/awake.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <poll.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdint>
#include <initializer_list>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "platform/bus.h"
#include "platform/login_inhibit.h"

namespace {
// The address the bus libraries read as "no bus" (GLib by name, libdbus as an
// address it cannot reach), instead of trying to launch one.
const char* const kNoBus = "disabled:";
// A session bus that has not answered by then is taken for none.
constexpr int kSessionBusAnswerMs = 2000;
constexpr uint64_t kInhibitAnswerUs = 5000000;

const char* const kService = "org.freedesktop.ScreenSaver";
const char* const kPath = "/org/freedesktop/ScreenSaver";
const char* const kInterface = "org.freedesktop.ScreenSaver";

// The session bus, open from the start to the end: an inhibit lasts as long as
// the connection that asked for it. Its work is done by the event loop, as its
// descriptor turns ready or its deadlines come; nothing ever waits on it.
sd_bus* g_session = nullptr;
QPointer<QSocketNotifier> g_sessionReader, g_sessionWriter;
QPointer<QTimer> g_sessionTimer;

uint32_t g_cookie = 0;
bool g_inhibited = false;
bool g_released = false;  // a release before the answer came: give it back at once

void DropSessionBus() {
  // Quiet before the descriptor closes; deleted later, as this may run from
  // one of their own signals.
  if (g_sessionReader) g_sessionReader->setEnabled(false);
  if (g_sessionWriter) g_sessionWriter->setEnabled(false);
  if (g_sessionTimer) g_sessionTimer->stop();
  for (QObject* o : std::initializer_list<QObject*>{g_sessionReader, g_sessionWriter, g_sessionTimer})
    if (o) o->deleteLater();
  g_sessionReader = g_sessionWriter = nullptr;
  g_sessionTimer = nullptr;
  if (g_session) sd_bus_close_unref(g_session);
  g_session = nullptr;
  g_inhibited = false;  // gone with the connection
}

void DoSessionBusWork();

// Watches what the connection waits for now: answers to read, bytes still to
// send, the deadline of a call.
void WatchSessionBus() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!g_session || !app) return;
  if (!g_sessionReader) {
    const int fd = sd_bus_get_fd(g_session);
    if (fd < 0) return;
    g_sessionReader = new QSocketNotifier(fd, QSocketNotifier::Read, app);
    g_sessionWriter = new QSocketNotifier(fd, QSocketNotifier::Write, app);
    g_sessionTimer = new QTimer(app);
    g_sessionTimer->setSingleShot(true);
    QObject::connect(g_sessionReader, &QSocketNotifier::activated, DoSessionBusWork);
    QObject::connect(g_sessionWriter, &QSocketNotifier::activated, DoSessionBusWork);
    QObject::connect(g_sessionTimer, &QTimer::timeout, DoSessionBusWork);
  }
  const int events = sd_bus_get_events(g_session);
  g_sessionWriter->setEnabled(events > 0 && (events & POLLOUT));
  if (const int ms = BusTimeoutMs(g_session); ms >= 0)
    g_sessionTimer->start(ms);
  else
    g_sessionTimer->stop();
}

void DoSessionBusWork() {
  if (!g_session) return;
  int r;
  while ((r = sd_bus_process(g_session, nullptr)) > 0) {
  }
  if (r < 0)
    DropSessionBus();
  else
    WatchSessionBus();
}

void SendUninhibit(uint32_t cookie) {
  // No answer is waited for; a message the bus has not taken by the end goes
  // with the connection, and so does the inhibit.
  sd_bus_call_method_async(g_session, nullptr, kService, kPath, kInterface, "UnInhibit", nullptr, nullptr, "u",
                           cookie);
  WatchSessionBus();
}

int TakeInhibitAnswer(sd_bus_message* reply, void*, sd_bus_error*) {
  uint32_t cookie = 0;
  // An error is no such service: nothing to do.
  if (sd_bus_message_is_method_error(reply, nullptr) || sd_bus_message_read(reply, "u", &cookie) <= 0) return 0;
  if (g_released) {
    SendUninhibit(cookie);
    return 0;
  }
  g_cookie = cookie;
  g_inhibited = true;
  return 0;
}
}  // namespace

void MarkSessionBusAbsentWhenNone() {
  DropSessionBus();
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && std::strcmp(address, kNoBus) == 0) return;
  bool named = address && *address;
  if (address && !named) unsetenv("DBUS_SESSION_BUS_ADDRESS");  // as good as none
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); !named && runtime && *runtime) {
    struct stat st;
    named = stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
  }
  // Asked once, with a deadline, before Qt or SDL touch it: their library
  // waits without end for a bus that takes the connection and never answers.
  // The answer to the greeting every connection sends is enough.
  sd_bus* bus = nullptr;
  if (named && sd_bus_open_user(&bus) >= 0 &&
      RunBusUntil(bus, kSessionBusAnswerMs, [bus] { return sd_bus_is_ready(bus) > 0; })) {
    sd_bus_set_method_call_timeout(bus, kInhibitAnswerUs);
    g_session = bus;
    return;
  }
  if (bus) sd_bus_close_unref(bus);
  // Absent: nothing waits on it, and nothing forks the whole program to
  // launch one.
  setenv("DBUS_SESSION_BUS_ADDRESS", kNoBus, 1);
}

void InhibitScreenSaver(const char* appNameUtf8, const char* reasonUtf8) {
  if (!g_session) return;
  g_released = false;
  // Asynchronous: the answer is taken by the event loop.
  if (sd_bus_call_method_async(g_session, nullptr, kService, kPath, kInterface, "Inhibit", TakeInhibitAnswer,
                               nullptr, "ss", appNameUtf8, reasonUtf8) >= 0)
    WatchSessionBus();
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
