/*
 * Gives each sprite its content and drawing state, and answers questions about both. A content
 * maker empties the sprite with Release, stores a picture or text, and, when there is a picture,
 * lets MakeDrawer attach the device and drawer that Direct3D mode needs. Most setters and getters
 * then pass through IsReady, which demands a picture, so a text sprite is refused by them.
 * Positions are held in 16.16 fixed point, with conversion at the setters and getters. The picture
 * operations lock a page of the bitmap and read or change its 32-bit pixels directly.
 */
#include "graphics/sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "files/system_error.h"
#include "graphics/bitmap.h"
#include "graphics/device_state.h"
#include "graphics/pixels.h"
#include "platform/sjis.h"

// Slots stay null until CreateSprites runs and are null again after DeleteSprites.
CDIBSprite* Sprites[SPRITE_COUNT] = {};

void CreateSprites() {
  // Only null slots are filled, so a second call keeps the existing sprites and their content.
  for (CDIBSprite*& s : Sprites)
    if (!s) s = new CDIBSprite;
}

void DeleteSprites() {
  for (CDIBSprite*& s : Sprites) {
    delete s;
    // Clearing the slot lets CreateSprites fill the table again and makes a repeated delete
    // harmless.
    s = nullptr;
  }
}

namespace {
constexpr int32_t kNoTarget = 10000;  // raw 16.16: about 0.15 pixel, as after a release

// Whole pixels to 16.16 (wrapping as the 32-bit field does).
int32_t ToFixed(int32_t pixels) { return static_cast<int32_t>(static_cast<uint32_t>(pixels) << 16); }

// Names compare with only the ASCII letters folded.
bool SameName(const char* a, const char* b) {
  for (;; ++a, ++b) {
    // Unsigned bytes keep values above 127 positive, so they fall outside the letter range and
    // compare unchanged.
    unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
    if (ca != cb) return false;
    // The bytes are equal here, so a zero means both names ended together; a name that is only a
    // prefix of the other already failed the test above.
    if (!ca) return true;
  }
}

int32_t ClampByte(int32_t v) { return std::clamp(v, 0, 255); }

void* DisplayWindow() { return Display ? Display->Window() : nullptr; }
CRenderDevice* DisplayRenderDevice() { return Display ? Display->Device() : nullptr; }
}  // namespace

CDIBSprite::CDIBSprite() = default;

CDIBSprite::~CDIBSprite() { Release(); }

// Runs at the end of every Release, so the content makers start from these defaults and set only
// what differs. Clearing the file name and the modified mark also makes the next LoadImage read
// its file.
void CDIBSprite::ResetState() {
  visible_ = 0;
  vx_ = vy_ = 0;
  targetX_ = targetY_ = kNoTarget;
  alphaStep_ = 0;
  brightnessStep_ = 0;
  frameCount_ = 1;
  frame_ = 0;
  hold_ = 0;
  animating_ = 1;
  framesPerStep_ = countdown_ = 1;
  mosaic_ = 0;
  grey_ = 0;
  angle_ = angleTarget_ = angleStep_ = 0.0f;
  loopSpeed_ = 0.0f;
  scaleX_ = scaleY_ = 1.0f;
  scaleStepX_ = scaleStepY_ = 0.0f;
  scaleTargetX_ = scaleTargetY_ = 1.0f;
  scaleAnchor_ = ScaleAnchor::DISPLAY_CENTER;
  rotationCentre_ = RotationCentre::OBJECT_CENTER;
  tiling_ = NOLOOP;
  orbitAngle_ = 90.0f;
  orbitStep_ = 0.0f;
  orbitTilt_ = 0;
  orbitRadiusX_ = orbitRadiusY_ = 0;
  effect_ = EFFECT_NONE;
  drops_ = rainAngle_ = rainFramesPerStep_ = 0;
  startVertex_ = rainStep_ = 0;
  textEndX_ = textEndY_ = 0;
  modified_ = 0;
  fileName_[0] = 0;
}

