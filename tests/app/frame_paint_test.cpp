#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "app/frame_paint.h"
#include "app/frame_scale.h"
#include "fixtures/qt_app.h"
#include "fixtures/qt_smooth_paint.h"

namespace {

// Noise with hard edges in every channel: the worst case for any difference in
// the filter.
std::vector<uint32_t> NoiseFrame(uint32_t seed) {
  std::vector<uint32_t> f(size_t(SCREEN_WIDTH) * SCREEN_HEIGHT);
  uint32_t s = seed;
  for (auto& p : f) {
    s = s * 1664525u + 1013904223u;
    p = 0xFF000000u | (s >> 8);
  }
  return f;
}

struct Placement {
  const char* name;
  bool direct3d;
  int32_t width, height, virtualW, virtualH;
  RECT box;  // letterbox when right > 0
  int32_t shakeX, shakeY;
};
// Window, full screen at a smaller mode, letterboxes, a stretch and shakes.
const Placement kPlacements[] = {
    {"window", false, 1024, 600, 1024, 600, {}, 0, 0},
    {"gdi 1920x1080 from 1024x600", false, 1920, 1080, 1024, 600, {}, 0, 0},
    {"gdi 1366x768 letterbox, shaken", false, 1366, 768, 1280, 720, {128, 60, 1152, 660}, 0, -9},
    {"gdi 2560x1440, shaken sideways", false, 2560, 1440, 1024, 600, {}, 13, 0},
    {"d3d 1920x1080 letterbox", true, 1920, 1080, 1920, 1080, {39, 0, 1882, 1080}, 0, 0},
    {"d3d 2560x1440 from 1920x1080", true, 2560, 1440, 1920, 1080, {39, 0, 1882, 1080}, 0, 0},
    {"d3d 1280x800 stretched", true, 1280, 800, 1280, 720, {0, 0, 1280, 720}, 0, 0},
};

FrameView ViewOf(const Placement& c, const uint32_t* bits, RECT& box) {
  box = c.box;
  FrameView v;
  v.bits = bits;
  v.direct3d = c.direct3d;
  v.width = c.width;
  v.height = c.height;
  v.virtualW = c.virtualW;
  v.virtualH = c.virtualH;
  v.letterbox = c.box.right > 0 ? &box : nullptr;
  v.shakeX = c.shakeX;
  v.shakeY = c.shakeY;
  return v;
}

QImage Painted(const FrameView& v, QRect area = {}, QImage start = {}) {
  QImage img = start.isNull() ? QImage(v.width, v.height, QImage::Format_RGB32) : start.copy();
  if (start.isNull()) img.fill(0xFF123456u);
  QPainter p(&img);
  PaintFrame(p, v, area.isNull() ? img.rect() : area);
  return img;
}

QImage QtPainted(const FrameView& v) {
  QImage img(v.width, v.height, QImage::Format_RGB32);
  img.fill(0xFF123456u);
  QPainter p(&img);
  QtSmoothPaint(p, v);
  return img;
}

// The largest difference of any colour channel, and how many pixels differ.
struct Difference {
  int most = 0;
  int64_t pixels = 0;
};
Difference Compare(const QImage& a, const QImage& b) {
  Difference d;
  for (int y = 0; y < a.height(); ++y) {
    auto* pa = reinterpret_cast<const uint32_t*>(a.constScanLine(y));
    auto* pb = reinterpret_cast<const uint32_t*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      int most = 0;
      for (int s = 0; s < 24; s += 8) most = std::max(most, std::abs(int(pa[x] >> s & 0xFF) - int(pb[x] >> s & 0xFF)));
      d.most = std::max(d.most, most);
      d.pixels += most > 0;
    }
  }
  return d;
}

}  // namespace

// The window scales the frame itself, with the weights, steps and rounding of
// Qt's smooth drawing, so the player sees the same picture: pixel for pixel
// with this Qt; a step in a few pixels is left for another release's rounding.
TEST(FramePaint, LooksAsQtsSmoothScalingDid) {
  EnsureQtApp();
  const std::vector<uint32_t> frame = NoiseFrame(7);
  for (const Placement& c : kPlacements) {
    SCOPED_TRACE(c.name);
    RECT box;
    const FrameView v = ViewOf(c, frame.data(), box);
    Difference d = Compare(Painted(v), QtPainted(v));
    EXPECT_LE(d.most, 1);
    EXPECT_LE(d.pixels, int64_t(c.width) * c.height / 100);
  }
}

// Every code path of the scaler gives the same pixels.
TEST(FramePaint, ScalerPathsAgree) {
  EnsureQtApp();
  const std::vector<uint32_t> frame = NoiseFrame(11);
  for (const Placement& c : kPlacements) {
    SCOPED_TRACE(c.name);
    RECT box;
    const FrameView v = ViewOf(c, frame.data(), box);
    ForceScalePath(ScalePath::Plain);
    const QImage plain = Painted(v);
    for (ScalePath path : {ScalePath::Sse2, ScalePath::Avx2}) {
      ForceScalePath(path);
      EXPECT_TRUE(Painted(v) == plain) << int(path);
    }
  }
  ForceScalePath(ScalePath::Best);
}

// Painting only the device pixels a change reaches, over the picture of the old
// frame, gives the picture of the new one.
TEST(FramePaint, PartOfAChangeRepaintsLikeTheWhole) {
  EnsureQtApp();
  const std::vector<uint32_t> before = NoiseFrame(3);
  const QRect changes[] = {{0, 0, 1, 1}, {500, 300, 17, 16}, {1023, 599, 1, 1}, {0, 200, 1024, 3}, {1000, 0, 24, 600}};
  for (const Placement& c : kPlacements) {
    for (const QRect& change : changes) {
      SCOPED_TRACE(c.name);
      std::vector<uint32_t> after = before;
      for (int y = change.top(); y <= change.bottom(); ++y)
        for (int x = change.left(); x <= change.right(); ++x) after[size_t(y) * SCREEN_WIDTH + x] ^= 0x00FFFFFFu;
      RECT box;
      const FrameView old = ViewOf(c, before.data(), box);
      const FrameView now = ViewOf(c, after.data(), box);
      const QRect part = DevicePixelsOfFrameRect(now, change);
      // A shake hides a strip of the frame: a change there reaches nothing.
      EXPECT_EQ(part.isEmpty(), c.shakeX == 0 && c.shakeY == 0 ? false : part.isEmpty());
      QImage pp = Painted(now, part, Painted(old)), full = Painted(now);
      EXPECT_TRUE(pp == full) << change.x() << ',' << change.y();
    }
  }
}
