// The single-instance lock: an flock on a file named after the mutex, freed by the
// system when the process dies. The folder is $KALENO_LOCK_DIR, else
// $XDG_RUNTIME_DIR, else /tmp.
#pragma once

// Returns a descriptor holding the lock, -2 when another process holds it, -1
// when the lock file cannot be made (the caller then runs without the guard).
int AcquireNamedLock(const char* name);
void ReleaseNamedLock(int fd);
