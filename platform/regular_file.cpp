#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace {
int NotRegular(const struct stat& st) { return S_ISDIR(st.st_mode) ? EISDIR : EINVAL; }
}  // namespace

int OpenRegularFile(const char* path, int flags) {
  if (!path || !*path) {
    errno = ENOENT;
    return -1;
  }
  // A look first, so a device is not even opened; the check after the open
  // holds for whatever was opened in the meantime.
  struct stat st;
  if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
    errno = NotRegular(st);
    return -1;
  }
  int fd = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  int e = 0;
  if (fstat(fd, &st) != 0)
    e = errno;
  else if (!S_ISREG(st.st_mode))
    e = NotRegular(st);
  if (e) {
    close(fd);
    errno = e;
    return -1;
  }
  const int status = fcntl(fd, F_GETFL);
  if (status == -1 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) {
    e = errno;
    close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

bool ReadRegularFile(const std::string& path, std::string* bytes, size_t limit) {
  bytes->clear();
  const int fd = OpenRegularFile(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0) st.st_size = 0;
  int e = 0;
  if (static_cast<uint64_t>(st.st_size) > limit) {
    e = EFBIG;
  } else {
    if (st.st_size > 0) bytes->reserve(static_cast<size_t>(st.st_size));
    // Read one byte past the limit: a file that grew, or one whose size the
    // system does not tell, is caught here.
    char buf[65536];
    while (bytes->size() <= limit) {
      const size_t want = std::min(sizeof buf, limit + 1 - bytes->size());
      const ssize_t n = read(fd, buf, want);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        e = errno;
        break;
      }
      if (n == 0) break;
      bytes->append(buf, static_cast<size_t>(n));
    }
    if (!e && bytes->size() > limit) e = EFBIG;
  }
  close(fd);
  if (e) {
    bytes->clear();
    bytes->shrink_to_fit();
    errno = e;
    return false;
  }
  return true;
}
