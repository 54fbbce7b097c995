// One frame of the rule wipe and of the pair cross-fade, each in both drawing
// modes, reported as a multiple of a memcpy of the 1024x600 frame measured in
// the same run (counter x_memcpy).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "bench_support.h"
#include "graphics/bitmap.h"
#include "graphics/dib.h"
#include "graphics/pixels.h"
#include "graphics/sprite.h"
#include "platform/present.h"
#include "script/layers.h"
#include "script/script.h"
#include "settings/settings.h"

namespace {

using bench::DisplayScope;
using bench::Measure;
constexpr size_t FRAME_PIXELS = bench::PAGE_PIXELS;

// A has-alpha picture of a standing character, old or new pose.
void Character(int index, uint32_t tint) {
  CDIBSprite& s = *Sprites[index];
  s.CreateBox(400, 600, 1, false, false);
  s.SetHasAlpha(true);
  D3DLOCKED_RECT r;
  if (s.Bitmap()->Lock(0, &r, 0) != D3D_OK) return;
  for (int y = 0; y < 600; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.pBits) + size_t(y) * r.Pitch);
    for (int x = 0; x < 400; ++x) {
      const int dx = x - 200, dy = y - 300;
      row[x] = dx * dx / 4 + dy * dy / 9 < 9000 ? 0xFF000000u | tint | uint32_t(x ^ y) : 0u;
    }
  }
  s.Bitmap()->Unlock(0);
  s.Bitmap()->ComputeOpaqueBoxes();
  s.SetPos(312, 0);
}

// The wipe's frame: the rule decides, then the picture is shown as the frame.
void BM_RuleWipeFrame(benchmark::State& state) {
  DisplayScope display(state.range(0) != 0);
  std::vector<uint32_t> rule(FRAME_PIXELS), fresh(FRAME_PIXELS), shown(FRAME_PIXELS, 0xFF202020u);
  for (size_t i = 0; i < FRAME_PIXELS; ++i) {
    rule[i] = uint32_t((i * 2654435761u) >> 24) << 8;
    fresh[i] = 0xFF000000u | uint32_t(i);
  }
  int level = 0;
  Measure(state, [&] {
    MaskWipe(static_cast<uint8_t>(level), rule.data(), fresh.data(), shown.data());
    Display->PresentPicture(shown.data());
    level = (level + 8) & 0xFF;
    benchmark::DoNotOptimize(Display->FrameBits());
  });
}
BENCHMARK(BM_RuleWipeFrame)->Arg(0)->Arg(1)->ArgName("direct3d")->Unit(benchmark::kMicrosecond);

// The pair's frame: one character's old copy and new page blended into the old
// sprite over the union of their boxes.
void BM_PairCrossFadeFrame(benchmark::State& state) {
  DisplayScope display(state.range(0) != 0);
  CScript script;
  Character(16, 0x400000);
  Character(17, 0x004000);
  int32_t box[4];
  script.MatchLayerPair(16, 17, box);
  CDIBitmap old;
  old.Create(400, 600, 1, false, false);
  CopyBitmapRows(&old, Sprites[17]->Bitmap());
  int level = 0;
  Measure(state, [&] {
    script.BlendLayerPair(level, 17, 16, &old, box);
    level = (level + 16) & 0xFF;
    benchmark::DoNotOptimize(Sprites[17]->Bitmap());
  });
}
BENCHMARK(BM_PairCrossFadeFrame)->Arg(0)->Arg(1)->ArgName("direct3d")->Unit(benchmark::kMicrosecond);

}  // namespace
