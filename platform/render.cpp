#include "platform/render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace {
bool g_unavailable = false;

// Rows start on 64-byte boundaries, so callers must honour the pitch.
int32_t PitchFor(int32_t w) { return ((w * 4 + 63) / 64) * 64; }

// Each 16-bit lane of x (at most 65025) divided by 255, rounded to nearest.
inline uint32_t Div255Lanes(uint32_t x) {
  x += 0x00800080u;
  return ((x + ((x >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

// Source alpha / inverse source alpha, on all four bytes.
inline uint32_t BlendOver(uint32_t s, uint32_t d) {
  uint32_t a = s >> 24;
  if (a == 0) return d;
  if (a == 255) return s;
  uint32_t ia = 255 - a;
  uint32_t rb = (s & 0x00FF00FFu) * a + (d & 0x00FF00FFu) * ia;
  uint32_t ag = ((s >> 8) & 0x00FF00FFu) * a + ((d >> 8) & 0x00FF00FFu) * ia;
  return Div255Lanes(rb) | (Div255Lanes(ag) << 8);
}

// a + (b - a) * f / 256 on each byte, f in 0..255.
inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t f) {
  uint32_t g = 256 - f;
  uint32_t rb = (((a & 0x00FF00FFu) * g + (b & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
  uint32_t ag = (((a >> 8) & 0x00FF00FFu) * g + ((b >> 8) & 0x00FF00FFu) * f) & 0xFF00FF00u;
  return rb | ag;
}

// The modulating colour as four byte tables; none when it is opaque white.
struct Modulation {
  bool active = false;
  uint8_t b[256], g[256], r[256], a[256];
  explicit Modulation(uint32_t colour) {
    if (colour == 0xFFFFFFFFu) return;
    active = true;
    uint32_t m[4] = {colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, colour >> 24};
    uint8_t* t[4] = {b, g, r, a};
    for (int c = 0; c < 4; ++c)
      for (uint32_t v = 0; v < 256; ++v) t[c][v] = static_cast<uint8_t>(Div255Lanes(v * m[c]));
  }
  uint32_t Apply(uint32_t s) const {
    return b[s & 0xFF] | (g[(s >> 8) & 0xFF] << 8) | (r[(s >> 16) & 0xFF] << 16) |
           (static_cast<uint32_t>(a[s >> 24]) << 24);
  }
};

struct Target {
  CRenderDevice* device;
  int32_t w, h;
};

// Scale 1, no rotation, whole-pixel translation: every texel lands on one
// pixel, so no filtering takes place.
void DrawExact(const Target& t, const CTexture* tex, int32_t ox, int32_t oy, const Modulation& mod) {
  int32_t x0 = std::max(ox, 0), x1 = std::min(ox + tex->width, t.w);
  int32_t y0 = std::max(oy, 0), y1 = std::min(oy + tex->height, t.h);
  for (int32_t y = y0; y < y1; ++y) {
    const uint32_t* src = tex->Row(y - oy) + (x0 - ox);
    uint32_t* dst = t.device->TargetRow(y) + x0;
    int32_t n = x1 - x0;
    if (mod.active) {
      for (int32_t i = 0; i < n; ++i) dst[i] = BlendOver(mod.Apply(src[i]), dst[i]);
      continue;
    }
    for (int32_t i = 0; i < n; ++i) {
      uint32_t s = src[i];
      uint32_t a = s >> 24;
      if (a == 255)
        dst[i] = s;
      else if (a != 0)
        dst[i] = BlendOver(s, dst[i]);
    }
  }
}

// Any affine mapping: each covered pixel centre maps back into the texture and
// is sampled bilinearly (texel centres at half texels, edges clamped).
void DrawMapped(const Target& t, const CTexture* tex, double sx, double sy, double cx, double cy,
                double rot, double tx, double ty, const Modulation& mod) {
  const int32_t w = tex->width, h = tex->height;
  const double c = std::cos(rot), s = std::sin(rot);
  // Forward mapping of the corners gives the pixels to visit.
  double minX = 1e30, minY = 1e30, maxX = -1e30, maxY = -1e30;
  for (int k = 0; k < 4; ++k) {
    double px = (k & 1) ? w * sx : 0.0, py = (k & 2) ? h * sy : 0.0;
    double dx = px - cx, dy = py - cy;
    double qx = dx * c - dy * s + cx + tx, qy = dx * s + dy * c + cy + ty;
    minX = std::min(minX, qx), maxX = std::max(maxX, qx);
    minY = std::min(minY, qy), maxY = std::max(maxY, qy);
  }
  auto clampTo = [](double v, int32_t hi) { return static_cast<int32_t>(std::clamp(v, 0.0, double(hi))); };
  int32_t X0 = clampTo(std::ceil(minX - 0.5), t.w), X1 = clampTo(std::ceil(maxX - 0.5), t.w);
  int32_t Y0 = clampTo(std::ceil(minY - 0.5), t.h), Y1 = clampTo(std::ceil(maxY - 0.5), t.h);
  if (X0 >= X1 || Y0 >= Y1) return;
  // Inverse: p = S^-1 (R^-1 (q - centre - translation) + centre).
  const double ax = c / sx, ay = -s / sy;  // texel steps per pixel to the right
  const double ex = cx + tx, ey = cy + ty;
  const int64_t limU = static_cast<int64_t>(w) << 16, limV = static_cast<int64_t>(h) << 16;
  const int64_t du = std::llround(ax * 65536.0), dv = std::llround(ay * 65536.0);
  for (int32_t Y = Y0; Y < Y1; ++Y) {
    double qx = X0 + 0.5 - ex, qy = Y + 0.5 - ey;
    double pu = (qx * c + qy * s + cx) / sx, pv = (-qx * s + qy * c + cy) / sy;
    int64_t U = std::llround(pu * 65536.0), V = std::llround(pv * 65536.0);
    uint32_t* dst = t.device->TargetRow(Y);
    for (int32_t X = X0; X < X1; ++X, U += du, V += dv) {
      if (U < 0 || V < 0 || U >= limU || V >= limV) continue;
      int64_t u = U - 32768, v = V - 32768;
      int32_t xa = static_cast<int32_t>(u >> 16), ya = static_cast<int32_t>(v >> 16);
      uint32_t fx = static_cast<uint32_t>(u >> 8) & 255, fy = static_cast<uint32_t>(v >> 8) & 255;
      int32_t xb = std::min(xa + 1, w - 1), yb = std::min(ya + 1, h - 1);
      xa = std::max(xa, 0), ya = std::max(ya, 0);
      const uint32_t* r0 = tex->Row(ya);
      const uint32_t* r1 = tex->Row(yb);
      uint32_t p = Lerp(Lerp(r0[xa], r0[xb], fx), Lerp(r1[xa], r1[xb], fx), fy);
      if (mod.active) p = mod.Apply(p);
      dst[X] = BlendOver(p, dst[X]);
    }
  }
}

uint32_t LerpColour(uint32_t a, uint32_t b, double f) {
  if (a == b) return a;
  return Lerp(a, b, static_cast<uint32_t>(std::clamp(f, 0.0, 1.0) * 255.0));
}

// A line from pixel centres along its major axis; the last pixel is left out.
void DrawLine(const Target& t, const RenderVertex& a, const RenderVertex& b) {
  double dx = b.x - a.x, dy = b.y - a.y;
  bool xMajor = std::fabs(dx) >= std::fabs(dy);
  double a0 = xMajor ? a.x : a.y, a1 = xMajor ? b.x : b.y;
  double m0 = xMajor ? a.y : a.x;
  double slope = xMajor ? (dx != 0 ? dy / dx : 0) : (dy != 0 ? dx / dy : 0);
  int32_t i0 = static_cast<int32_t>(std::ceil(a0 - 0.5)), i1 = static_cast<int32_t>(std::ceil(a1 - 0.5));
  if (i0 == i1) return;
  int32_t step = i1 > i0 ? 1 : -1;
  double len = a1 - a0;
  for (int32_t i = i0; i != i1; i += step) {
    double along = i + 0.5 - a0;
    int32_t m = static_cast<int32_t>(std::floor(m0 + along * slope));
    int32_t x = xMajor ? i : m, y = xMajor ? m : i;
    if (x < 0 || y < 0 || x >= t.w || y >= t.h) continue;
    uint32_t colour = LerpColour(a.colour, b.colour, along / len);
    uint32_t* px = t.device->TargetRow(y) + x;
    *px = BlendOver(colour, *px);
  }
}
}  // namespace

void SetRenderUnavailable(bool unavailable) { g_unavailable = unavailable; }

// ---------------------------------------------------------------- textures

HRESULT CreateRenderTexture(int width, int height, bool renderTarget, std::unique_ptr<CTexture>* out) {
  if (!out) return D3DERR_INVALIDCALL;
  out->reset();
  if (width < 1 || height < 1 || width > MAX_TEXTURE_SIDE || height > MAX_TEXTURE_SIDE) return D3DERR_INVALIDCALL;
  auto t = std::make_unique<CTexture>();
  t->width = width;
  t->height = height;
  t->pitch = PitchFor(width);
  t->renderTarget = renderTarget;
  size_t words = static_cast<size_t>(t->pitch / 4) * static_cast<size_t>(height);
  t->memory.reset(new (std::nothrow) uint32_t[words]);
  if (!t->memory) return E_OUTOFMEMORY;
  if (renderTarget) std::memset(t->memory.get(), 0, words * 4);  // a fresh target shows nothing
  *out = std::move(t);
  return D3D_OK;
}

CRenderVertexBuffer::CRenderVertexBuffer(CRenderDevice* device, uint32_t bytes) : device_(device) {
  bytes_.assign(bytes, 0);
  device_->AddRef();
}

CRenderVertexBuffer::~CRenderVertexBuffer() { device_->Release(); }

HRESULT CRenderVertexBuffer::Lock(void** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = bytes_.data();
  return D3D_OK;
}

HRESULT CRenderVertexBuffer::Unlock() { return D3D_OK; }

// ---------------------------------------------------------------- device

CRenderDevice* CRenderDevice::Create(int32_t width, int32_t height) {
  if (g_unavailable || width <= 0 || height <= 0) return nullptr;
  return new CRenderDevice(width, height);
}

RenderCaps CRenderDevice::Caps() { return RenderCaps{MAX_TEXTURE_SIDE, MAX_TEXTURE_SIDE, true, false}; }

CRenderDevice::CRenderDevice(int32_t w, int32_t h) : width_(w), height_(h) {
  back_.assign(static_cast<size_t>(w) * h, 0u);
  front_.assign(static_cast<size_t>(w) * h, 0u);
}

CRenderDevice::~CRenderDevice() = default;

HRESULT CRenderDevice::TestCooperativeLevel() {
  switch (state_) {
    case State::Ok:
      if (lossAfter_ > 0 && --lossAfter_ == 0) state_ = State::Lost;
      return D3D_OK;
    case State::Gone: return D3DERR_DRIVERINTERNALERROR;
    case State::NotReset: return D3DERR_DEVICENOTRESET;
    case State::Lost:
      if (lostQueries_ > 0) {
        --lostQueries_;
        return D3DERR_DEVICELOST;
      }
      state_ = State::NotReset;
      return D3DERR_DEVICENOTRESET;
  }
  return E_FAIL;
}

HRESULT CRenderDevice::Reset() {
  if (state_ == State::Gone) return D3DERR_DRIVERINTERNALERROR;
  if (state_ == State::Lost) return D3DERR_DEVICELOST;
  if (resetBlockers_ > 0) return D3DERR_INVALIDCALL;
  target_ = nullptr;
  state_ = State::Ok;
  return D3D_OK;
}

void CRenderDevice::ForceLoss(int32_t lostQueries, int32_t afterQueries) {
  if (state_ == State::Gone) return;
  lostQueries_ = std::max(lostQueries, 0);
  lossAfter_ = std::max(afterQueries, 0);
  if (lossAfter_ == 0) state_ = State::Lost;
}

void CRenderDevice::ForceGone() { state_ = State::Gone; }

HRESULT CRenderDevice::BeginScene() { return state_ == State::Gone ? D3DERR_DRIVERINTERNALERROR : D3D_OK; }
HRESULT CRenderDevice::EndScene() { return state_ == State::Gone ? D3DERR_DRIVERINTERNALERROR : D3D_OK; }

uint32_t* CRenderDevice::TargetRow(int32_t y) {
  return target_ ? target_->Row(y) : back_.data() + static_cast<size_t>(y) * width_;
}
int32_t CRenderDevice::TargetWidth() const { return target_ ? target_->width : width_; }
int32_t CRenderDevice::TargetHeight() const { return target_ ? target_->height : height_; }

HRESULT CRenderDevice::Clear(uint32_t argb) {
  if (state_ == State::Gone) return D3DERR_DRIVERINTERNALERROR;
  if (state_ != State::Ok) return D3D_OK;
  int32_t w = TargetWidth(), h = TargetHeight();
  for (int32_t y = 0; y < h; ++y) std::fill_n(TargetRow(y), w, argb);
  return D3D_OK;
}

HRESULT CRenderDevice::Present() {
  if (state_ == State::Gone) return D3DERR_DRIVERINTERNALERROR;
  if (state_ != State::Ok) return D3DERR_DEVICELOST;
  // Every frame clears the back buffer first, so handing the buffers over is enough.
  std::swap(back_, front_);
  return D3D_OK;
}

HRESULT CRenderDevice::CreateVertexBuffer(uint32_t bytes, CRenderVertexBuffer** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (state_ == State::Gone) return D3DERR_DRIVERINTERNALERROR;
  if (bytes == 0) return D3DERR_INVALIDCALL;
  *out = new CRenderVertexBuffer(this, bytes);
  return D3D_OK;
}

HRESULT CRenderDevice::SetRenderTarget(CTexture* target) {
  if (target && !target->renderTarget) return D3DERR_INVALIDCALL;
  target_ = target;
  return D3D_OK;
}

HRESULT CRenderDevice::DrawLineList(const CRenderVertexBuffer* buffer, uint32_t startVertex, uint32_t lines) {
  if (!buffer) return D3DERR_INVALIDCALL;
  if (state_ == State::Gone) return D3DERR_DRIVERINTERNALERROR;
  uint64_t end = static_cast<uint64_t>(startVertex) + 2ull * lines;
  if (end * sizeof(RenderVertex) > buffer->Size()) return D3DERR_INVALIDCALL;
  if (state_ != State::Ok) return D3D_OK;
  Target t{this, TargetWidth(), TargetHeight()};
  const RenderVertex* v = buffer->Vertices() + startVertex;
  for (uint32_t i = 0; i < lines; ++i) DrawLine(t, v[2 * i], v[2 * i + 1]);
  return D3D_OK;
}

// ---------------------------------------------------------------- sprites

HRESULT CRenderSprite::Create(CRenderDevice* device, CRenderSprite** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (!device) return D3DERR_INVALIDCALL;
  if (!device->IsUsable()) return D3DERR_DRIVERINTERNALERROR;
  *out = new CRenderSprite(device);
  return D3D_OK;
}

CRenderSprite::CRenderSprite(CRenderDevice* device) : device_(device) {
  device_->AddRef();
  ++device_->resetBlockers_;
}

CRenderSprite::~CRenderSprite() {
  --device_->resetBlockers_;
  device_->Release();
}

HRESULT CRenderSprite::Begin() {
  if (begun_) return D3DERR_INVALIDCALL;
  begun_ = true;
  return D3D_OK;
}

HRESULT CRenderSprite::End() {
  if (!begun_) return D3DERR_INVALIDCALL;
  begun_ = false;
  return D3D_OK;
}

HRESULT CRenderSprite::Draw(const CTexture* texture, const RenderVec2* scale, const RenderVec2* centre,
                                 float rotation, const RenderVec2* translation, uint32_t colour) {
  if (!begun_ || !texture) return D3DERR_INVALIDCALL;
  if (device_->drawFault_ != D3D_OK) return device_->drawFault_;
  if (!device_->IsUsable()) return D3DERR_DRIVERINTERNALERROR;
  if (device_->IsLost()) return D3D_OK;
  if (texture == device_->target_) return D3DERR_INVALIDCALL;
  float sx = scale ? scale->x : 1.0f, sy = scale ? scale->y : 1.0f;
  float cx = centre ? centre->x : 0.0f, cy = centre ? centre->y : 0.0f;
  float tx = translation ? translation->x : 0.0f, ty = translation ? translation->y : 0.0f;
  if (sx == 0.0f || sy == 0.0f || !std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(tx) ||
      !std::isfinite(ty) || !std::isfinite(rotation) || !std::isfinite(cx) || !std::isfinite(cy))
    return D3D_OK;
  Target t{device_, device_->TargetWidth(), device_->TargetHeight()};
  Modulation mod(colour);
  if (rotation == 0.0f && sx == 1.0f && sy == 1.0f && tx == std::floor(tx) && ty == std::floor(ty) &&
      std::fabs(tx) < 1e9f && std::fabs(ty) < 1e9f) {
    DrawExact(t, texture, static_cast<int32_t>(tx), static_cast<int32_t>(ty), mod);
    return D3D_OK;
  }
  DrawMapped(t, texture, sx, sy, cx, cy, rotation, tx, ty, mod);
  return D3D_OK;
}

// ---------------------------------------------------------------- render to surface

HRESULT CRenderToSurface::Create(CRenderDevice* device, int32_t width, int32_t height,
                                      CRenderToSurface** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (!device || width <= 0 || height <= 0) return D3DERR_INVALIDCALL;
  if (!device->IsUsable()) return D3DERR_DRIVERINTERNALERROR;
  *out = new CRenderToSurface(device, width, height);
  return D3D_OK;
}

CRenderToSurface::CRenderToSurface(CRenderDevice* device, int32_t w, int32_t h)
    : device_(device), width_(w), height_(h) {
  device_->AddRef();
  ++device_->resetBlockers_;
}

CRenderToSurface::~CRenderToSurface() {
  if (inScene_) EndScene();
  --device_->resetBlockers_;
  device_->Release();
}

HRESULT CRenderToSurface::BeginScene(CTexture* surface) {
  if (inScene_ || !surface || !surface->renderTarget || surface->width != width_ || surface->height != height_)
    return D3DERR_INVALIDCALL;
  previous_ = device_->RenderTarget();
  HRESULT r = device_->SetRenderTarget(surface);
  if (r != D3D_OK) return r;
  inScene_ = true;
  return device_->BeginScene();
}

HRESULT CRenderToSurface::EndScene() {
  if (!inScene_) return D3DERR_INVALIDCALL;
  inScene_ = false;
  device_->SetRenderTarget(previous_);
  previous_ = nullptr;
  return device_->EndScene();
}
