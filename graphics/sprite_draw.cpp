// One frame of a sprite: advancing its motion, fades and animation, and drawing
// it into the GDI back buffer or through the Direct3D stand-in.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/bitmap.h"
#include "graphics/device_state.h"
#include "graphics/pixels.h"
#include "graphics/sprite.h"
#include "platform/boxes.h"
#include "platform/paths.h"
#include "platform/sjis.h"

namespace {
constexpr float kDegToRad = 0.017453292f;

// Adds a 16.16 step, wrapping as the 32-bit field does.
int32_t AddFixed(int32_t value, int32_t step) {
  return static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(step));
}

// Moves one coordinate; a move stops at its target, also between two steps,
// and also when the step would carry it past the end of the 32-bit field.
void StepAxis(int32_t& pos, int32_t& velocity, int32_t target, bool stopAtTarget) {
  // The sum is taken in 64 bits so that the overshoot test sees the true value even where the
  // field would wrap. At pos 655000, velocity 1000 and target 655360, next is 656000, so pos
  // becomes 655360 and velocity 0. Landing exactly on the target is not caught here; the following
  // step overshoots, puts pos back and clears the velocity.
  const int64_t next = int64_t{pos} + velocity;
  if (stopAtTarget && ((velocity > 0 && next > target) || (velocity < 0 && next < target))) {
    pos = target;
    velocity = 0;
    return;
  }
  pos = AddFixed(pos, velocity);
}

void StepScale(float& scale, float& step, float target) {
  // A zero step means no change is running, so the scale is left alone even when it differs from
  // the target.
  if (step == 0.0f) return;
  scale += step;
  // With scale 1.0, step 0.3 and target 1.5 the values run 1.3, then 1.6, which is cut to 1.5 and
  // ends the change.
  if ((step > 0 && scale >= target) || (step < 0 && scale <= target)) {
    scale = target;
    step = 0.0f;
  }
}
void CoverScreen(SpriteFrameNote* n) {
  n->left = 0, n->top = 0, n->right = SCREEN_WIDTH, n->bottom = SCREEN_HEIGHT;
}

// A note's rectangle around float edges, two pixels wider on every side for
// the rounding of the float arithmetic; edges that are not numbers take the
// whole screen.
void Bound(SpriteFrameNote* n, double left, double top, double right, double bottom) {
  if (std::isnan(left) || std::isnan(top) || std::isnan(right) || std::isnan(bottom)) return CoverScreen(n);
  static constexpr double kFar = 1 << 24;
  // The clamp must come before the cast, because converting a double outside the int32_t range is
  // undefined. It also brings infinite edges down to a finite number that can still take the two
  // pixels of margin.
  auto cut = [](double v) { return static_cast<int32_t>(std::clamp(v, -kFar, kFar)); };
  n->left = cut(std::floor(left)) - 2, n->top = cut(std::floor(top)) - 2;
  n->right = cut(std::ceil(right)) + 2, n->bottom = cut(std::ceil(bottom)) + 2;
}
}  // namespace

void CDIBSprite::AdvanceState(bool direct3d) {
  // A tiled picture in Direct3D runs on past its target, since StepDirect3D brings it round again;
  // all other motion stops there.
  bool stop = !direct3d || tiling_ == NOLOOP;
  StepAxis(x_, vx_, targetX_, stop);
  StepAxis(y_, vy_, targetY_, stop);
  if (brightnessStep_ != 0) {
    brightness_ += brightnessStep_;
    // Brightness has no target of its own and runs until it passes 0 or 255. From 250 with step 5
    // it reaches 255 with the step still set, and the next call cuts 260 back to 255 and clears
    // the step.
    if (brightness_ > 255) brightness_ = 255, brightnessStep_ = 0;
    if (brightness_ < 0) brightness_ = 0, brightnessStep_ = 0;
  }
  if (alphaStep_ != 0) {
    alpha_ += alphaStep_;
    // The target may lie outside 0 to 255, so alpha_ can too. PaintDirect3D clamps it, and
    // PaintGdi compares it with 255 and 0 before narrowing it to a byte.
    if ((alphaStep_ > 0 && alpha_ > alphaTarget_) || (alphaStep_ < 0 && alpha_ < alphaTarget_)) {
      alpha_ = alphaTarget_;
      alphaStep_ = 0;
    }
  }
  StepScale(scaleX_, scaleStepX_, scaleTargetX_);
  StepScale(scaleY_, scaleStepY_, scaleTargetY_);
  if (direct3d) StepScale(angle_, angleStep_, angleTarget_);
}

