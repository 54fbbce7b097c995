// Monotonic millisecond clock and sleep.
#pragma once
#include <cstdint>

// Milliseconds since an arbitrary start; wraps like the Windows tick count.
uint32_t TickCount();
// 64-bit form for arithmetic that must not wrap.
int64_t TickCount64();
void SleepMs(int64_t ms);

// Tests may move the clock: a non-null hook replaces the monotonic source, and
// sleeps then advance it instead of waiting.
using ClockHook = int64_t (*)();
void SetClockHook(ClockHook hook, void (*sleepHook)(int64_t) = nullptr);