// Every pointer is nulled after it is freed, so this can run on an empty sprite or twice in a row.
// The rain buffer and the drawer go before the device reference that they were made under.
void CDIBSprite::Release() {
  delete bitmap_;
  bitmap_ = nullptr;
  delete[] text_;
  text_ = nullptr;
  if (rainBuffer_) rainBuffer_->Release();
  rainBuffer_ = nullptr;
  delete[] rainVertices_;
  rainVertices_ = nullptr;
  ReleaseDeviceObjects();
  UseDevice(nullptr);
  ResetState();
}

void CDIBSprite::ReleaseDeviceObjects() {
  if (drawer_) drawer_->Release();
  drawer_ = nullptr;
}

bool CDIBSprite::RestoreDeviceObjects() {
  // A sprite without a picture, such as message text, needs no drawer, so there is nothing to
  // restore and that counts as success. An existing drawer is kept rather than made twice.
  if (drawer_ || !bitmap_ || !device_) return true;
  return CRenderSprite::Create(device_, &drawer_) == D3D_OK;
}

void CDIBSprite::UseDevice(CRenderDevice* device) {
  // The new reference is taken before the old one is dropped. When both are the same device, the
  // other order could bring its count to zero and destroy it in between.
  if (device) device->AddRef();
  if (device_) device_->Release();
  device_ = device;
}

bool CDIBSprite::MakeDrawer() {
  // GDI mode needs no drawer. A missing device in Direct3D mode is also reported as success, but
  // IsReady then stays false and the setters behind it refuse.
  if (!Direct3DMode) return true;
  UseDevice(DisplayRenderDevice());
  if (!device_) return true;
  return CRenderSprite::Create(device_, &drawer_) == D3D_OK;
}

bool CDIBSprite::IsReady() {
  if (Direct3DLost) return false;
  if (!Direct3DMode) return bitmap_ != nullptr;
  if (!device_ || !bitmap_ || !drawer_) return false;
  // This query has a side effect: finding the device unusable sets the global lost flag, and from
  // then on IsReady fails at its first line for all sprites and the content makers refuse to
  // start.
  if (!device_->IsUsable()) {
    Direct3DLost = 1;
    return false;
  }
  return true;
}

void CDIBSprite::StoreFileName(const char* name) {
  // Longer names are cut; the next load under the full name then reads the file again.
  std::strncpy(fileName_, name, sizeof fileName_ - 1);
  // strncpy writes no terminator when the name fills the space it was given, so the last byte is
  // set by hand.
  fileName_[sizeof fileName_ - 1] = 0;
}

bool CDIBSprite::LoadImage(const char* fileName, bool inBackground) {
  if (Direct3DLost || !fileName) return false;
  // The same unmodified picture is kept and only the state below is reset. After Tint or AdjustHsv
  // the pixels no longer match the file, so it is read again.
  if (modified_ || !bitmap_ || !SameName(fileName, fileName_)) {
    Release();
    window_ = DisplayWindow();
    StoreFileName(fileName);
    bitmap_ = new (std::nothrow) CDIBitmap;
    if (!bitmap_) {
      ShowSystemError("SCRIPT", 448, SJ("メモリが足りません"), fileName);
      Release();
      return false;
    }
    if (!bitmap_->Load(fileName, inBackground)) {
      ShowSystemError("SCRIPT", 454, SJ("ファイルが開けません"), fileName);
      Release();
      return false;
    }
    width_ = bitmap_->Width();
    height_ = bitmap_->Height();
    if (!MakeDrawer()) return false;
  }
  // From here on a kept picture and a fresh one are treated alike. Scale, angle, orbit and tiling
  // are not in this list: a fresh load had them reset by Release, while a kept picture carries
  // them over.
  frameCount_ = bitmap_->PageCount();
  x_ = y_ = 0;
  vx_ = vy_ = 0;
  targetX_ = targetY_ = kNoTarget;
  brightness_ = 255;
  brightnessStep_ = 0;
  alpha_ = alphaTarget_ = 255;
  alphaStep_ = 0;
  mosaic_ = 0;
  frame_ = 0;
  hold_ = 0;
  animating_ = 1;
  framesPerStep_ = countdown_ = 1;
  grey_ = 0;
  // A picture loaded in the background stays hidden until Show is called.
  visible_ = inBackground ? 0 : 1;
  return true;
}

