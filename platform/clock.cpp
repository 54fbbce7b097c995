/*
 * Takes time and sleep from the steady clock or from two hooks that are replaced together, so a
 * clock hook set alone leaves SleepMs waiting in real time.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace {
ClockHook g_hook = nullptr;
void (*g_sleepHook)(int64_t) = nullptr;
}

int64_t TickCount64() {
  if (g_hook) return g_hook();
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Keeps the low 32 bits, so it wraps about every 49.7 days.
uint32_t TickCount() { return static_cast<uint32_t>(TickCount64()); }

void SleepMs(int64_t ms) {
  if (ms <= 0) return;
  if (g_sleepHook) {
    g_sleepHook(ms);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SetClockHook(ClockHook hook, void (*sleepHook)(int64_t)) {
  g_hook = hook;
  g_sleepHook = sleepHook;
}