void CDIBSprite::StepAnimation() {
  if (!animating_) return;
  // With framesPerStep_ and countdown_ both 3, two calls only count down and the third changes the
  // page. After the last page frame_ either stays there (hold_) or goes back to 0, so it remains a
  // valid page number.
  if (--countdown_ > 0) return;
  countdown_ = framesPerStep_;
  if (++frame_ >= frameCount_) frame_ = hold_ ? frameCount_ - 1 : 0;
}

bool CDIBSprite::Draw(int32_t ox, int32_t oy, bool advance, CDIBitmap* target, float gx, float gy, int32_t lx,
                      int32_t ly) {
  // A hidden sprite counts as a successful draw, and neither its motion nor its animation moves
  // on. Past this point GDI uses only the origin and target, while Direct3D ignores target.
  if (!visible_) return true;
  if (Direct3DMode) {
    if (Direct3DLost) return false;
    return CheckDrawFault(DrawDirect3D(ox, oy, advance, gx, gy, lx, ly));
  }
  return DrawGdi(ox, oy, target);
}

// Hands ok back unchanged, so it can wrap a draw call's result. While Direct3DLost is set, Draw
// and StepFrame return false before they reach the device.
bool CDIBSprite::CheckDrawFault(bool ok) {
  // Only a driver failing inside a draw is beyond recovery: the player is told,
  // and the device counts as lost from then on.
  if (!ok && device_ && device_->DrawFault() == D3DERR_DRIVERINTERNALERROR) {
    ShowMessageBox(BoxOwner::None, SJ("Direct3Dを喪失しました。\nゲームを終了して下さい。"),
                   ProgramBaseName().c_str(), MB_OK);
    Direct3DLost = 1;
  }
  return ok;
}

// StepFrame, PaintFrame and FinishFrame are Draw taken apart, to be called in that order. The note
// has to be taken after the motion step and before StepAnimation, or it would describe another
// page than the one painted. False means there is nothing to paint, though the motion may already
// have advanced.
bool CDIBSprite::StepFrame(int32_t ox, int32_t oy, bool advance, SpriteFrameNote* note) {
  if (!visible_) return false;
  if (Direct3DMode) {
    if (Direct3DLost || text_ || !IsReady() || !StepDirect3D(advance)) return false;
  } else if (!StepGdi(ox, oy, Display ? Display->BackBuffer() : nullptr)) {
    return false;
  }
  NoteFrame(ox, oy, note);
  return true;
}

bool CDIBSprite::PaintFrame(int32_t ox, int32_t oy, CDIBitmap* target, int32_t lx, int32_t ly) {
  if (Direct3DMode) return CheckDrawFault(PaintDirect3D(ox, oy, 1.0f, 1.0f, lx, ly));
  // The GDI painter has no separate shift, so lx and ly are added to the origin here.
  PaintGdi(ox + lx, oy + ly, target ? target : Display->BackBuffer());
  return true;
}

// GDI draws always advance.
void CDIBSprite::FinishFrame(bool advance) {
  if (advance || !Direct3DMode) StepAnimation();
}