bool CDIBSprite::CreateBox(int32_t width, int32_t height, int32_t pages, bool opaqueBlack, bool renderTarget) {
  if (Direct3DLost) return false;
  Release();
  window_ = DisplayWindow();
  bitmap_ = new (std::nothrow) CDIBitmap;
  if (!bitmap_ || !bitmap_->Create(width, height, pages, opaqueBlack, renderTarget)) return RefuseBox();
  if (!MakeDrawer()) return false;
  visible_ = 1;
  alpha_ = alphaTarget_ = brightness_ = 255;
  width_ = width;
  height_ = height;
  x_ = y_ = 0;
  frameCount_ = pages;
  return true;
}

bool CDIBSprite::RefuseBox() {
  // The sprite is emptied first, so no half-made box remains while the message is shown.
  Release();
  ShowSystemError("SCRIPT", 540, SJ("ボックスが作れません"), "");
  return false;
}

bool CDIBSprite::CreateBoxWithin(int64_t width, int64_t height, int32_t maxWidth, int32_t maxHeight) {
  if (Direct3DLost) return false;
  // The limits are tested in 64 bits, before the narrowing casts. A width of 4294967297 would be
  // cut to 1 by the cast and pass; here it is refused.
  if (width < 1 || height < 1 || width > maxWidth || height > maxHeight) return RefuseBox();
  if (!CreateBox(static_cast<int32_t>(width), static_cast<int32_t>(height), 1, false, false)) return false;
  SetHasAlpha(true);
  return true;
}

bool CDIBSprite::SetText(const char* text, const LogicalFont* font, uint32_t colour, int32_t advance,
                         int32_t lineHeight, int32_t columns, int32_t lines, bool autoIndent) {
  // Message text gets no bitmap and no drawer, so IsReady is false for it. The text is copied, but
  // the font is kept as a pointer and must outlive its use here. The text passed in must not be
  // this sprite's own Text(), which Release frees before it is measured.
  if (Direct3DLost || !text) return false;
  Release();
  window_ = DisplayWindow();
  size_t n = std::strlen(text);
  text_ = new (std::nothrow) char[n + 1];
  if (!text_) return false;
  std::memcpy(text_, text, n + 1);
  font_ = font;
  colour_ = colour;
  advance_ = advance;
  lineHeight_ = lineHeight;
  // For message text the size fields count columns and lines, not pixels.
  width_ = columns;
  height_ = lines;
  autoIndent_ = autoIndent ? 1 : 0;
  charLimit_ = 10000;
  alpha_ = alphaTarget_ = brightness_ = 255;
  alphaStep_ = 0;
  visible_ = 0;
  x_ = y_ = vx_ = vy_ = 0;
  indentColumn_ = -1;
  return true;
}

bool CDIBSprite::CreateLabel(const char* text, const LogicalFont* font, uint32_t colour, int32_t advance, int32_t,
                             int32_t, bool autoIndent) {
  if (Direct3DLost || !text) return false;
  Release();
  window_ = DisplayWindow();
  // The width allows 14 pixels per byte plus 4: "ABC" gives 3 * 14 + 4 = 46. A two-byte character
  // therefore takes 28.
  width_ = static_cast<int32_t>(std::strlen(text)) * 14 + 4;
  height_ = 32;
  RenderLabel(text, font, colour);
  // Release left the bitmap null, so a null here means RenderLabel produced no picture.
  if (!bitmap_ || !MakeDrawer()) return false;
  font_ = font;
  colour_ = colour;
  advance_ = advance;
  autoIndent_ = autoIndent ? 1 : 0;
  charLimit_ = 10000;
  alpha_ = alphaTarget_ = brightness_ = 255;
  visible_ = 1;
  x_ = y_ = vx_ = vy_ = 0;
  indentColumn_ = -1;
  return true;
}

