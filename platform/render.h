// The drawing device of the Direct3D path, done in software.
//
// Contract: textures are CPU pages of 32-bit pixels (bytes B, G, R, A; rows
// top-down with a pitch in bytes). A sprite draw maps a whole texture through
// scale, a rotation about a pivot and a translation, samples it bilinearly,
// multiplies it by a modulating colour and blends it into the current target
// with source alpha / inverse source alpha on all four bytes (so the target's
// alpha is blended too). Render-target textures can be drawn into and drawn
// with, but not locked. Line lists draw already transformed vertices. The
// device can be lost and reset as a Direct3D 8 device can; only tests lose it.
// Objects are reference counted; Release() drops one reference.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Result codes, with the values the engine compares against.
using RenderResult = int32_t;
constexpr RenderResult D3D_OK = 0;
constexpr RenderResult E_FAIL = static_cast<int32_t>(0x80004005u);
constexpr RenderResult E_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);
constexpr RenderResult D3DERR_OUTOFVIDEOMEMORY = static_cast<int32_t>(0x8876017Cu);
constexpr RenderResult D3DERR_DEVICELOST = static_cast<int32_t>(0x88760868u);
constexpr RenderResult D3DERR_DEVICENOTRESET = static_cast<int32_t>(0x88760869u);
constexpr RenderResult D3DERR_NOTAVAILABLE = static_cast<int32_t>(0x8876086Au);
constexpr RenderResult D3DERR_INVALIDCALL = static_cast<int32_t>(0x8876086Cu);
constexpr RenderResult D3DERR_DRIVERINTERNALERROR = static_cast<int32_t>(0x88760827u);

constexpr uint32_t D3DFMT_A8R8G8B8 = 21;
constexpr uint32_t D3DUSAGE_RENDERTARGET = 1;
enum D3DPOOL : uint32_t { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1 };

struct D3DLOCKED_RECT {
  int32_t Pitch;
  void* pBits;
};

// One end of a line: screen pixels, z 0, rhw 1, ARGB colour.
struct RenderVertex {
  float x, y, z, rhw;
  uint32_t colour;
};
static_assert(sizeof(RenderVertex) == 20, "vertex layout");

struct RenderVec2 {
  float x, y;
};

struct RenderCaps {
  int32_t maxTextureWidth, maxTextureHeight;
  bool alphaTextures, squareOnly;
};

class CRenderDevice;

template <class T>
class CRenderRefCounted {
 public:
  void AddRef() { ++refs_; }
  void Release() {
    if (--refs_ == 0) delete static_cast<T*>(this);
  }

 protected:
  CRenderRefCounted() = default;
  CRenderRefCounted(const CRenderRefCounted&) = delete;
  CRenderRefCounted& operator=(const CRenderRefCounted&) = delete;

 private:
  int32_t refs_ = 1;
};

// A one-level texture (and, for render targets, its surface: the same object).
class CRenderTexture : public CRenderRefCounted<CRenderTexture> {
 public:
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t Pitch() const { return pitch_; }  // bytes
  uint32_t Format() const { return D3DFMT_A8R8G8B8; }
  bool IsRenderTarget() const { return renderTarget_; }
  // Render targets live in the default pool and cannot be locked.
  RenderResult Lock(D3DLOCKED_RECT* out, uint32_t flags);
  RenderResult Unlock();
  void PreLoad() {}
  // The pixels, for the device's own drawing and for tests.
  uint32_t* Row(int32_t y) { return pixels_.data() + static_cast<size_t>(y) * (pitch_ / 4); }
  const uint32_t* Row(int32_t y) const { return pixels_.data() + static_cast<size_t>(y) * (pitch_ / 4); }

 private:
  friend class CRenderDevice;
  friend class CRenderRefCounted<CRenderTexture>;
  CRenderTexture(CRenderDevice* device, int32_t w, int32_t h, bool renderTarget);
  ~CRenderTexture();
  CRenderDevice* device_;
  int32_t width_, height_, pitch_;
  bool renderTarget_;
  bool locked_ = false;
  std::vector<uint32_t> pixels_;
};

class CRenderVertexBuffer : public CRenderRefCounted<CRenderVertexBuffer> {
 public:
  uint32_t Size() const { return static_cast<uint32_t>(bytes_.size()); }
  RenderResult Lock(void** out);
  RenderResult Unlock();
  const RenderVertex* Vertices() const { return reinterpret_cast<const RenderVertex*>(bytes_.data()); }

