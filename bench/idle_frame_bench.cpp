// Frames at a click wait, each reported as a multiple of one memcpy of the
// frame measured in the same run: nothing changed (the frame is skipped), and
// the return cursor's blink (only its place is composed). The scene: a full
// background, a character with alpha, a translucent message window and the
// 17x16 two-page cursor.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "graphics/bitmap.h"
#include "graphics/dib.h"
#include "graphics/sprite.h"

namespace {

template <class F>
void Box(int index, int w, int h, int pages, int x, int y, F pixel) {
  CDIBSprite& s = *Sprites[index];
  s.CreateBox(w, h, pages, false, false);
  s.SetHasAlpha(true);
  for (int page = 0; page < pages; ++page) {
    D3DLOCKED_RECT r;
    if (s.Bitmap()->Lock(page, &r, 0) != D3D_OK) continue;
    for (int row = 0; row < h; ++row) {
      auto* p = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.pBits) + size_t(row) * r.Pitch);
      for (int col = 0; col < w; ++col) p[col] = pixel(col, row, page);
    }
    s.Bitmap()->Unlock(page);
  }
  s.SetPos(x, y);
  s.Show(true);
}

void SetUpClickWait() {
  Box(0, SCREEN_WIDTH, SCREEN_HEIGHT, 1, 0, 0, [](int x, int y, int) { return 0xFF000000u | uint32_t(x ^ y); });
  Box(10, 400, 600, 1, 312, 0, [](int x, int y, int) {
    int dx = x - 200, dy = y - 300;
    return dx * dx / 4 + dy * dy / 9 < 9000 ? 0xFF000000u | uint32_t(x & 0xFF) << 16 | 0x60u : 0u;
  });
  Box(31, SCREEN_WIDTH, 200, 1, 0, 400, [](int, int, int) { return 0xA0102040u; });
  Box(79, 17, 16, 2, 973, 537, [](int x, int y, int page) {
    return (x + y) % 4 < 2 + page ? 0xFFFFFFFFu : 0x00000000u;
  });
  Sprites[79]->StopAnimation(true);
}

// range(0): Direct3D; range(1): the cursor blinks every frame.
void BM_ClickWaitFrame(benchmark::State& state) {
  bench::DisplayScope display(state.range(0) != 0);
  FrameSkipEnabled = 1;
  SetUpClickWait();
  const bool blink = state.range(1) != 0;
  Display->RunFrame(true, false);
  int frame = 0;
  bench::Measure(state, [&] {
    if (blink) Sprites[79]->SetFrame(frame ^= 1);
    Display->RunFrame(true, false);
    benchmark::DoNotOptimize(Display->FrameBits());
  });
}
BENCHMARK(BM_ClickWaitFrame)
    ->ArgNames({"direct3d", "blink"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1});

}  // namespace
