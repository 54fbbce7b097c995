/*
 * Drives an sd-bus connection without an event loop: RunBusUntil handles messages and sleeps in
 * turn until a condition holds or the time is up, and BusTimeoutMs keeps each sleep within
 * sd-bus's own next deadline.
 */
#include "platform/bus.h"

#include <poll.h>
#include <systemd/sd-bus.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>

int BusTimeoutMs(sd_bus* bus) {
  uint64_t at = 0;
  if (sd_bus_get_timeout(bus, &at) < 0 || at == UINT64_MAX) return -1;
  // sd-bus keeps its deadlines on the monotonic clock, in microseconds.
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  const uint64_t now = uint64_t(t.tv_sec) * 1000000 + uint64_t(t.tv_nsec) / 1000;
  // Rounded up, so that poll does not wake early and spin: 1 microsecond left gives 1 ms.
  return at > now ? int(std::min<uint64_t>((at - now + 999) / 1000, INT_MAX)) : 0;
}

bool RunBusUntil(sd_bus* bus, int timeoutMs, const std::function<bool()>& done) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (done()) return true;
    const int r = sd_bus_process(bus, nullptr);
    if (r < 0) return done();
    // Everything pending is handled before sleeping, since poll does not see messages sd-bus has
    // already read in.
    if (r > 0) continue;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return false;
    int waitMs = int(left);
    if (const int own = BusTimeoutMs(bus); own >= 0) waitMs = std::min(waitMs, own);
    const int events = sd_bus_get_events(bus);
    pollfd p{sd_bus_get_fd(bus), short(events), 0};
    if (p.fd < 0 || events < 0) return false;
    if (poll(&p, 1, waitMs) < 0 && errno != EINTR) return false;
  }
}