 private:
  friend class CRenderDevice;
  friend class CRenderRefCounted<CRenderVertexBuffer>;
  CRenderVertexBuffer(CRenderDevice* device, uint32_t bytes);
  ~CRenderVertexBuffer();
  CRenderDevice* device_;
  std::vector<uint8_t> bytes_;  // whole vertices only are read
};

class CRenderDevice : public CRenderRefCounted<CRenderDevice> {
 public:
  // A device with a back buffer of w x h; null when drawing is unavailable
  // (tests say so with SetRenderUnavailable).
  static CRenderDevice* Create(int32_t width, int32_t height);
  static RenderCaps Caps();

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

  RenderResult TestCooperativeLevel();
  // Fails while the device is still lost, or while render targets or sprite
  // drawers exist (they must be released first, as with Direct3D 8).
  RenderResult Reset();
  bool IsUsable() const { return state_ != State::Gone; }

  RenderResult BeginScene();
  RenderResult EndScene();
  // Fills the whole current target.
  RenderResult Clear(uint32_t argb);
  // The back buffer becomes the presented picture.
  RenderResult Present();
  // The last presented picture: Width() x Height() pixels, pitch Width().
  const uint32_t* Frame() const { return front_.data(); }

  RenderResult CreateTexture(int32_t width, int32_t height, uint32_t usage, D3DPOOL pool, CRenderTexture** out);
  RenderResult CreateVertexBuffer(uint32_t bytes, CRenderVertexBuffer** out);
  void ResourceManagerDiscardBytes(uint32_t) {}
  // null: the back buffer.
  RenderResult SetRenderTarget(CRenderTexture* target);
  CRenderTexture* RenderTarget() const { return target_; }
  RenderResult DrawLineList(const CRenderVertexBuffer* buffer, uint32_t startVertex, uint32_t lines);

  // Tests: the device is lost for the next `lostQueries` cooperative-level
  // queries, then needs a reset. ForceGone: the device is unusable for good.
  void ForceLoss(int32_t lostQueries);
  void ForceGone();
  // Tests: the next draws of sprites fail with this code (D3D_OK: none).
  void SetDrawFault(RenderResult code) { drawFault_ = code; }
  RenderResult DrawFault() const { return drawFault_; }
  bool IsLost() const { return state_ != State::Ok; }

  // The target the next drawing goes to, and its size.
  uint32_t* TargetRow(int32_t y);
  int32_t TargetWidth() const;
  int32_t TargetHeight() const;

 private:
  friend class CRenderTexture;
  friend class CRenderSprite;
  friend class CRenderToSurface;
  friend class CRenderRefCounted<CRenderDevice>;
  CRenderDevice(int32_t w, int32_t h);
  ~CRenderDevice();
  enum class State { Ok, Lost, NotReset, Gone };
  int32_t width_, height_;
  std::vector<uint32_t> back_, front_;
  CRenderTexture* target_ = nullptr;
  State state_ = State::Ok;
  int32_t lostQueries_ = 0;
  int32_t defaultPoolObjects_ = 0;  // render targets and sprite drawers alive
  RenderResult drawFault_ = D3D_OK;
};

// The sprite drawer of one engine sprite.
class CRenderSprite : public CRenderRefCounted<CRenderSprite> {
 public:
  static RenderResult Create(CRenderDevice* device, CRenderSprite** out);
  RenderResult Begin();
  RenderResult End();
  // q = R(rotation) (scale * p - centre) + centre + translation for a texel
  // point p; null arguments mean scale 1, pivot 0 and no translation.
  RenderResult Draw(const CRenderTexture* texture, const RenderVec2* scale, const RenderVec2* centre,
                    float rotation, const RenderVec2* translation, uint32_t colour);

 private:
  friend class CRenderRefCounted<CRenderSprite>;
  explicit CRenderSprite(CRenderDevice* device);
  ~CRenderSprite();
  CRenderDevice* device_;
  bool begun_ = false;
};

// Scenes drawn into a render-target texture.
class CRenderToSurface : public CRenderRefCounted<CRenderToSurface> {
 public:
  static RenderResult Create(CRenderDevice* device, int32_t width, int32_t height, CRenderToSurface** out);
  RenderResult BeginScene(CRenderTexture* surface);
  RenderResult EndScene();

 private:
  friend class CRenderRefCounted<CRenderToSurface>;
  CRenderToSurface(CRenderDevice* device, int32_t w, int32_t h);
  ~CRenderToSurface();
  CRenderDevice* device_;
  int32_t width_, height_;
  CRenderTexture* previous_ = nullptr;
  bool inScene_ = false;
};

// Tests: device creation fails while set (the program then draws with GDI).
void SetRenderUnavailable(bool unavailable);
