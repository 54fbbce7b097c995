// The vector forms of unscaled sprite drawing against the plain rule: each level
// the processor has must give the same bytes, pixel for pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "platform/render.h"

namespace {

// Puts the best level back whatever a test forced.
struct LevelScope {
  ~LevelScope() { SetRenderSimd(BestRenderSimd()); }
};

struct Device {
  CRenderDevice* dev;
  CRenderSprite* drawer = nullptr;
  Device(int w, int h) : dev(CRenderDevice::Create(w, h)) {
    CRenderSprite::Create(dev, &drawer);
    drawer->Begin();
  }
  ~Device() {
    drawer->End();
    drawer->Release();
    dev->Release();
  }
  void Draw(const CTexture* t, float x, float y, uint32_t colour) {
    RenderVec2 pos{x, y};
    EXPECT_EQ(drawer->Draw(t, nullptr, nullptr, 0.0f, &pos, colour), D3D_OK);
  }
  void AppendTarget(std::vector<uint32_t>* out) {
    for (int y = 0; y < dev->TargetHeight(); ++y) {
      const uint32_t* row = dev->TargetRow(y);
      out->insert(out->end(), row, row + dev->TargetWidth());
    }
  }
};

std::unique_ptr<CTexture> MakeTexture(int w, int h, const std::vector<uint32_t>& px) {
  std::unique_ptr<CTexture> t;
  EXPECT_EQ(CreateRenderTexture(w, h, false, &t), D3D_OK);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) t->Row(y)[x] = px[static_cast<size_t>(y) * w + x];
  return t;
}

// Runs of one alpha kind, as pictures have them: clear, opaque, the edge
// values 1 and 254, or anything; the colour bytes are random throughout.
std::vector<uint32_t> RandomPixels(std::mt19937& rng, int count) {
  std::vector<uint32_t> px;
  while (static_cast<int>(px.size()) < count) {
    int kind = static_cast<int>(rng() % 5), run = 1 + static_cast<int>(rng() % 20);
    for (int i = 0; i < run && static_cast<int>(px.size()) < count; ++i) {
      static const uint32_t kEdge[4] = {0, 255, 1, 254};
      uint32_t a = kind < 4 ? kEdge[kind] : rng() & 0xFF;
      px.push_back(a << 24 | (rng() & 0xFFFFFF));
    }
  }
  return px;
}

constexpr int kW = 67, kH = 23;

// Every case's target after its draw, drawn at one level: odd and even widths,
// positions clipped on each side, and modulating colours from clear to opaque.
std::vector<uint32_t> DrawCases(RenderSimd level) {
  SetRenderSimd(level);
  std::mt19937 rng(1234);
  Device d(kW, kH);
  std::vector<uint32_t> out;
  auto under = MakeTexture(kW, kH, RandomPixels(rng, kW * kH));
  const int widths[] = {1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 31, 33, 66, 67, 70};
  const uint32_t colours[] = {0xFFFFFFFFu, 0xFF808080u, 0x80FFFFFFu, 0x00FFFFFFu, 0x01FFFFFFu, 0xFEFFFFFFu,
                              0xFF000000u, 0xFFFF0000u, 0x7F3FBF01u};
  for (int w : widths)
    for (uint32_t colour : colours)
      for (int k = 0; k < 3; ++k) {
        int h = 1 + static_cast<int>(rng() % 9);
        auto tex = MakeTexture(w, h, RandomPixels(rng, w * h));
        int x = static_cast<int>(rng() % (kW + w + 4)) - w - 2, y = static_cast<int>(rng() % (kH + h)) - h;
        d.dev->Clear(rng());
        d.Draw(under.get(), 0, 0, 0xFFFFFFFFu);  // a varied target to blend over
        d.Draw(tex.get(), static_cast<float>(x), static_cast<float>(y), colour);
        d.Draw(tex.get(), static_cast<float>(x + 1), static_cast<float>(y), 0xC0000000u | (rng() & 0xFFFFFF));
        d.AppendTarget(&out);
      }
  return out;
}