// ---------------------------------------------------------------- setters and getters

bool CDIBSprite::SetPos(int32_t x, int32_t y) {
  // Not guarded by IsReady, so it also places text and empty sprites. Position and target move
  // together, so no older target is left behind; x = 100 is stored as 6553600.
  x_ = targetX_ = ToFixed(x);
  y_ = targetY_ = ToFixed(y);
  textEndX_ = x;
  textEndY_ = y;
  return true;
}

bool CDIBSprite::SetVelocity(int32_t vx, int32_t vy) {
  if (!IsReady()) return false;
  // Stored as given, without the shift to 16.16 that SetPos and SetTarget apply.
  vx_ = vx;
  vy_ = vy;
  return true;
}
int32_t CDIBSprite::VelocityX() { return IsReady() ? vx_ : 0; }
int32_t CDIBSprite::VelocityY() { return IsReady() ? vy_ : 0; }

bool CDIBSprite::SetTarget(int32_t x, int32_t y) {
  if (!IsReady()) return false;
  targetX_ = ToFixed(x);
  targetY_ = ToFixed(y);
  return true;
}
// The shift rounds down, not toward zero: half a pixel left of the edge, -32768, reads as -1. A
// sprite that is not ready reports a place just outside the screen.
int32_t CDIBSprite::X() { return IsReady() ? x_ >> 16 : SCREEN_WIDTH; }
int32_t CDIBSprite::Y() { return IsReady() ? y_ >> 16 : SCREEN_HEIGHT; }

bool CDIBSprite::SetAlpha(int32_t alpha) {
  if (!IsReady()) return false;
  // Setting the target as well and zeroing the step ends a running fade. An input of 300 is stored
  // as 255.
  alpha_ = alphaTarget_ = ClampByte(alpha);
  alphaStep_ = 0;
  return true;
}

bool CDIBSprite::FadeTo(int32_t target, int32_t step) {
  if (!IsReady()) return false;
  // The current alpha is left alone, and the target is stored without clamping.
  alphaTarget_ = target;
  alphaStep_ = step;
  return true;
}
int32_t CDIBSprite::AlphaStep() { return IsReady() ? alphaStep_ : 0; }

bool CDIBSprite::SetBrightness(int32_t value) {
  if (!IsReady()) return false;
  // Unlike SetAlpha, this leaves a running brightness step in force.
  brightness_ = ClampByte(value);
  return true;
}
bool CDIBSprite::SetBrightnessStep(int32_t step) {
  if (!IsReady()) return false;
  brightnessStep_ = step;
  return true;
}
int32_t CDIBSprite::BrightnessStep() { return IsReady() ? brightnessStep_ : 0; }

bool CDIBSprite::SetMosaic(int32_t strength) {
  if (!IsReady()) return false;
  mosaic_ = ClampByte(strength);
  return true;
}

