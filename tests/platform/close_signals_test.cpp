// SIGTERM, SIGINT and SIGHUP reach the event loop through a pipe. Each case runs
// in a child process of its own, whose signals it may change and end by.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/close_signals.h"

namespace {
// Runs `body` in a child; its wait status, or -1 when it had to be killed.
int InChild(int (*body)()) {
  const pid_t pid = fork();
  if (pid == 0) {
    // As a program starts from a launcher, whatever the tests inherited (a
    // shell ignores SIGINT for a job in the background).
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) signal(sig, SIG_DFL);
    _exit(body());
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status;
}

// Both ends of the pipe whose read end is `fd`.
bool BothEnds(int fd, int (*check)(int)) {
  struct stat pipe {};
  if (fstat(fd, &pipe) != 0) return false;
  int ends = 0;
  for (int f = 0; f < 1024; ++f) {
    struct stat s {};
    if (fstat(f, &s) == 0 && S_ISFIFO(s.st_mode) && s.st_ino == pipe.st_ino && s.st_dev == pipe.st_dev) {
      if (!check(f)) return false;
      ++ends;
    }
  }
  return ends == 2;
}
}  // namespace

// Neither end goes to a program started from the game (the author's editor),
// and signals nobody reads yet neither block in a full pipe nor disturb the
// errno of the code they interrupt.
TEST(CloseSignals, ThePipeIsNotInheritedAndAFullOneNeitherBlocksNorChangesErrno) {
  const int status = InChild([] {
    const int fd = CatchCloseSignals();
    if (fd < 0) return 1;
    if (!BothEnds(fd, [](int f) { return int((fcntl(f, F_GETFD) & FD_CLOEXEC) != 0); })) return 2;
    if (!BothEnds(fd, [](int f) { return int((fcntl(f, F_GETFL) & O_NONBLOCK) != 0); })) return 3;
    // One page holds 4096 signals; the pipe fills at once.
    if (fcntl(fd, F_SETPIPE_SZ, 4096) < 0) return 4;
    for (int i = 0; i < 4200; ++i) {
      errno = EDOM;
      raise(i % 2 ? SIGTERM : SIGHUP);
      if (errno != EDOM) return 5;
    }
    return 0;
  });
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1 no pipe, 2 inherited, 3 blocking, 4 no resize, 5 errno changed";
}

// A signal ignored as the program starts (nohup, a job in the background) stays
// ignored; the others are caught.
TEST(CloseSignals, ASignalIgnoredFromTheStartStaysIgnored) {
  const int status = InChild([] {
    signal(SIGHUP, SIG_IGN);
    const int fd = CatchCloseSignals();
    if (fd < 0) return 1;
    struct sigaction hup {}, term {};
    sigaction(SIGHUP, nullptr, &hup);
    sigaction(SIGTERM, nullptr, &term);
    if (hup.sa_handler != SIG_IGN) return 2;
    if (term.sa_handler == SIG_IGN || term.sa_handler == SIG_DFL) return 3;
    raise(SIGHUP);
    char c;
    if (read(fd, &c, 1) != -1 || errno != EAGAIN) return 4;
    raise(SIGTERM);
    if (read(fd, &c, 1) != 1) return 5;
    return 0;
  });
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1 no pipe, 2 not ignored, 3 not caught, 4 ignored one came, 5 none came";
}

// The event loop ends the session on the first signal it reads. A signal that
// nothing will read ends the program at once, by that signal: after the event
// loop has ended, or when an earlier one has waited unread for a second (the
// loop is held up). Two that come together are both left to the loop.
TEST(CloseSignals, ASignalNothingWillReadEndsTheProgram) {
  struct Case {
    const char* name;
    int (*body)();
    int endedBy;  // 0: the child's own end
  } cases[] = {
      {"read each time",
       [] {
         CatchCloseSignals();
         raise(SIGTERM);
         TakeCloseSignals();
         usleep(1100 * 1000);
         raise(SIGINT);
         TakeCloseSignals();
         return 0;
       },
       0},
      {"two together",
       [] {
         CatchCloseSignals();
         raise(SIGHUP);
         raise(SIGHUP);
         raise(SIGTERM);
         return 0;
       },
       0},
      {"after the event loop",
       [] {
         CatchCloseSignals();
         StopWatchingCloseSignals();
         raise(SIGTERM);
         return 0;
       },
       SIGTERM},
      {"the first one unread for a second",
       [] {
         CatchCloseSignals();
         raise(SIGHUP);
         usleep(1100 * 1000);
         raise(SIGINT);
         return 0;
       },
       SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int status = InChild(c.body);
    if (c.endedBy) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.endedBy) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
  }
}