// The vector levels this processor has.
std::vector<RenderSimd> VectorLevels() {
  std::vector<RenderSimd> levels;
  for (RenderSimd level : {RenderSimd::Sse2, RenderSimd::Avx2})
    if (SetRenderSimd(level) == level) levels.push_back(level);
  return levels;
}

// Every source byte over every target byte at every alpha, modulated or not:
// the first frame and level that draws differently from the plain rule.
struct Difference {
  int frame = -1;
  int level = -1;
};
Difference FirstDifferenceFromPlain(std::vector<uint32_t>* firstPlainFrame) {
  const std::vector<RenderSimd> levels = VectorLevels();
  Device d(256, 256);
  std::vector<uint32_t> px;
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t s = 0; s < 256; ++s) px.push_back(a << 24 | s << 16 | (255 - s) << 8 | (s * 7 & 0xFF));
  auto tex = MakeTexture(256, 256, px);
  int frame = 0;
  auto draw = [&](RenderSimd level, uint32_t target, uint32_t colour, std::vector<uint32_t>* out) {
    SetRenderSimd(level);
    d.dev->Clear(target);
    d.Draw(tex.get(), 0, 0, colour);
    out->clear();
    d.AppendTarget(out);
  };
  std::vector<uint32_t> plain, got;
  for (uint32_t colour : {0xFFFFFFFFu, 0x9FC0A080u})
    for (uint32_t t = 0; t < 256; ++t, ++frame) {
      draw(RenderSimd::Plain, t * 0x01010101u, colour, &plain);
      if (frame == 0) *firstPlainFrame = plain;
      for (RenderSimd level : levels) {
        draw(level, t * 0x01010101u, colour, &got);
        if (got != plain) return {frame, static_cast<int>(level)};
      }
    }
  return {};
}

// The first index where two frames' worth of pixels differ, for the message.
size_t FirstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

}  // namespace

TEST(RenderLevels, EachLevelDrawsWhatThePlainRuleDraws) {
  LevelScope scope;
  const std::vector<uint32_t> plain = DrawCases(RenderSimd::Plain);
  const std::vector<RenderSimd> levels = VectorLevels();
  EXPECT_FALSE(levels.empty()) << "no vector level to compare on this processor";
  for (RenderSimd level : levels) {
    const std::vector<uint32_t> got = DrawCases(level);
    ASSERT_EQ(got.size(), plain.size());
    size_t at = FirstDifference(got, plain);
    EXPECT_EQ(at, plain.size()) << "level " << static_cast<int>(level) << " differs at pixel " << at << " of case "
                                << at / (kW * kH);
  }
}

TEST(RenderLevels, EachLevelRoundsEverySumAsThePlainRuleDoes) {
  LevelScope scope;
  std::vector<uint32_t> plain;
  Difference diff = FirstDifferenceFromPlain(&plain);
  EXPECT_EQ(diff.frame, -1) << "level " << diff.level;
  // The rule itself: half over black rounds up, clear keeps the target.
  ASSERT_EQ(plain.size(), 256u * 256u);
  EXPECT_EQ(plain[128 * 256 + 255] & 0xFF0000u, 128u << 16);  // 255 * 128 / 255
  EXPECT_EQ(plain[77], 0u);
}

TEST(RenderLevels, ALevelTheProcessorLacksFallsBackAndPlainIsAlwaysThere) {
  LevelScope scope;
  EXPECT_EQ(SetRenderSimd(RenderSimd::Plain), RenderSimd::Plain);
  RenderSimd best = BestRenderSimd();
  EXPECT_EQ(SetRenderSimd(RenderSimd::Avx2), best);
#if defined(__x86_64__)
  EXPECT_EQ(SetRenderSimd(RenderSimd::Sse2), RenderSimd::Sse2);  // every x86-64 has it
#endif
}
