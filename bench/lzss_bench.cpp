// Unpacking speed of packed pictures, in bytes of output per second, beside a
// plain memcpy of the same output size in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "files/lzss.h"

namespace {
// A 1024x600 24-bit picture-like image: smooth gradients, flat areas and some
// noise, which packs like the game's pictures do.
const std::vector<uint8_t>& Picture() {
  static const std::vector<uint8_t> pic = [] {
    std::vector<uint8_t> p(1024 * 600 * 3);
    std::mt19937 rng(1);
    for (size_t y = 0; y < 600; ++y)
      for (size_t x = 0; x < 1024; ++x) {
        uint8_t* px = &p[(y * 1024 + x) * 3];
        bool flat = (x / 128 + y / 100) % 3 == 0;
        px[0] = flat ? 40 : static_cast<uint8_t>(x / 4);
        px[1] = flat ? 80 : static_cast<uint8_t>(y / 3);
        px[2] = flat ? 120 : static_cast<uint8_t>((x + y) / 8 + (rng() % 4 == 0 ? rng() % 3 : 0));
      }
    return p;
  }();
  return pic;
}

void BM_DecodeLzss(benchmark::State& state) {
  const auto& pic = Picture();
  static const std::vector<uint8_t> packed = EncodeLzss(pic.data(), pic.size());
  std::vector<uint8_t> out(pic.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodeLzss(out.data(), out.size(), packed.data(), packed.size()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
  state.counters["ratio"] = static_cast<double>(packed.size()) / static_cast<double>(pic.size());
}
BENCHMARK(BM_DecodeLzss)->Unit(benchmark::kMillisecond);

void BM_MemcpySameOutput(benchmark::State& state) {
  const auto& pic = Picture();
  std::vector<uint8_t> out(pic.size());
  for (auto _ : state) {
    memcpy(out.data(), pic.data(), pic.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_MemcpySameOutput)->Unit(benchmark::kMillisecond);
}  // namespace
