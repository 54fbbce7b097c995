// CMutex: the single-instance guard.
#pragma once

class CMutex {
 public:
  CMutex() = default;
  ~CMutex();
  CMutex(const CMutex&) = delete;
  CMutex& operator=(const CMutex&) = delete;
  // False when another holder of the name exists. A guard that cannot be made
  // still answers true: the program runs unguarded rather than not at all.
  bool Acquire(const char* name);
  void Release();

 private:
  int fd_ = -1;
};

constexpr const char* kMutexName = "XXX_MUTEX_OBJECT";
