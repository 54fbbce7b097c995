/*
 * Holds one named lock by its descriptor, from Acquire until Release or destruction.
 */
#include "files/single_instance.h"

#include "platform/named_lock.h"

CMutex::~CMutex() { Release(); }

bool CMutex::Acquire(const char* name) {
  Release();
  int fd = AcquireNamedLock(name);
  // Only -2 refuses; another negative result still answers true.
  if (fd == -2) return false;
  fd_ = fd;
  return true;
}

void CMutex::Release() {
  ReleaseNamedLock(fd_);
  fd_ = -1;
}
