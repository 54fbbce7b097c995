// The cost of showing one 1024x600 frame full screen, scaled smoothly into
// 1920x1080 and 2560x1440, beside a plain copy of the frame's bytes: the window's
// own paint, and Qt's smooth image drawing that the window used before (the same
// pixels).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <ctime>
#include <vector>

#include "app/frame_paint.h"
#include "bench_support.h"
#include "fixtures/qt_smooth_paint.h"
#include "settings/display_modes.h"

namespace {

void EnsureGuiApp() {
  if (QGuiApplication::instance()) return;
  static int argc = 1;
  static char name[] = "kaleno_bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  new QGuiApplication(argc, argv);
}

double ProcessCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// A frame with detail everywhere, so no pixel is cheap to scale.
const std::vector<uint32_t>& Frame() {
  static const std::vector<uint32_t> frame = [] {
    std::vector<uint32_t> f(bench::PAGE_PIXELS);
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
      for (int x = 0; x < SCREEN_WIDTH; ++x)
        f[size_t(y) * SCREEN_WIDTH + x] = 0xFF000000u | ((uint32_t(x * 7 ^ y * 13) * 2654435761u) >> 8);
    return f;
  }();
  return frame;
}

// A full screen of w x h: in GDI mode the 1024x600 surface scaled up; in
// Direct3D mode the screen's own mode, the picture scaled to its height inside
// (a 2560x1440 screen has no such mode: 1920x1080 is scaled up in turn).
FrameView View(int w, int h, bool direct3d) {
  FrameView v;
  v.bits = Frame().data();
  v.direct3d = direct3d;
  v.width = w;
  v.height = h;
  if (direct3d) {
    static RECT box;
    v.virtualW = std::min(w, 1920);
    v.virtualH = std::min(h, 1080);
    const double s = std::min(v.virtualW / 1024.0, v.virtualH / 600.0);
    const int W = int(s * 1024), H = int(s * 600);
    box = {v.virtualW / 2 - W / 2, v.virtualH / 2 - H / 2, v.virtualW / 2 - W / 2 + W, v.virtualH / 2 - H / 2 + H};
    v.letterbox = &box;
  }
  return v;
}

// range(0): screen height (1080 or 1440); range(1): Direct3D mode; range(2): Qt's paint.
void BM_Present(benchmark::State& state) {
  EnsureGuiApp();
  const int h = int(state.range(0)), w = h * 16 / 9;
  const FrameView v = View(w, h, state.range(1) != 0);
  QImage screen(w, h, QImage::Format_RGB32);
  double total = 0;
  const double cpu0 = ProcessCpuNs();
  for (auto _ : state) {
    auto t0 = bench::Clock::now();
    {
      QPainter p(&screen);
      if (state.range(2))
        QtSmoothPaint(p, v);
      else
        PaintFrame(p, v, screen.rect());
    }
    benchmark::DoNotOptimize(screen.constBits());
    total += std::chrono::duration<double, std::nano>(bench::Clock::now() - t0).count();
  }
  const double ns = total / double(state.iterations());
  state.counters["ms"] = ns / 1e6;
  // Qt spreads its drawing over a pool of threads: the processor time of the
  // whole program per present.
  state.counters["cpu_ms"] = (ProcessCpuNs() - cpu0) / double(state.iterations()) / 1e6;
  state.counters["x_memcpy"] = ns / bench::MemcpyNs();
  state.SetLabel(std::string(state.range(1) ? "Direct3D" : "GDI") + (state.range(2) ? ", Qt smooth" : ""));
}
BENCHMARK(BM_Present)->ArgsProduct({{1080, 1440}, {0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

// The present of a click wait: only the return cursor's 17x16 pixels changed,
// so only the device pixels they reach are painted. range(0): screen height.
void BM_PresentCursor(benchmark::State& state) {
  EnsureGuiApp();
  const int h = int(state.range(0)), w = h * 16 / 9;
  const FrameView v = View(w, h, false);
  const QRect part = DevicePixelsOfFrameRect(v, QRect(980, 540, 17, 16));
  QImage screen(w, h, QImage::Format_RGB32);
  bench::Measure(state, [&] {
    QPainter p(&screen);
    PaintFrame(p, v, part);
  });
}
BENCHMARK(BM_PresentCursor)->Arg(1080)->Arg(1440);

}  // namespace
