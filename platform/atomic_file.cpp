#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "platform/paths.h"

namespace {
constexpr std::string_view kTemporaryMark = ".tmp";

// The PID of a temporary name "NAME.tmpPID" (decimal, no leading zero), or 0.
pid_t TemporaryOwner(std::string_view name, std::string_view* stem) {
  const size_t mark = name.rfind(kTemporaryMark);
  if (mark == std::string_view::npos || mark == 0) return 0;
  const std::string_view digits = name.substr(mark + kTemporaryMark.size());
  if (digits.empty() || digits.size() > 10 || digits[0] == '0') return 0;
  long long pid = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  if (pid > INT_MAX) return 0;
  *stem = name.substr(0, mark);
  return static_cast<pid_t>(pid);
}

// Only a process that is certainly gone: one of another user answers EPERM.
bool ProcessGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }
}  // namespace

bool ReplaceLinuxFileAtomically(const std::string& path, const void* data, size_t size) {
  if (!PathInsideProgramFolder(path)) return false;
  std::string tmp = path + std::string(kTemporaryMark) + std::to_string(getpid());
  // Made afresh: whatever lies under that name (a leftover of an earlier
  // process of this number, a named pipe) is not written through.
  unlink(tmp.c_str());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const char* p = static_cast<const char*>(data);
  size_t left = size;
  bool ok = true;
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (ok && rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) unlink(tmp.c_str());
  return ok;
}

bool ReplaceFileAtomically(const char* enginePath, const void* data, size_t size) {
  return ReplaceLinuxFileAtomically(ResolvePath(enginePath), data, size);
}

int RemoveStaleTemporaryFiles(const std::string& folder, const std::function<bool(std::string_view name)>& ours) {
  DIR* d = opendir(folder.c_str());
  if (!d) return 0;
  int removed = 0;
  const int dfd = dirfd(d);
  while (dirent* e = readdir(d)) {
    std::string_view stem;
    const pid_t pid = TemporaryOwner(e->d_name, &stem);
    if (pid <= 0 || pid == getpid() || !ours(stem) || !ProcessGone(pid)) continue;
    // Our writes leave plain files only; a link or a folder of that name is not ours.
    struct stat st;
    if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (unlinkat(dfd, e->d_name, 0) == 0) ++removed;
  }
  closedir(d);
  return removed;
}
