// CFile: owner of one open file, through which the engine reads its data files
// and writes the files it makes.
#pragma once
#include <cstdint>

#include "platform/winconst.h"

class CFile {
 public:
  CFile() = default;
  ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // GENERIC_READ: existing file, read only. GENERIC_WRITE: create or truncate.
  // Both together (or any other value): open or create for writing, used only to
  // stamp times. Writing modes refuse paths outside the program folder. Only a
  // regular file is opened, and the open never waits (a named pipe is refused).
  bool Open(const char* path, uint32_t access);
  int Close();
  uint32_t Read(void* buffer, uint32_t count);
  uint32_t Write(const void* buffer, uint32_t count);
  uint32_t Size();
  // The size past 32 bits, for readers that must tell a file of 4 GiB and
  // more from a small one.
  uint64_t FullSize();
  bool Seek(int32_t distance, uint32_t method);
  bool GetTimeText(char* text);
  bool GetTimeStamp(int32_t* date, int32_t* time);
  bool SetTimeStamp(int32_t date, int32_t time);
  static bool Delete(const char* path);

  bool IsOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// True when the regular file can be opened for reading.
bool FileExists(const char* path);