bool CDIBSprite::SetScale(float sx, float sy) {
  if (!IsReady()) return false;
  // Target and steps are overwritten too, so SetScale has to come before SetScaleStep and
  // SetScaleTarget, or it cancels them.
  scaleX_ = scaleTargetX_ = sx;
  scaleY_ = scaleTargetY_ = sy;
  scaleStepX_ = scaleStepY_ = 0.0f;
  return true;
}
float CDIBSprite::ScaleX() { return IsReady() ? scaleX_ : 1.0f; }
float CDIBSprite::ScaleY() { return IsReady() ? scaleY_ : 1.0f; }
bool CDIBSprite::SetScaleStep(float sx, float sy) {
  if (!IsReady()) return false;
  scaleStepX_ = sx;
  scaleStepY_ = sy;
  return true;
}
bool CDIBSprite::SetScaleTarget(float sx, float sy) {
  if (!IsReady()) return false;
  scaleTargetX_ = sx;
  scaleTargetY_ = sy;
  return true;
}
float CDIBSprite::ScaleStepX() { return IsReady() ? scaleStepX_ : 0.0f; }
float CDIBSprite::ScaleStepY() { return IsReady() ? scaleStepY_ : 0.0f; }
bool CDIBSprite::SetScaleAnchor(int32_t anchor) {
  // Accepted even on an empty sprite, but Release puts the default back, so set it after the
  // content is made. The same holds for the rotation centre and tiling.
  scaleAnchor_ = anchor;
  return true;
}
bool CDIBSprite::SetRotationCenter(int32_t centre) {
  rotationCentre_ = centre;
  return true;
}

// GDI never rotates: the angle setters succeed and change nothing there.
bool CDIBSprite::SetAngle(float degrees) {
  if (!IsReady()) return false;
  if (!Direct3DMode) return true;
  angle_ = angleTarget_ = degrees;
  angleStep_ = 0.0f;
  return true;
}
float CDIBSprite::Angle() { return IsReady() ? angle_ : 0.0f; }
bool CDIBSprite::SetAngleTarget(float degrees) {
  if (!IsReady()) return false;
  // There is no mode test here, so the target is stored in GDI mode as well.
  angleTarget_ = degrees;
  return true;
}
bool CDIBSprite::SetAngleStep(float degrees) {
  if (!IsReady()) return false;
  if (!Direct3DMode) return true;
  angleStep_ = degrees;
  return true;
}
float CDIBSprite::AngleStep() { return IsReady() && Direct3DMode ? angleStep_ : 0.0f; }
bool CDIBSprite::SetLoopSpeed(float speed) {
  // In GDI mode this reports failure, where SetAngle and SetAngleStep report success.
  if (!IsReady() || !Direct3DMode) return false;
  loopSpeed_ = speed;
  return true;
}
float CDIBSprite::LoopSpeed() { return IsReady() ? loopSpeed_ : 0.0f; }

bool CDIBSprite::SetTiling(int32_t mode) {
  // GDI mode turns LOOP_X into no tiling, while LOOP is kept.
  tiling_ = (!Direct3DMode && mode == LOOP_X) ? NOLOOP : mode;
  return true;
}

bool CDIBSprite::SetOrbit(float step, int32_t tilt) {
  if (!Direct3DMode) return true;
  // Each call restarts the orbit at 90 degrees, so another starting angle must be given through
  // SetOrbitAngle afterwards.
  orbitAngle_ = 90.0f;
  orbitStep_ = step;
  orbitTilt_ = tilt;
  return true;
}
bool CDIBSprite::SetOrbitRadius(int32_t rx, int32_t ry) {
  if (!Direct3DMode) return true;
  orbitRadiusX_ = rx;
  orbitRadiusY_ = ry;
  return true;
}
bool CDIBSprite::SetOrbitAngle(float degrees) {
  if (!Direct3DMode) return true;
  orbitAngle_ = degrees;
  return true;
}

// The column and line counts of message text never come out here, because such a sprite is not
// ready and reports 1 by 0.
int32_t CDIBSprite::Width() { return IsReady() ? width_ : 1; }
int32_t CDIBSprite::Height() { return IsReady() ? height_ : 0; }

bool CDIBSprite::Show(bool visible) {
  if (!IsReady()) return false;
  visible_ = visible ? 1 : 0;
  return true;
}
bool CDIBSprite::IsVisible() { return IsReady() && visible_; }

bool CDIBSprite::SetHold(bool hold) {
  if (!IsReady()) return false;
  hold_ = hold ? 1 : 0;
  return true;
}
bool CDIBSprite::Hold() { return IsReady() && hold_; }

