// Pixel routines on raw 32-bit pages (bytes B, G, R, A). They clip nothing: the
// caller passes the first pixel of a rectangle that lies inside every buffer, and a
// width and height of at least 1. Pitches count pixels unless named "bytes".
//
// Each blend has a plain rule and a second rule chosen while `MmxEnabled` is set;
// the two differ in their last bits and both are kept exactly.
#pragma once
#include <cstdint>

// Fills, copies and conversions.
void FillPixels(uint32_t* pixels, uint8_t r, uint8_t g, uint8_t b, uint8_t a, int width, int height,
                int pitchBytes);
void FillRgbKeepAlpha(uint32_t* pixels, uint8_t r, uint8_t g, uint8_t b, int count);
// Rows of 3-byte B,G,R pixels to consecutive B,G,R,255 pixels; the source moves
// back by `srcStrideBytes` after each row (a negative stride walks forward).
void ConvertRows24To32(uint32_t* dst, const uint8_t* srcRow, int width, int height, int srcStrideBytes);
// 600 rows of 1024 pixels.
void CopyScreen(uint32_t* dst, int dstPitchBytes, const uint32_t* src, int srcPitchBytes);
// Over 1024x600 consecutive pixels: where the mask's green byte is at most the
// threshold, the destination takes the source pixel.
void MaskWipe(uint8_t threshold, const uint32_t* mask, const uint32_t* src, uint32_t* dst);

// Blends: destination, its pitch, source, width, height, source pitch[, own value].
void BlendAlpha(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch);
void BlendAlphaMmx(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch);
// g: global alpha 1..254.
void BlendAlphaScaled(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch,
                      uint8_t g);
void BlendAlphaScaledMmx(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height,
                         int srcPitch, uint8_t g);
// k: brightness 0..254.
void BlendAlphaDark(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch,
                    uint8_t k);
void BlendAlphaDarkMmx(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch,
                       uint8_t k);
void CopyDark(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch,
              uint8_t k);
void CopyDarkMmx(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch,
                 uint8_t k);
// Reads `MmxEnabled` for its rule.
void CopyGrey(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch);
// Pitches in bytes; f: 0 gives the second source, 255 the first.
void CrossFade(uint32_t* dst, int dstPitchBytes, const uint32_t* first, int firstPitchBytes,
               const uint32_t* second, int secondPitchBytes, int width, int height, uint8_t f);
void CrossFadeMmx(uint32_t* dst, int dstPitchBytes, const uint32_t* first, int firstPitchBytes,
                  const uint32_t* second, int secondPitchBytes, int width, int height, uint8_t f);

// One rule each.
// width is also the pitch; amount -255..0 darkens.
void DarkenPixels(uint32_t* pixels, int width, int height, int amount);
// Blocks of (n rounded down to even) pixels take their top-left source pixel,
// those cut by the right or bottom edge too.
void CopyMosaic(uint32_t* dst, int pitch, const uint32_t* src, int width, int height, int srcPitch, int n);
// Scaled alpha blend into the 1024x600 frame, clipped at its edges; the source pitch
// is its width.
void BlendScaled(uint32_t* dst, int dstPitch, const uint32_t* src, float x, float y, float sx, float sy,
                 float srcWidth, float srcHeight);
// Percents -100..299 per channel.
void TintPixels(uint32_t* pixels, int redPercent, int greenPercent, int bluePercent, int count);
void AdjustHsvPixels(uint32_t* pixels, int hueShift, int saturationPercent, int valuePercent, int count);
void RgbToHsv(double r, double g, double b, double* h, double* s, double* v);
void HsvToRgb(double h, double s, double v, double* r, double* g, double* b);
double Max3(double a, double b, double c);
double Min3(double a, double b, double c);

// The instructions the blends run on: the widest this processor has, or a narrower
// set a test forces (UsePixelPath gives back the set in force before). Every set
// gives the same bytes.
enum class PixelPath { PLAIN, SSE2, AVX2 };
PixelPath BestPixelPath();
PixelPath UsePixelPath(PixelPath path);

// Whether the processor offers MMX; `MmxEnabled` is set from it at start-up.
bool ProbeCpu();
