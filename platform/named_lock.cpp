/*
 * Maps a name to a lock file and takes its flock without waiting; the open descriptor carries the
 * lock until ReleaseNamedLock.
 */
#include "platform/named_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

int AcquireNamedLock(const char* name) {
  const char* dir = getenv("KALENO_LOCK_DIR");
  if (!dir || !*dir) dir = getenv("XDG_RUNTIME_DIR");
  if (!dir || !*dir) dir = "/tmp";
  mkdir(dir, 0700);
  std::string safe;
  // A slash would name a subfolder: "a/b" gives "a_b.lock".
  for (const char* p = name; *p; ++p) safe += (*p == '/' ? '_' : *p);
  std::string path = std::string(dir) + "/" + safe + ".lock";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Kept first, since close may change errno.
    int e = errno;
    close(fd);
    return e == EWOULDBLOCK ? -2 : -1;
  }
  return fd;
}

void ReleaseNamedLock(int fd) {
  // Acquire's failure values, -1 and -2, hold nothing.
  if (fd >= 0) {
    flock(fd, LOCK_UN);
    close(fd);
  }
}
