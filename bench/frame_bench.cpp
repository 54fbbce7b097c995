// The cost of one frame of two typical scenes in each drawing mode, each also
// reported as a multiple of one memcpy of the frame measured in the same run.
// Scene 0: a full background, three characters with alpha, a translucent
// message window and a row of icons. Scene 1: a background, one darkened and one
// half-faded character, the message window with a page of text, and the icons.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_support.h"
#include "graphics/bitmap.h"
#include "graphics/dib.h"
#include "graphics/sprite.h"
#include "platform/present.h"
#include "settings/settings.h"

namespace {

// A has-alpha box whose pixels come from `pixel(x, y)`.
template <class F>
void Picture(int index, int w, int h, int x, int y, F pixel) {
  CDIBSprite& s = *Sprites[index];
  s.CreateBox(w, h, 1, false, false);
  s.SetHasAlpha(true);
  D3DLOCKED_RECT r;
  if (s.Bitmap()->Lock(0, &r, 0) == D3D_OK) {
    for (int row = 0; row < h; ++row) {
      auto* p = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.pBits) + size_t(row) * r.Pitch);
      for (int col = 0; col < w; ++col) p[col] = pixel(col, row);
    }
    s.Bitmap()->Unlock(0);
  }
  s.SetPos(x, y);
}

// A standing character: an opaque body inside a soft transparent edge.
uint32_t Character(int x, int y) {
  int dx = x - 200, dy = y - 300;
  int d = dx * dx / 4 + dy * dy / 9;  // an upright ellipse
  uint32_t a = d < 8000 ? 255 : d < 10000 ? uint32_t(255 - (d - 8000) / 8) : 0;
  return a << 24 | uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | 0x60;
}

// Anti-aliased strokes in 24x24 cells: the glyphs of a page of message text.
uint32_t TextPage(int x, int y) {
  int cx = x % 26, cy = y % 34, col = x / 26, row = y / 34;
  if (row >= 4 || col >= 34 || cx >= 24 || cy >= 24 || (col * 7 + row * 3) % 11 == 0) return 0;
  int d = std::min({std::abs(cx - 4 - (col + row) % 16), std::abs(cy - 12), std::abs(cx - cy)});
  uint32_t a = d == 0 ? 255 : d == 1 ? 160 : d == 2 ? 40 : 0;
  return a << 24 | 0xFFFFFF;
}

void SetUpScene(int scene) {
  Picture(0, SCREEN_WIDTH, SCREEN_HEIGHT, 0, 0, [](int x, int y) { return 0xFF000000u | uint32_t(x ^ y); });
  Picture(10, 400, 600, 0, 0, Character);
  Picture(12, 400, 600, 312, 0, Character);
  if (scene == 0) Picture(14, 400, 600, 624, 0, Character);
  Picture(31, SCREEN_WIDTH, 200, 0, 400, [](int, int) { return 0xA0102040u; });
  if (scene == 1) {
    Sprites[10]->SetBrightness(128);
    Sprites[12]->SetAlpha(128);
    Picture(32, SCREEN_WIDTH, 160, 40, 420, TextPage);
  }
  for (int i = 0; i < 8; ++i)
    Picture(60 + i, 48, 48, 560 + 56 * i, 540, [](int x, int y) {
      return (x - 24) * (x - 24) + (y - 24) * (y - 24) < 400 ? 0xFFE0E0E0u : 0u;
    });
}

void BM_Frame(benchmark::State& state) {
  bench::DisplayScope display(state.range(0) != 0);
  SetUpScene(int(state.range(1)));
  bench::Measure(state, [] {
    Display->RunFrame(false, false);
    benchmark::DoNotOptimize(Display->FrameBits());
  });
}
BENCHMARK(BM_Frame)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"direct3d", "scene"})
    ->Unit(benchmark::kMillisecond);

// The yardstick: copying the 1024x600 frame once.
void BM_FrameMemcpy(benchmark::State& state) {
  std::vector<uint32_t> from(SCREEN_WIDTH * SCREEN_HEIGHT, 0x12345678u), to(from.size());
  bench::Measure(state, [&] {
    std::memcpy(to.data(), from.data(), from.size() * 4);
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_FrameMemcpy)->Unit(benchmark::kMillisecond);

}  // namespace
