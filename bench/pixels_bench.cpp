// Pixel routines and picture loads over a full 1024x600 page, each also reported
// as a multiple of one memcpy of the same page measured in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench_support.h"
#include "fixtures/psd_writer.h"
#include "graphics/bitmap.h"
#include "graphics/dib.h"
#include "graphics/pixels.h"

namespace {

constexpr int W = SCREEN_WIDTH, H = SCREEN_HEIGHT;
using bench::Measure;
using bench::MemcpyNs;
using bench::PAGE_BYTES;
using Clock = bench::Clock;

std::vector<uint32_t> PatternPage(bool alpha) {
  std::vector<uint32_t> page(W * H);
  for (size_t i = 0; i < page.size(); ++i) {
    uint32_t v = uint32_t(i * 2654435761u);
    page[i] = alpha ? v : v | 0xFF000000u;
  }
  return page;
}

void BM_MemcpyPage(benchmark::State& state) {
  std::vector<uint32_t> src = PatternPage(true), dst(W * H);
  Measure(state, [&] {
    std::memcpy(dst.data(), src.data(), PAGE_BYTES);
    benchmark::DoNotOptimize(dst.data());
  });
}
BENCHMARK(BM_MemcpyPage);

// Range 1 picks the instructions: 2 AVX2 (SSE2 where the processor lacks it), 1 SSE2.
void BM_BlendAlpha(benchmark::State& state) {
  std::vector<uint32_t> src = PatternPage(true), dst = PatternPage(false);
  auto blend = state.range(0) ? BlendAlphaMmx : BlendAlpha;
  PixelPath was = UsePixelPath(static_cast<PixelPath>(state.range(1)));
  Measure(state, [&] {
    blend(dst.data(), W, src.data(), W, H, W);
    benchmark::DoNotOptimize(dst.data());
  });
  UsePixelPath(was);
}
BENCHMARK(BM_BlendAlpha)->ArgsProduct({{0, 1}, {2, 1}})->ArgNames({"mmx", "path"});

// A fading sprite: the source's alpha scaled by a global one.
void BM_BlendAlphaScaled(benchmark::State& state) {
  std::vector<uint32_t> src = PatternPage(true), dst = PatternPage(false);
  Measure(state, [&] {
    BlendAlphaScaled(dst.data(), W, src.data(), W, H, W, 128);
    benchmark::DoNotOptimize(dst.data());
  });
}
BENCHMARK(BM_BlendAlphaScaled);

// A 1024x600 PSD file: flat (range 0) or one layer with alpha (range 1), PackBits.
std::string PsdFilePath(bool layered) {
  auto dir = std::filesystem::temp_directory_path() / ("kaleno-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string path = (dir / (layered ? "layer.psd" : "flat.psd")).string();
  TestPicture pic(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) pic.At(x, y) = (x / 16 + y / 8) % 3 ? 0xFF204060u + uint32_t(y) : uint32_t(x) << 8;
  std::ofstream(path, std::ios::binary) << MakePsd(layered ? LayeredPsd({pic}, true) : FlatPsd(pic, true));
  return path;
}

void BM_LoadPsd(benchmark::State& state) {
  std::string path = PsdFilePath(state.range(0) != 0);
  CDIBitmap bitmap;
  Measure(state, [&] {
    bool ok = bitmap.Load(path.c_str(), false);
    benchmark::DoNotOptimize(ok);
  });
  std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(BM_LoadPsd)->Arg(0)->Arg(1)->ArgName("layered")->Unit(benchmark::kMillisecond);

}  // namespace
