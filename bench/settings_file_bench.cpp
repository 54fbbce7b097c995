// Start-up and quit with a huge settings file: every key the program knows read
// from it (LoadSettingsFile, twice at start-up), then written into it
// (SaveSettingsFile, at quit), in a file of 200,000 keys in sections the
// program does not know (4 to 8 MB, near the most the program reads).
// Argument: keys per unknown section (1: 200,000 sections of one key each).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/paths.h"
#include "settings/settings.h"

namespace {
constexpr int kKeys = 200000;

std::string HugeFile(int perSection) {
  std::string text = "[Display]\r\nPage=2\r\n[Volume]\r\nBgm=80\r\n";
  text.reserve(size_t(kKeys) * 26);
  char line[64];
  for (int i = 0; i < kKeys; ++i) {
    if (i % perSection == 0) text += "[Unknown" + std::to_string(i / perSection) + "]\r\n";
    std::snprintf(line, sizeof line, "Key%07d=v%07d\r\n", i, i);
    text += line;
  }
  return text;
}

// One pass: the start-up read (`save` 0) or the quit's read and write (1).
void SettingsFilePass(benchmark::State& state, bool save) {
  char tmpl[] = "/tmp/kaleno-bench-ini-XXXXXX";
  if (!mkdtemp(tmpl)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path dir = tmpl;
  SetProgramPath((dir / "kaleno").c_str());
  const std::string file = HugeFile(static_cast<int>(state.range(0)));
  const std::string path = (dir / SettingsFileName()).string();
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream(path, std::ios::binary) << file;
    state.ResumeTiming();
    if (!save)
      benchmark::DoNotOptimize(LoadSettingsFile());
    else if (!SaveSettingsFile(true))
      state.SkipWithError("the file was not written");
  }
  state.counters["MB"] = static_cast<double>(file.size()) / 1e6;
  std::filesystem::remove_all(dir);
}

void BM_SettingsFileHugeLoad(benchmark::State& state) { SettingsFilePass(state, false); }
void BM_SettingsFileHugeSave(benchmark::State& state) { SettingsFilePass(state, true); }
BENCHMARK(BM_SettingsFileHugeLoad)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SettingsFileHugeSave)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);
}  // namespace
