// Statements per second of the interpreter on a long script of assignments and
// conditions (no waits, no drawing).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/paths.h"
#include "script/save_data.h"
#include "script/script.h"

namespace {
// In each block B is A modulo 7, so the B=3 branch is taken in one block of seven, about 286 times
// in 2000 blocks.
std::string BenchScript(int blocks) {
  // One byte ahead of the first statement; the run starts at Position 1 and so passes over it.
  std::string s = "N";
  for (int i = 0; i < blocks; ++i) {
    s += "A=A+1\r\nB=A%7\r\n[B=3]{\r\n  F10+=1\r\n  C=C*3+1\r\n}\r\n";
    s += "[A>B&F10<200|B=0]{\r\n  D=D+F10-2\r\n  [D>1000]{\r\n    D=0\r\n  }\r\n}\r\n; a comment\r\n";
  }
  return s;
}

void BM_Statements(benchmark::State& state) {
  namespace fs = std::filesystem;
  // The process id keeps runs at the same time out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("kaleno-bench-" + std::to_string(getpid()));
  fs::create_directories(dir / "scr");
  std::ofstream(dir / "scr" / "bench.scr", std::ios::binary) << BenchScript(2000);
  SetProgramPath((dir / "kaleno").c_str());
  fs::current_path(dir);

  CScript script;
  SaveData.Reset();
  SaveData.Flags[FLAG_READ_MARKS_OFF] = 1;
  if (!script.LoadScript("scr\\bench.scr", &SaveData, true)) {
    state.SkipWithError("script not loaded");
    return;
  }
  int64_t statements = 0;
  for (auto _ : state) {
    // Only the place in the script is rewound: A, F10 and the other variables carry their values
    // into the next pass.
    script.Position = 1;
    script.Line = 1;
    // Nothing here moves Position, so the loop relies on ExecuteStatement to advance it.
    while (script.Position < script.Size - 2) {
      if (!script.ExecuteStatement()) {
        state.SkipWithError("a statement failed");
        return;
      }
      ++statements;
    }
  }
  // The count spans all iterations; kIsRate divides it by the measured time.
  state.counters["statements/s"] = benchmark::Counter(static_cast<double>(statements), benchmark::Counter::kIsRate);
  // Step out of the folder before it is deleted.
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
}
BENCHMARK(BM_Statements)->Unit(benchmark::kMillisecond);
}  // namespace
