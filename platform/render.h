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
// Textures are plain owned pages; the device, sprite drawers, render-to-surface
// objects and vertex buffers are reference counted (Release drops one).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

// Result codes, with the values the engine compares against.
using HRESULT = int32_t;
constexpr HRESULT D3D_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8876017Cu);
constexpr HRESULT D3DERR_DEVICELOST = static_cast<HRESULT>(0x88760868u);
constexpr HRESULT D3DERR_DEVICENOTRESET = static_cast<HRESULT>(0x88760869u);
constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086Au);
constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086Cu);
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = static_cast<HRESULT>(0x88760827u);

// A locked texture level: row pitch in bytes and the first pixel.
struct D3DLOCKED_RECT {
  int32_t Pitch;
  void* pBits;
};

// The largest texture side the device accepts.
constexpr int MAX_TEXTURE_SIDE = 8192;

// A texture of one level: CPU pixels with a row pitch. Render targets live in
// the device's default pool and are not locked; their level-0 surface is the
// texture itself.
struct CTexture {
  std::unique_ptr<uint32_t[]> memory;
  int width = 0;
  int height = 0;
  int pitch = 0;  // bytes
  bool renderTarget = false;
  bool locked = false;
  uint32_t* Bits() const { return memory.get(); }
  uint32_t* Row(int y) const { return memory.get() + static_cast<size_t>(y) * static_cast<size_t>(pitch / 4); }
};
using CSurface = CTexture;

// Makes a texture of w x h (rows aligned as a device's may be); render targets
// start cleared, other textures hold whatever their memory held.
HRESULT CreateRenderTexture(int width, int height, bool renderTarget, std::unique_ptr<CTexture>* out);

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

class CRenderVertexBuffer : public CRenderRefCounted<CRenderVertexBuffer> {
 public:
  uint32_t Size() const { return static_cast<uint32_t>(bytes_.size()); }
  HRESULT Lock(void** out);
  HRESULT Unlock();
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

  HRESULT TestCooperativeLevel();
  // Fails while the device is still lost, or while sprite drawers or
  // render-to-surface objects exist (they must be released first).
  HRESULT Reset();
  bool IsUsable() const { return state_ != State::Gone; }

  HRESULT BeginScene();
  HRESULT EndScene();
  // Fills the whole current target.
  HRESULT Clear(uint32_t argb);
  // The back buffer becomes the presented picture.
  HRESULT Present();
  // The last presented picture: Width() x Height() pixels, pitch Width().
  const uint32_t* Frame() const { return front_.get(); }

  HRESULT CreateVertexBuffer(uint32_t bytes, CRenderVertexBuffer** out);
  void ResourceManagerDiscardBytes(uint32_t) {}
  // null: the back buffer.
  HRESULT SetRenderTarget(CTexture* target);
  CTexture* RenderTarget() const { return target_; }
  HRESULT DrawLineList(const CRenderVertexBuffer* buffer, uint32_t startVertex, uint32_t lines);

  // Tests: after `afterQueries` more successful cooperative-level queries the
  // device is lost for `lostQueries` queries, then needs a reset. ForceGone:
  // the device is unusable for good.
  void ForceLoss(int32_t lostQueries, int32_t afterQueries = 0);
  void ForceGone();
  // Tests: the next draws of sprites fail with this code (D3D_OK: none).
  void SetDrawFault(HRESULT code) { drawFault_ = code; }
  HRESULT DrawFault() const { return drawFault_; }
  bool IsLost() const { return state_ != State::Ok; }

  // The target the next drawing goes to, and its size.
  uint32_t* TargetRow(int32_t y);
  int32_t TargetWidth() const;
  int32_t TargetHeight() const;

 private:
  friend class CRenderSprite;
  friend class CRenderToSurface;
  friend class CRenderRefCounted<CRenderDevice>;
  CRenderDevice(int32_t w, int32_t h);
  ~CRenderDevice();
  enum class State { Ok, Lost, NotReset, Gone };
  int32_t width_, height_;
  // A clear of the back buffer reaches each row only when the row is next used.
  void FinishClear();
  // Zeroed pages straight from the system: a buffer costs nothing until a
  // frame is drawn into it (the front one only at the second present).
  struct FreePixels {
    void operator()(uint32_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint32_t[], FreePixels> back_, front_;
  std::vector<uint8_t> clearPending_;  // per back-buffer row
  int32_t pendingRows_ = 0;
  uint32_t clearColour_ = 0;
  CTexture* target_ = nullptr;
  State state_ = State::Ok;
  int32_t lostQueries_ = 0;
  int32_t lossAfter_ = 0;  // successful queries left before a pending loss
  int32_t resetBlockers_ = 0;  // sprite drawers and render-to-surface objects alive
  HRESULT drawFault_ = D3D_OK;
};

// The sprite drawer of one engine sprite.
class CRenderSprite : public CRenderRefCounted<CRenderSprite> {
 public:
  static HRESULT Create(CRenderDevice* device, CRenderSprite** out);
  HRESULT Begin();
  HRESULT End();
  // q = R(rotation) (scale * p - centre) + centre + translation for a texel
  // point p; null arguments mean scale 1, pivot 0 and no translation.
  HRESULT Draw(const CTexture* texture, const RenderVec2* scale, const RenderVec2* centre,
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
  static HRESULT Create(CRenderDevice* device, int32_t width, int32_t height, CRenderToSurface** out);
  HRESULT BeginScene(CTexture* surface);
  HRESULT EndScene();

 private:
  friend class CRenderRefCounted<CRenderToSurface>;
  CRenderToSurface(CRenderDevice* device, int32_t w, int32_t h);
  ~CRenderToSurface();
  CRenderDevice* device_;
  int32_t width_, height_;
  CTexture* previous_ = nullptr;
  bool inScene_ = false;
};

// Tests: device creation fails while set (the program then draws with GDI).
void SetRenderUnavailable(bool unavailable);

// The vector instructions unscaled sprite draws use; every level gives the same
// pixels. The best the processor has is chosen at start.
enum class RenderSimd { Plain, Sse2, Avx2 };
RenderSimd BestRenderSimd();
// Tests: forces a level (one the processor lacks falls back to the next below)
// and returns the level now in use.
RenderSimd SetRenderSimd(RenderSimd wanted);
