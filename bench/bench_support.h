// Shared pieces of the benchmarks: the memcpy yardstick of one 1024x600 page and
// a display with its sprites in either drawing mode.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "graphics/dib.h"
#include "graphics/sprite.h"
#include "platform/present.h"
#include "settings/settings.h"

namespace bench {

constexpr size_t PAGE_PIXELS = size_t(SCREEN_WIDTH) * SCREEN_HEIGHT;
constexpr size_t PAGE_BYTES = PAGE_PIXELS * 4;
using Clock = std::chrono::steady_clock;

// Nanoseconds of one page memcpy: the best of many runs.
inline double MemcpyNs() {
  static double ns = [] {
    std::vector<uint32_t> a(PAGE_PIXELS, 1), b(PAGE_PIXELS);
    double best = 1e18;
    for (int i = 0; i < 200; ++i) {
      auto t0 = Clock::now();
      std::memcpy(b.data(), a.data(), PAGE_BYTES);
      benchmark::DoNotOptimize(b.data());
      benchmark::ClobberMemory();
      best = std::min(best, std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
    }
    return best;
  }();
  return ns;
}

// Runs `body` per iteration and reports its mean time against the memcpy
// (counter x_memcpy).
template <class F>
void Measure(benchmark::State& state, F body) {
  double total = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    body();
    total += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PAGE_BYTES));
  state.counters["x_memcpy"] = total / double(state.iterations()) / MemcpyNs();
}

// `Display` in the given mode, unpaced and with no window, and the 410 sprites,
// for the life of the object.
struct DisplayScope {
  explicit DisplayScope(bool direct3d) {
    SetPresentHook([] {});
    // These measure composition: every frame composes, changed or not.
    FrameSkipEnabled = 0;
    DisplayDrawWait = 4;
    MmxEnabled = 1;
    dib.Init(nullptr, !direct3d);
    Display = &dib;
    CreateSprites();
  }
  ~DisplayScope() {
    DeleteSprites();
    Display->Release();
    Display = nullptr;
    Direct3DMode = 0;
    SetPresentHook(nullptr);
    FrameSkipEnabled = 1;
  }
  CDIB dib;
};

}  // namespace bench
