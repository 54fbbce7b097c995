/*
 * Wraps one POSIX file descriptor behind Windows-style access modes, seek methods and dates packed
 * into decimal numbers. Paths go through ResolvePath first, and deleting or opening in a mode that
 * can write is refused outside the program folder. fd_ is the only state: at -1 the object is
 * closed, and reads, writes, sizes, seeks and time calls answer 0 or false. Errors show only in
 * return values, so callers compare byte counts.
 */
#include "files/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/paths.h"
#include "platform/regular_file.h"

CFile::~CFile() { Close(); }

bool CFile::Open(const char* path, uint32_t access) {
  // Closing first means that a failed open leaves the object closed, not still on the previous
  // file.
  Close();
  if (!path) return false;
  std::string p = ResolvePath(path);
  int flags;
  if (access == GENERIC_READ) {
    flags = O_RDONLY;
  } else {
    // Checked before the open, because O_CREAT and O_TRUNC would already have changed the disk.
    if (!PathInsideProgramFolder(p)) return false;
    flags = access == GENERIC_WRITE ? (O_WRONLY | O_CREAT | O_TRUNC) : (O_RDWR | O_CREAT);
  }
  // A named pipe or a device where a data file belongs is no file of ours.
  int fd = OpenRegularFile(p.c_str(), flags);
  if (fd < 0) return false;
  fd_ = fd;
  return true;
}

int CFile::Close() {
  if (fd_ < 0) return 0;
  int r = close(fd_) == 0 ? 1 : 0;
  // Cleared even when close reports an error: the system may give the same number to another file,
  // which a second close would then hit.
  fd_ = -1;
  return r;
}

uint32_t CFile::Read(void* buffer, uint32_t count) {
  if (fd_ < 0 || !buffer) return 0;
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = read(fd_, static_cast<char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // An error discards the count of bytes already read, while the end of the file gives a short
    // count.
    if (n < 0) return 0;
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  return done;
}

uint32_t CFile::Write(const void* buffer, uint32_t count) {
  if (fd_ < 0 || !buffer) return 0;
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = write(fd_, static_cast<const char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // Unlike Read, a failure here still returns what was written so far.
    if (n <= 0) break;
    done += static_cast<uint32_t>(n);
  }
  return done;
}

// Keeps the low 32 bits: a file of 4 GiB and 5 bytes answers 5.
uint32_t CFile::Size() { return static_cast<uint32_t>(FullSize()); }

uint64_t CFile::FullSize() {
  if (fd_ < 0) return 0;
  struct stat st;
  if (fstat(fd_, &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

bool CFile::Seek(int32_t distance, uint32_t method) {
  if (fd_ < 0) return false;
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
  if (whence < 0) return false;
  off_t r = lseek(fd_, distance, whence);
  // Windows reports the new position in 32 bits; a position it cannot report fails.
  return r >= 0 && static_cast<uint64_t>(r) < INVALID_SET_FILE_POINTER;
}

static bool LocalWriteTime(int fd, struct tm* out) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return false;
  time_t t = st.st_mtime;
  return localtime_r(&t, out) != nullptr;
}

bool CFile::GetTimeText(char* text) {
  if (!text) return false;
  // The caller's buffer must hold 17 bytes: 16 characters, as in "2024/03/05 09:07", and the
  // ending 0.
  snprintf(text, 17, "Error");
  struct tm tm;
  if (!LocalWriteTime(fd_, &tm)) return false;
  char buf[64];
  snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
           tm.tm_min);
  memcpy(text, buf, 17);
  text[16] = 0;
  return true;
}

// Packs local time into digits: 5 March 2024, 09:07:05 gives 20240305 and 90705, the form
// SetTimeStamp takes apart.
bool CFile::GetTimeStamp(int32_t* date, int32_t* time) {
  if (date) *date = 0;
  if (time) *time = 0;
  struct tm tm;
  if (!date || !time || !LocalWriteTime(fd_, &tm)) return false;
  *date = (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
  *time = tm.tm_hour * 10000 + tm.tm_min * 100 + tm.tm_sec;
  return true;
}

bool CFile::SetTimeStamp(int32_t date, int32_t time) {
  if (fd_ < 0) return false;
  // The moment must exist: mktime would turn 30 February into 2 March.
  const int32_t year = date / 10000, month = (date % 10000) / 100, day = date % 100;
  const int32_t hour = time / 10000, minute = (time % 10000) / 100, second = time % 100;
  static const int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (year < 1601 || year > 30827 || month < 1 || month > 12 || day < 1 ||
      day > kDays[month - 1] + (month == 2 && leap ? 1 : 0) || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59)
    return false;
  struct tm tm = {};
  tm.tm_year = date / 10000 - 1900;
  tm.tm_mon = (date % 10000) / 100 - 1;
  tm.tm_mday = date % 100;
  tm.tm_hour = time / 10000;
  tm.tm_min = (time % 10000) / 100;
  tm.tm_sec = time % 100;
  // A negative value lets mktime work out whether daylight saving applied on that date.
  tm.tm_isdst = -1;
  time_t t = mktime(&tm);
  // mktime's error value is also the real second before 1970 UTC, so it is accepted for 31
  // December 1969.
  if (t == (time_t)-1 && !(tm.tm_year == 69 && tm.tm_mon == 11 && tm.tm_mday == 31)) return false;
  // Linux keeps no settable creation time: access and write times carry the moment.
  struct timespec ts[2] = {{t, 0}, {t, 0}};
  return futimens(fd_, ts) == 0;
}

bool CFile::Delete(const char* path) {
  if (!path) return false;
  std::string p = ResolvePath(path);
  if (!PathInsideProgramFolder(p)) return false;
  return unlink(p.c_str()) == 0;
}

bool FileExists(const char* path) {
  // Open looks before it opens: a named pipe is never opened.
  CFile f;
  return f.Open(path, GENERIC_READ);
}
