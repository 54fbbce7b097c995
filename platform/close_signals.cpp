#include "platform/close_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>

namespace {
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// A signal that finds an earlier one unread for this long finds the event loop
// held up: the player asking again means now. Two that come together (a
// terminal that hangs up signals twice) still end the session in order.
constexpr int64_t kUnreadMs = 1000;

int g_pipe[2] = {-1, -1};
// Set by the main thread as the end begins; the handler may run on any thread.
std::atomic<bool> g_unwatched{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read in a signal handler");
// When the oldest signal not yet taken arrived, in milliseconds of the
// monotonic clock; 0: none waits.
std::atomic<int64_t> g_unreadSince{0};
static_assert(std::atomic<int64_t>::is_always_lock_free, "read and written in a signal handler");

int64_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000 + 1;  // never 0
}

void OnCloseSignal(int sig) {
  const int savedErrno = errno;
  const int64_t now = NowMs();
  const int64_t since = g_unreadSince.load();
  if (g_unwatched.load() || (since != 0 && now - since >= kUnreadMs)) {
    // Nothing would end the session: end the program as the signal would have
    // without us. What has been written stays written.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(sig, &standard, nullptr);
    raise(sig);  // comes as this handler returns
  } else {
    if (since == 0) g_unreadSince.store(now);
    const char c = 1;
    [[maybe_unused]] ssize_t n = write(g_pipe[1], &c, 1);
  }
  errno = savedErrno;
}
}  // namespace

int CatchCloseSignals() {
  if (g_pipe[0] >= 0) return g_pipe[0];
  // Neither end goes to a program started from here (the author's editor), and
  // a full pipe never blocks the handler.
  if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  for (int sig : kSignals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction catcher {};
    catcher.sa_handler = OnCloseSignal;
    sigemptyset(&catcher.sa_mask);
    catcher.sa_flags = SA_RESTART;
    sigaction(sig, &catcher, nullptr);
  }
  return g_pipe[0];
}

void TakeCloseSignals() {
  char buf[64];
  while (read(g_pipe[0], buf, sizeof buf) > 0) {
  }
  // After the reading: a signal that comes in between is read next time.
  g_unreadSince.store(0);
}

void StopWatchingCloseSignals() { g_unwatched.store(true); }
