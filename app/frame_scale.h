// Bilinear scaling of a rectangle of 32-bit pixels into part of a larger
// picture, computed as Qt's smooth image drawing computes it (its sample
// positions and steps, 8-bit weights, rows blended first, each step truncated),
// so the window shows the very pixels it showed when Qt scaled, on one thread.
// Each destination pixel depends only on its own position, so painting a part
// gives the same pixels as painting the whole.
#pragma once
#include <cstdint>

struct ScaleJob {
  const uint32_t* src = nullptr;
  int32_t srcStride = 0;                  // in pixels
  int32_t srcX = 0, srcY = 0, srcW = 0, srcH = 0;  // sampled, edges repeated beyond it
  // Destination position of the source rectangle's corner, and destination
  // pixels per source pixel.
  double left = 0, top = 0, scaleX = 1, scaleY = 1;
  // The source position (in the whole source) of destination position x is
  // x * invX + offX, as the inverse of the drawing's matrix gives it (its
  // rounding decides which sample a pixel takes); zero: from the above.
  double invX = 0, offX = 0, invY = 0, offY = 0;
  uint32_t* dst = nullptr;
  int32_t dstStride = 0;  // in pixels
};

struct PixelRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // right and bottom excluded
  bool Empty() const { return right <= left || bottom <= top; }
};

// The destination pixels the scaled rectangle covers (edges rounded as Qt does).
PixelRect CoveredPixels(const ScaleJob& job);
// Writes the destination pixels of `area` (within CoveredPixels) opaque.
void ScaleBilinear(const ScaleJob& job, const PixelRect& area);

// Tests: which code path the scaler takes (Best: the fastest the processor has).
enum class ScalePath { Plain, Sse2, Avx2, Best };
void ForceScalePath(ScalePath path);