bool CDIBSprite::SetFrame(int32_t frame) {
  if (!IsReady()) return false;
  // With four frames, 9 becomes 3 and -2 becomes 0.
  frame_ = frame > 0 ? std::min(frame, frameCount_ - 1) : 0;
  return true;
}
int32_t CDIBSprite::Frame() { return IsReady() ? frame_ : -1; }
int32_t CDIBSprite::VisibleFrame() { return IsReady() && visible_ ? frame_ : -1; }
bool CDIBSprite::StopAnimation(bool stop) {
  if (!IsReady()) return false;
  animating_ = stop ? 0 : 1;
  return true;
}
bool CDIBSprite::SetFrameTime(int32_t framesPerStep) {
  if (!IsReady()) return false;
  // The countdown restarts with the new value, so the frame now showing is timed by it too.
  framesPerStep_ = countdown_ = framesPerStep;
  return true;
}
// A sprite that is not ready counts as finished, so waiting for the last frame cannot hang on an
// empty one.
bool CDIBSprite::AtLastFrame() { return IsReady() ? frame_ == frameCount_ - 1 : true; }
int32_t CDIBSprite::LastFrame() { return IsReady() ? frameCount_ - 1 : -1; }

bool CDIBSprite::SetGrey(bool grey) {
  if (!IsReady()) return false;
  grey_ = grey ? 1 : 0;
  return true;
}
bool CDIBSprite::SetHasAlpha(bool hasAlpha) {
  if (!IsReady()) return false;
  // The flag lives in the bitmap, not in the sprite, so it goes away with the picture.
  bitmap_->SetHasAlpha(hasAlpha ? 1 : 0);
  return true;
}
bool CDIBSprite::HasAlpha() { return IsReady() && bitmap_->HasAlpha(); }

// ---------------------------------------------------------------- picture operations

bool CDIBSprite::HitTest(int32_t px, int32_t py) {
  if (!IsReady() || !visible_ || text_) return false;
  // Widened to 64 bits so that a far-off pointer position cannot overflow the subtraction.
  return OpaqueAt(int64_t{px} - (x_ >> 16), int64_t{py} - (y_ >> 16));
}

bool CDIBSprite::HitTestAsDrawn(int32_t px, int32_t py) {
  if (scaleX_ == 1.0f && scaleY_ == 1.0f) return HitTest(px, py);
  // Written as a negated comparison so that NaN is refused along with zero and negative scales,
  // before anything is divided by them.
  if (!IsReady() || !visible_ || text_ || !(scaleX_ > 0.0f) || !(scaleY_ > 0.0f)) return false;
  // The page pixel drawn at the pointer, as each path maps the scaled page.
  double u, v;
  if (Direct3DMode) {
    float x, y;
    RenderVec2 pivot;
    // Zero offsets leave out any scroll given to the draw. The pivot is not used, since rotation
    // does not count here. With the corner at 100 and scale 2, pointer 105 gives (105.5 - 100) / 2
    // = 2.75, page column 2.
    PlaceDirect3D(0, 0, &x, &y, &pivot);
    // Sampled at the pixel's centre.
    u = std::floor((px + 0.5 - x) / scaleX_), v = std::floor((py + 0.5 - y) / scaleY_);
  } else {
    // Whole pixels from the truncated corner, in the blend's own float steps.
    float x, y;
    PlaceScaledGdi(0, 0, &x, &y);
    const double i = px - std::trunc(double(x)), j = py - std::trunc(double(y));
    const float w = static_cast<float>(bitmap_->Width()), h = static_cast<float>(bitmap_->Height());
    // The scaled page covers whole pixels only: 5 columns at scale 1.5 make 7.5, so 0 to 6 are
    // inside and 7 misses.
    if (i < 0 || j < 0 || i >= std::floor(w * scaleX_) || j >= std::floor(h * scaleY_)) return false;
    // The column multiplies by the reciprocal while the row divides. The two can round differently
    // at a texel edge, so keep each form. The minimum holds a result that rounds up to the page
    // width on the last column.
    u = std::min(std::floor(static_cast<float>(i) * (1.0f / scaleX_)), w - 1.0f);
    v = std::min(std::floor(static_cast<float>(j) / scaleY_), h - 1.0f);
  }
  // Refuses NaN, infinity and huge values, whose cast to an integer would be undefined.
  if (!(std::fabs(u) < 1e9) || !(std::fabs(v) < 1e9)) return false;
  return OpaqueAt(static_cast<int64_t>(u), static_cast<int64_t>(v));
}

