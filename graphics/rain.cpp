#include "graphics/rain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "graphics/device_state.h"
#include "settings/random.h"

int32_t RainCountdown = 0;

namespace {
// One drop: its start, its unclipped end and the slopes that cut it at the
// screen's side edges. Ends and slopes are whole numbers, cut toward zero: many
// slanting drops so fall upright or shrink to a point, and that is the rain's
// look. Only a slope whose divisor is under a pixel is left out: such a drop
// falls straight along its angle.
struct Drop {
  int32_t x, y, ex, ey;
  int32_t p, q;
  bool vertical, horizontal;  // a slope would divide by zero: the drop falls straight
  float dx, dy;               // cos and sin of the angle times the length

  void Aim() {
    ex = vertical ? x : static_cast<int32_t>(static_cast<float>(x) - dx);
    ey = horizontal ? y : static_cast<int32_t>(static_cast<float>(y) + dy);
  }
  void Start(int32_t x0, int32_t y0, float c, float s, int32_t length) {
    x = x0, y = y0;
    dx = c * static_cast<float>(length), dy = s * static_cast<float>(length);
    vertical = std::fabs(dx) < 1.0f;
    horizontal = std::fabs(dy) < 1.0f;
    Aim();
    p = horizontal ? 0 : static_cast<int32_t>(dx / static_cast<float>(ey - y));
    q = vertical ? 0 : static_cast<int32_t>(dy / static_cast<float>(ex - x));
  }
  // The drawn end of this frame's line.
  void End(int32_t* e2, int32_t* f) const {
    int32_t e1 = std::clamp(ex, 0, SCREEN_WIDTH - 1);
    if (vertical) {
      *e2 = x, *f = ey;
    } else if (horizontal) {
      *e2 = e1, *f = y;
    } else {
      *f = y + (e1 - x) * q;
      *e2 = x - (*f - y) * p;
    }
  }
  void Move() {
    x = ex, y = ey;
    if (x < 0) x += SCREEN_WIDTH;
    if (x >= SCREEN_WIDTH) x -= SCREEN_WIDTH;
    if (y >= SCREEN_HEIGHT) y -= SCREEN_HEIGHT;
    Aim();
  }
};
}  // namespace

void BuildRainFrames(tagRAIN_VERTEX* out, int32_t drops, int32_t angle, uint32_t colour, int32_t (*random)()) {
  const float theta = static_cast<float>(angle) * 0.017453292f;
  const float c = std::cos(theta), s = std::sin(theta);
  for (int32_t i = 0; i < drops; ++i) {
    Drop d;
    int32_t x = random() % SCREEN_WIDTH;
    int32_t y = random() % 500;
    int32_t length = (random() % 10) * 2 + 20;
    d.Start(x, y, c, s, length);
    for (int32_t j = 0; j < RAIN_FRAMES; ++j) {
      int32_t e2, f;
      d.End(&e2, &f);
      tagRAIN_VERTEX* v = out + 2 * (static_cast<size_t>(drops) * j + i);
      // The frame is composed at 1024x600 and scaled by the window, so the
      // drops stay in frame pixels.
      v[0] = {static_cast<float>(d.x), static_cast<float>(d.y), 0.0f, 1.0f, colour};
      v[1] = {static_cast<float>(e2), static_cast<float>(f), 0.0f, 1.0f, colour};
      d.Move();
    }
  }
}

bool CDIBSprite::CreateRain(int32_t drops, int32_t angle, int32_t framesPerStep, uint32_t colour) {
  if (Direct3DLost) return false;
  if (!Direct3DMode) return true;
  drops = std::clamp(drops, 1, RAIN_MAX_DROPS);
  if (framesPerStep < 1) framesPerStep = 1;
  if (effect_ == EFFECT_RAIN && rainBuffer_ && drops_ == drops && rainAngle_ == angle &&
      rainFramesPerStep_ == framesPerStep && colour_ == colour)
    return true;
  Release();
  window_ = Display ? Display->Window() : nullptr;
  UseDevice(Display ? Display->Device() : nullptr);
  if (!device_) return true;
  effect_ = EFFECT_RAIN;
  drops_ = drops;
  rainAngle_ = angle;
  rainFramesPerStep_ = framesPerStep;
  colour_ = colour;
  startVertex_ = rainStep_ = 0;
  bool white = GameLink().backgroundOff && GameLink().backgroundOff();
  const size_t count = static_cast<size_t>(drops) * RAIN_FRAMES * 2;
  rainVertices_ = new (std::nothrow) tagRAIN_VERTEX[count];
  if (!rainVertices_) return false;
  BuildRainFrames(rainVertices_, drops, angle, white ? 0xFFFFFFFFu : colour, EngineRandom);
  const uint32_t bytes = static_cast<uint32_t>(count * sizeof(tagRAIN_VERTEX));
  if (device_->CreateVertexBuffer(bytes, &rainBuffer_) != D3D_OK) return false;
  void* p = nullptr;
  if (rainBuffer_->Lock(&p) == D3D_OK) {
    std::memcpy(p, rainVertices_, bytes);
    rainBuffer_->Unlock();
  }
  visible_ = 1;
  return true;
}

bool CDIBSprite::DrawEffect(int32_t, int32_t, bool) { return effect_ == EFFECT_RAIN ? DrawRain() : true; }

bool CDIBSprite::DrawRain() {
  if (!device_ || !rainBuffer_) return true;
  if (device_->DrawLineList(rainBuffer_, static_cast<uint32_t>(startVertex_), static_cast<uint32_t>(drops_)) !=
      D3D_OK)
    return false;
  if (--RainCountdown >= 1) return true;
  RainCountdown = rainFramesPerStep_;
  startVertex_ += 2 * drops_;
  if (++rainStep_ == RAIN_FRAMES) startVertex_ = rainStep_ = 0;
  return true;
}