void CDIBSprite::NoteFrame(int32_t ox, int32_t oy, SpriteFrameNote* n) const {
  *n = SpriteFrameNote{};
  n->generation = bitmap_->Generation();
  n->picture = reinterpret_cast<uintptr_t>(bitmap_);
  // The shift drops the fraction and rounds downwards: 2.5 pixels (0x28000) gives 2, and half a
  // pixel left of zero gives -1. The painters place the sprite with the same shift.
  n->ox = ox, n->oy = oy, n->x = x_ >> 16, n->y = y_ >> 16, n->frame = frame_;
  n->alpha = alpha_, n->brightness = brightness_, n->mosaic = mosaic_, n->grey = grey_;
  n->width = width_, n->height = height_, n->hasAlpha = bitmap_->HasAlpha();
  n->scaleAnchor = scaleAnchor_, n->rotationCentre = rotationCentre_, n->tiling = tiling_;
  n->vx = vx_, n->vy = vy_;
  n->orbitTilt = orbitTilt_, n->orbitRadiusX = orbitRadiusX_, n->orbitRadiusY = orbitRadiusY_;
  n->scaleX = scaleX_, n->scaleY = scaleY_, n->angle = angle_, n->orbitAngle = orbitAngle_, n->orbitStep = orbitStep_;
  const bool unscaled = scaleX_ == 1.0f && scaleY_ == 1.0f;
  if (Direct3DMode) {
    const CTexture* t = bitmap_->Texture(frame_);
    // With scale 1 every anchor leaves the position as it is, and PlaceDirect3D ignores the orbit
    // when its step is 0, so the corner is simply the origin plus the position.
    if (t && unscaled && angle_ == 0.0f && orbitStep_ == 0.0f && tiling_ == NOLOOP) {
      // Drawn as the whole texture at a whole-pixel place.
      n->left = ox + (x_ >> 16), n->top = oy + (y_ >> 16);
      n->right = n->left + t->width, n->bottom = n->top + t->height;
      n->exact = 1;
      return;
    }
    // Tiles and their copies may stand anywhere.
    if (!t || tiling_ != NOLOOP) return CoverScreen(n);
    // The texture's corners, scaled, turned about the pivot and moved, as the
    // renderer maps them; the bilinear taps stay inside that outline.
    float px, py;
    RenderVec2 pivot;
    PlaceDirect3D(ox, oy, &px, &py, &pivot);
    const double theta = angle_ * kDegToRad, c = std::cos(theta), s = std::sin(theta);
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    // Bit 0 of k picks the right edge and bit 1 the lower one, so k = 3 is the bottom right
    // corner. Each corner is taken relative to the pivot, turned, and moved back; at 90 degrees a
    // point 10 to the right of the pivot ends up 10 below it.
    for (int k = 0; k < 4; ++k) {
      const double dx = ((k & 1) ? t->width * double(scaleX_) : 0.0) - pivot.x;
      const double dy = ((k & 2) ? t->height * double(scaleY_) : 0.0) - pivot.y;
      const double qx = dx * c - dy * s + pivot.x + px, qy = dx * s + dy * c + pivot.y + py;
      minX = std::min(minX, qx), maxX = std::max(maxX, qx);
      minY = std::min(minY, qy), maxY = std::max(maxY, qy);
    }
    return Bound(n, minX, minY, maxX, maxY);
  }
  if (!unscaled) {
    // The whole page, scaled from a corner cut to whole pixels.
    float fx, fy;
    PlaceScaledGdi(ox, oy, &fx, &fy);
    // PaintGdi truncates the same way before it calls BlendScaled, so the outline starts where the
    // painting starts.
    const double x0 = std::trunc(fx), y0 = std::trunc(fy);
    const double x1 = x0 + bitmap_->Width() * double(scaleX_), y1 = y0 + bitmap_->Height() * double(scaleY_);
    // A negative scale puts x1 left of x0, or y1 above y0, hence the sorting.
    return Bound(n, std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
  }
  // Only the opaque box is drawn. Blocks of a mosaic lie where the drawn part
  // starts, so a mosaic painted into a part of the frame is not exact.
  n->left = ox + (x_ >> 16) + bitmap_->BoxX(frame_), n->top = oy + (y_ >> 16) + bitmap_->BoxY(frame_);
  n->right = n->left + bitmap_->BoxWidth(frame_), n->bottom = n->top + bitmap_->BoxHeight(frame_);
  // PaintGdi ignores a mosaic below 16, so such a sprite is painted plainly.
  n->exact = mosaic_ < 16;
}

bool CDIBSprite::DrawGdi(int32_t ox, int32_t oy, CDIBitmap* target) {
  if (!target && Display) target = Display->BackBuffer();
  // A sprite that had nothing to paint still reports success, but its animation waits.
  if (!StepGdi(ox, oy, target)) return true;
  PaintGdi(ox, oy, target);
  StepAnimation();
  return true;
}

bool CDIBSprite::StepGdi(int32_t ox, int32_t oy, CDIBitmap* target) {
  if (text_ || !IsReady() || !target) return false;
  // The motion advances before the page and screen tests, so a sprite outside the screen keeps
  // moving and can come into view.
  AdvanceState(false);
  if (!target->PageBits(0) || !bitmap_->PageBits(frame_)) return false;
  // Off the screen: neither painted nor animated.
  int32_t left = ox + (x_ >> 16) + bitmap_->BoxX(frame_), top = oy + (y_ >> 16) + bitmap_->BoxY(frame_);
  // A box that only touches the edge is outside: left -40 with width 40 gives 0 and fails the
  // test.
  return left < SCREEN_WIDTH && top < SCREEN_HEIGHT && left + bitmap_->BoxWidth(frame_) > 0 &&
         top + bitmap_->BoxHeight(frame_) > 0;
}

// Needs a StepGdi that returned true, which has checked both pages. At most one drawing routine
// runs: scaling comes first, then pictures with alpha, then grey, mosaic, and last the plain or
// darkened copy.
void CDIBSprite::PaintGdi(int32_t ox, int32_t oy, CDIBitmap* target) {
  uint32_t* dstBits = target->Bits(0);
  const uint32_t* page = bitmap_->PageBits(frame_);
  // The page's opaque box, placed on the screen.
  int32_t px = ox + (x_ >> 16), py = oy + (y_ >> 16);
  int32_t left = px + bitmap_->BoxX(frame_), top = py + bitmap_->BoxY(frame_);
  int32_t w = bitmap_->BoxWidth(frame_), h = bitmap_->BoxHeight(frame_);
  // Never past the screen, nor past a smaller target page.
  int32_t dstW = std::min(SCREEN_WIDTH, target->Width()), dstH = std::min(SCREEN_HEIGHT, target->Height());
  int32_t srcX = bitmap_->BoxX(frame_), srcY = bitmap_->BoxY(frame_);
  // What hangs over the left edge is skipped in the source as well. With left -10, srcX 4 and w 50
  // the copy starts at source column 14, 40 pixels wide, at screen column 0. The width may drop to
  // zero or below, which the test before painting catches.
  if (left < 0) srcX -= left, w += left, left = 0;
  if (top < 0) srcY -= top, h += top, top = 0;
  w = std::min(w, dstW - left);
  h = std::min(h, dstH - top);
  // Both pitches count pixels, not bytes, because they are added to uint32_t pointers.
  const int32_t dstPitch = target->Width(), srcPitch = bitmap_->Width();
  if (w > 0 && h > 0) {
    uint32_t* dst = dstBits + static_cast<size_t>(top) * dstPitch + left;
    const uint32_t* src = page + static_cast<size_t>(srcY) * srcPitch + srcX;
    const bool mmx = MmxEnabled != 0;
    // The scaled painter gets the whole page and its own position, so the clipped box above only
    // decides whether it runs at all.
    if (scaleX_ != 1.0f || scaleY_ != 1.0f) {
      float fx, fy;
      PlaceScaledGdi(ox, oy, &fx, &fy);
      BlendScaled(dstBits, dstPitch, page, std::trunc(fx), std::trunc(fy), scaleX_, scaleY_,
                  static_cast<float>(bitmap_->Width()), static_cast<float>(bitmap_->Height()));
    } else if (bitmap_->HasAlpha()) {
      // The block size is mosaic_ / 16 + 1, so 16 gives blocks of 2 and 40 gives 3. Anything below
      // 16 would give blocks of a single pixel, hence the limit.
      if (mosaic_ >= 16)
        CopyMosaic(dst, dstPitch, src, w, h, srcPitch, mosaic_ / 16 + 1);
      else if (alpha_ >= 255 && brightness_ >= 255)
        (mmx ? BlendAlphaMmx : BlendAlpha)(dst, dstPitch, src, w, h, srcPitch);
      else if (alpha_ >= 255)
        (mmx ? BlendAlphaDarkMmx : BlendAlphaDark)(dst, dstPitch, src, w, h, srcPitch,
                                                   static_cast<uint8_t>(brightness_));
      else if (alpha_ > 0)
        (mmx ? BlendAlphaScaledMmx : BlendAlphaScaled)(dst, dstPitch, src, w, h, srcPitch,
                                                       static_cast<uint8_t>(alpha_));
    } else if (grey_) {
      CopyGrey(dst, dstPitch, src, w, h, srcPitch);
    } else if (mosaic_ >= 16) {
      CopyMosaic(dst, dstPitch, src, w, h, srcPitch, mosaic_ / 16 + 1);
    } else if (brightness_ >= 255) {
      // Copied row by row because the two pitches can differ; each pixel takes 4 bytes.
      for (int32_t row = 0; row < h; ++row)
        std::memcpy(dst + static_cast<size_t>(row) * dstPitch, src + static_cast<size_t>(row) * srcPitch,
                    static_cast<size_t>(w) * 4);
    } else {
      (mmx ? CopyDarkMmx : CopyDark)(dst, dstPitch, src, w, h, srcPitch, static_cast<uint8_t>(brightness_));
    }
  }
}

// Keeps the centre of the sprite in place while it scales, or the middle of its lower edge for
// OBJECT_UNDER. A sprite 200 wide at 100 with scale 0.5 moves to 100 + 100 - 50 = 150 and still
// has its centre at 200. NoteFrame and PaintGdi share this so that the noted rectangle fits the
// painting.
void CDIBSprite::PlaceScaledGdi(int32_t ox, int32_t oy, float* fx, float* fy) const {
  const int32_t px = ox + (x_ >> 16), py = oy + (y_ >> 16);
  const int32_t halfW = width_ / 2, halfH = height_ / 2;
  *fx = static_cast<float>(px) + halfW - halfW * scaleX_;
  if (scaleAnchor_ == ScaleAnchor::OBJECT_UNDER)
    *fy = static_cast<float>(py) + height_ - height_ * scaleY_;
  else
    *fy = static_cast<float>(py) + halfH - halfH * scaleY_;
}

bool CDIBSprite::DrawDirect3D(int32_t ox, int32_t oy, bool advance, float gx, float gy, int32_t lx, int32_t ly) {
  if (!visible_) return true;
  // An effect takes over the whole draw, so this test has to come before the one for text, which
  // draws nothing here.
  if (effect_ != EFFECT_NONE) return DrawEffect(ox, oy, advance);
  if (text_) return true;
  // The order matters: the step settles position and page, the paint uses them, and only a
  // successful paint lets the animation go on.
  if (!IsReady() || !StepDirect3D(advance) || !PaintDirect3D(ox, oy, gx, gy, lx, ly)) return false;
  if (advance) StepAnimation();
  return true;
}

bool CDIBSprite::StepDirect3D(bool advance) {
  if (advance) AdvanceState(true);
  const float theta = angle_ * kDegToRad;
  const int32_t w = width_, h = height_;
  // PaintDirect3D adds copies only to the right and below, so the position must stay at or left of
  // (and above) the origin. With w 640, moving left from 0 reaches -640 and returns to 0; moving
  // right reaches 0 and returns to -640.
  if (tiling_ == LOOP) {
    // The picture stays within one size of the origin; copies fill the rest.
    if (vx_ < 0 && (x_ >> 16) <= -w)
      x_ = AddFixed(x_, w * 65536);
    else if (vx_ > 0 && (x_ >> 16) >= 0)
      x_ = AddFixed(x_, -w * 65536);
    if (vy_ < 0 && (y_ >> 16) <= -h)
      y_ = AddFixed(y_, h * 65536);
    else if (vy_ > 0 && (y_ >> 16) >= 0)
      y_ = AddFixed(y_, -h * 65536);
  } else if (tiling_ == LOOP_X) {
    // A carousel: after one copy's width it starts again from the centre.
    // An angle that is not finite has no cosine: no width to come round by.
    const float c = std::cos(theta);
    int32_t d = std::isfinite(c) ? static_cast<int32_t>(c * w) : 0;
    // A picture of 400 by 200 is centred at 312, 200. Unrotated, d is 400, so moving left it
    // starts again once x reaches -88. Both coordinates are reset, which also cancels any vertical
    // drift.
    int32_t cx0 = 512 - w / 2, cy0 = 300 - h / 2;
    if ((vx_ < 0 && (x_ >> 16) <= cx0 - d) || (vx_ > 0 && (x_ >> 16) >= cx0 + d)) {
      x_ = cx0 * 65536;
      y_ = cy0 * 65536;
    }
  }
  // The orbit turns on every call, whether or not advance is set, unlike angle_, which
  // AdvanceState moves.
  if (orbitStep_ != 0.0f) orbitAngle_ += orbitStep_;
  return bitmap_->Texture(frame_) != nullptr;
}

// The order is fixed: orbit, then scaling about the anchor, then the pivot, which is measured from
// the picture's scaled corner. The origin is added last, so a pivot at the display centre lands on
// 512 + ox, 300 + oy and moves with the scroll.
void CDIBSprite::PlaceDirect3D(int32_t ox, int32_t oy, float* outX, float* outY, RenderVec2* outPivot) const {
  const int32_t w = width_, h = height_;
  float px = static_cast<float>(x_ >> 16), py = static_cast<float>(y_ >> 16);
  const float sx = scaleX_, sy = scaleY_;
  if (orbitStep_ != 0.0f) {
    float phi = orbitAngle_ * kDegToRad;
    float dx = orbitRadiusX_ ? orbitRadiusX_ * std::cos(phi) : 0.0f;
    float dy = orbitRadiusY_ ? orbitRadiusY_ * std::sin(phi) : 0.0f;
    if (orbitTilt_ != 0) {
      float tau = orbitTilt_ * kDegToRad;
      // Turns the orbit's offset by minus the tilt: at 90 degrees an offset of 10 to the right
      // becomes 10 upwards.
      px += dx * std::cos(-tau) - dy * std::sin(-tau);
      py += dx * std::sin(-tau) + dy * std::cos(-tau);
    } else {
      px += dx;
      py += dy;
    }
  }
  const int32_t halfW = w / 2, halfH = h / 2;
  switch (scaleAnchor_) {
    case ScaleAnchor::DISPLAY_CENTER:
      // Scales the distance from the point 512, 300, so the position itself moves: px 612 with
      // scale 0.5 gives 562.
      px = (px - 512) * sx + 512;
      py = (py - 300) * sy + 300;
      break;
    case ScaleAnchor::OBJECT_UNDER:
      px += halfW - halfW * sx;
      py += h - h * sy;
      break;
    case ScaleAnchor::OBJECT_CENTER:
      px += halfW - halfW * sx;
      py += halfH - halfH * sy;
      break;
  }
  RenderVec2 pivot{0.0f, 0.0f};
  switch (rotationCentre_) {
    case RotationCentre::OBJECT_CENTER: pivot = {w * sx * 0.5f, h * sy * 0.5f}; break;
    case RotationCentre::OBJECT_UNDER: pivot = {w * sx * 0.5f, h * sy}; break;
    case RotationCentre::DISPLAY_CENTER: pivot = {512 - px, 300 - py}; break;
  }
  *outX = px + ox;
  *outY = py + oy;
  *outPivot = pivot;
}

bool CDIBSprite::PaintDirect3D(int32_t ox, int32_t oy, float gx, float gy, int32_t lx, int32_t ly) {
  const float theta = angle_ * kDegToRad;
  const int32_t w = width_, h = height_;
  float px, py;
  RenderVec2 pivot;
  PlaceDirect3D(ox, oy, &px, &py, &pivot);
  float sx = scaleX_, sy = scaleY_;
  // The copies start from the placement before gx, gy, lx and ly, since copyAt applies those
  // itself; starting from px would apply them twice.
  const float px9 = px, py9 = py;
  // A copy shifted by k * w needs its pivot shifted back by k * w, so that position plus pivot
  // stays the same point.
  const RenderVec2 pivot8 = pivot;
  // Brightness darkens by modulating the texture; a fade aimed past 255 stays opaque.
  const uint32_t a = static_cast<uint32_t>(std::clamp(alpha_, 0, 255));
  const uint32_t b = static_cast<uint32_t>(std::clamp(brightness_, 0, 255));
  // Equal red, green and blue darken without tinting: alpha 255 with brightness 128 gives
  // 0xFF808080.
  const uint32_t colour = a << 24 | b << 16 | b << 8 | b;
  // Size, pivot and position are scaled together, so the frame grows or shrinks about its origin.
  // The shift follows unscaled: px 200 with gx 0.5 and lx 30 lands on 130.
  if (gx != 1.0f || gy != 1.0f) {
    sx *= gx, sy *= gy;
    pivot.x *= gx, pivot.y *= gy;
    px *= gx, py *= gy;
  }
  px += lx;
  py += ly;
  const CTexture* texture = bitmap_->Texture(frame_);
  RenderVec2 scale{sx, sy}, pos{px, py};
  drawer_->Begin();
  // Only the main picture decides the result; the outcome of the copies is ignored. End must run
  // on this path too, to close the Begin above.
  if (drawer_->Draw(texture, &scale, &pivot, theta, &pos, colour) != D3D_OK) {
    drawer_->End();
    return false;
  }
  auto copyAt = [&](float cx, float cy, RenderVec2 centre) {
    RenderVec2 at{cx * gx + lx, cy * gy + ly};
    drawer_->Draw(texture, &scale, &centre, theta, &at, colour);
  };
  // A copy is needed only along an axis that moves; when both move, a third one fills the corner
  // between them.
  if (tiling_ == LOOP) {
    if (vx_ != 0) copyAt(px9 + w, py9, pivot);
    if (vy_ != 0) copyAt(px9, py9 + h, pivot);
    if (vx_ != 0 && vy_ != 0) copyAt(px9 + w, py9 + h, pivot);
  } else if (tiling_ == LOOP_X) {
    // Every copy turns about the same point as the main picture.
    for (int32_t k : {-1, 1, -2, 2})
      copyAt(px9 + k * w, py9, RenderVec2{(pivot8.x - k * w) * gx, pivot8.y * gy});
  }
  drawer_->End();
  return true;
}

HRESULT CDIBSprite::RenderScene(bool advance) {
  if (!IsReady()) return E_FAIL;
  // The sprite hides itself before the layers are drawn and stays hidden on every return from here
  // on, so showing it again is up to the caller.
  visible_ = 0;
  // A device that is not ready returns its own code, which lets the caller tell that case from the
  // E_FAIL of the other failures.
  HRESULT state = device_->TestCooperativeLevel();
  if (state != D3D_OK) return state;
  CTexture* surface = bitmap_->Surface(0);
  if (!bitmap_->Texture(0) || !surface) return E_FAIL;
  CRenderToSurface* scene = nullptr;
  if (CRenderToSurface::Create(device_, width_, height_, &scene) != D3D_OK) return E_FAIL;
  if (scene->BeginScene(surface) != D3D_OK) {
    scene->Release();
    return E_FAIL;
  }
  HRESULT result = device_->Clear(0xFF000000u);
  const int32_t scroll = Display ? Display->Scroll() : 0;
  // The bound is inclusive, so Sprites must hold at least SCENE_LAYER_COUNT + 1 entries. Layers
  // below 10 move at a third of the scroll: 90 pixels become 30.
  for (int32_t i = 0; i <= SCENE_LAYER_COUNT; ++i) {
    if (i == CAPTURE_LAYER || !Sprites[i]) continue;
    Sprites[i]->Draw(i < 10 ? scroll / 3 : scroll, 0, advance);
  }
  // EndScene has to follow the successful BeginScene even if Clear failed. D3D_OK is zero, so the
  // combined result is zero only when both calls returned it.
  result |= scene->EndScene();
  // A device that now needs a reset says so at once; the next frame resets it.
  state = device_->TestCooperativeLevel();
  if (state != D3D_OK && state != D3DERR_DEVICELOST) result = state;
  scene->Release();
  return result;
}