bool CDIBSprite::OpaqueAt(int64_t dx, int64_t dy) {
  // The bounds are tested before the lock, so a miss costs no lock. Callers must have passed
  // IsReady, as the bitmap is used unchecked.
  if (dx < 0 || dy < 0 || dx >= bitmap_->Width() || dy >= bitmap_->Height()) return false;
  D3DLOCKED_RECT r;
  if (bitmap_->Lock(frame_, &r, D3DLOCK_READONLY) != D3D_OK) return false;
  // Pixels take 4 bytes with alpha last: column 2 of row 1 at a pitch of 64 is byte 64 + 8 + 3 =
  // 75. An alpha of 1 already counts as a hit.
  uint8_t alpha = static_cast<const uint8_t*>(r.pBits)[dy * r.Pitch + dx * 4 + 3];
  bitmap_->Unlock(frame_);
  return alpha != 0;
}

bool CDIBSprite::CopyRect(CDIBitmap* source, int32_t sx, int32_t sy, int32_t sourcePage, int32_t targetPage,
                          int32_t w, int32_t h) {
  if (!IsReady() || !source || !source->IsValid()) return false;
  // -1 stands for the sprite's own width or height. The copied block lands at the top-left corner
  // of the target page.
  if (w == -1) w = width_;
  if (h == -1) h = height_;
  D3DLOCKED_RECT from, to;
  // A page that cannot be locked leaves the target unchanged and still returns true; false means
  // that the sprite or the source was not usable.
  if (source->Lock(sourcePage, &from, 0) != D3D_OK) return true;
  if (bitmap_->Lock(targetPage, &to, 0) == D3D_OK) {
    // Copied row by row because the two pages may have different pitches.
    for (int32_t row = 0; row < h; ++row)
      std::memcpy(static_cast<uint8_t*>(to.pBits) + static_cast<size_t>(row) * to.Pitch,
                  static_cast<const uint8_t*>(from.pBits) + static_cast<size_t>(sy + row) * from.Pitch + sx * 4,
                  static_cast<size_t>(w) * 4);
    bitmap_->Unlock(targetPage);
  }
  source->Unlock(sourcePage);
  return true;
}

bool CDIBSprite::Tint(int32_t red, int32_t green, int32_t blue) {
  if (!IsReady()) return false;
  // Marked before the lock, so even a failed attempt makes the next LoadImage of this name read
  // the file again. Only page 0 is tinted.
  modified_ = 1;
  D3DLOCKED_RECT r;
  if (bitmap_->Lock(0, &r, 0) != D3D_OK) return false;
  for (int32_t row = 0; row < height_; ++row)
    TintPixels(reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.pBits) + static_cast<size_t>(row) * r.Pitch),
               red, green, blue, width_);
  bitmap_->Unlock(0);
  return true;
}

bool CDIBSprite::AdjustHsv(int32_t hue, int32_t saturation, int32_t value) {
  if (!IsReady()) return false;
  modified_ = 1;
  D3DLOCKED_RECT r;
  if (bitmap_->Lock(0, &r, 0) != D3D_OK) return false;
  // The pixels are changed in place, so repeated calls build on each other. Rows are stepped by
  // the pitch, which may be wider than the picture.
  for (int32_t row = 0; row < height_; ++row)
    AdjustHsvPixels(
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.pBits) + static_cast<size_t>(row) * r.Pitch), hue,
        saturation, value, width_);
  bitmap_->Unlock(0);
  return true;
}
