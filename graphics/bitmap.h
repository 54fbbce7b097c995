// CDIBitmap: one picture as up to 200 equal-size pages of 32-bit pixels (bytes
// B, G, R, A, rows top-down). GDI mode keeps each page as plain memory of pitch
// width x 4; Direct3D mode keeps each page as a texture of the device, reached
// only between Lock and Unlock, with the pitch the lock reports. The mode is
// that of `Direct3DMode` when the pages are made.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/device_state.h"

// The memory drawing context of a picture: the page selected into it when it was
// made (GDI mode); none in Direct3D mode.
struct CMemoryDC {
  uint32_t* bits = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;  // bytes
  int page = -1;
};

// Pixels (B, G, R, A, rows top-down, `pitch` bytes apart) as a bottom-up 24-bit
// BMP; alpha as grey writes each pixel's alpha in all three colours. False when
// the file cannot be written whole (a partly written file is removed).
bool WriteBmp24(const char* name, const void* pixels, int pitch, int width, int height, bool alphaAsGrey);

// A lock that only reads: the picture's generation stays.
constexpr uint32_t D3DLOCK_READONLY = 0x00000010;

class CDIBitmap {
 public:
  static constexpr int MAX_PAGES = 200;
  // Pages of one picture hold at most this many bytes together: a file whose
  // header asks for more is refused instead of exhausting memory, while 200
  // full-screen pages fit well inside.
  static constexpr uint64_t MAX_BYTES = uint64_t{1} << 30;

  CDIBitmap();
  ~CDIBitmap();
  CDIBitmap(const CDIBitmap&) = delete;
  CDIBitmap& operator=(const CDIBitmap&) = delete;

  void Release();
  bool IsValid() const;
  // Releases, then makes `pages` (1..200) pages of width x height. GDI: opaque
  // pages start opaque black, others cleared. Direct3D: always cleared; a render
  // target page is made in the default pool.
  bool Create(int width, int height, int pages, bool opaque, bool renderTarget);
  // ".bmp" in any case reads a BMP, any other name a PSD.
  bool Load(const char* name, bool background);
  bool LoadBmp(const char* name);
  bool LoadPsd(const char* name, bool background);
  // The BMP loader after the file was read: for callers that hold the file image.
  bool LoadBmpImage(const char* name, const std::vector<uint8_t>& image);
  // argb: A in the top byte, then R, G, B.
  bool Fill(uint32_t argb, int page);

  int Width() const;
  int Height() const;
  int PageCount() const;

  CMemoryDC* GetDC(int page);
  bool ReleaseDC();

  void SetHasAlpha(uint8_t hasAlpha) { hasAlpha_ = hasAlpha, Touch(); }
  uint8_t HasAlpha() const { return hasAlpha_; }

  int BoxX(int page) const { return InRange(page) ? box_[page].x : 0; }
  int BoxY(int page) const { return InRange(page) ? box_[page].y : 0; }
  int BoxWidth(int page) const { return InRange(page) ? box_[page].w : 0; }
  int BoxHeight(int page) const { return InRange(page) ? box_[page].h : 0; }
  void SetBoxX(int value, int page) { if (InRange(page)) box_[page].x = value, Touch(); }
  void SetBoxY(int value, int page) { if (InRange(page)) box_[page].y = value, Touch(); }
  void SetBoxWidth(int value, int page) { if (InRange(page)) box_[page].w = value, Touch(); }
  void SetBoxHeight(int value, int page) { if (InRange(page)) box_[page].h = value, Touch(); }
  // The smallest box around the pixels with alpha other than 0, per page.
  void ComputeOpaqueBoxes();

  // GDI: the page's pixels. Direct3D: the pointer of the page's last lock.
  uint32_t* Bits(int page) const {
    Touch();
    return InRange(page) ? bits_[page] : nullptr;
  }
  // The same pixels, for reading only: the generation stays.
  const uint32_t* PageBits(int page) const { return InRange(page) ? bits_[page] : nullptr; }
  // 1 while the device is lost; E_FAIL without the page. Every lock but a
  // D3DLOCK_READONLY one counts as a change of the pixels.
  HRESULT Lock(int page, D3DLOCKED_RECT* rect, uint32_t flags);
  HRESULT Unlock(int page);
  // The page's texture, for drawing with it; Surface is the way to draw into it.
  CTexture* Texture(int page) const;
  CSurface* Surface(int page) const;

  // Changes with every access that may change the pages, their boxes or alpha
  // flag. Unique over all pictures, so a picture made where a freed one lived
  // never takes over its generation.
  uint64_t Generation() const { return generation_; }

  // The page as a 24-bit bottom-up BMP; alpha as grey writes each pixel's alpha
  // in all three colours. False when the page cannot be locked or the file
  // cannot be written whole.
  bool SaveBmp(const char* name, int page, bool alphaAsGrey);

 private:
  struct Box {
    int x = 0, y = 0, w = 0, h = 0;
  };
  static bool InRange(int page) { return page >= 0 && page < MAX_PAGES; }
  void Touch() const { generation_ = ++generationCounter_; }
  bool CreateGdi(int width, int height, int pages, bool opaque);
  bool CreateTextures(int width, int height, int pages, bool renderTarget);
  bool LoadPsdTextures(const char* name, bool background);

  std::unique_ptr<uint32_t[]> pages_[MAX_PAGES];  // GDI pages
  uint32_t* bits_[MAX_PAGES] = {};
  bool hasHeader_ = false;  // the pages' shared size is known
  int width_ = 0;
  int height_ = 0;
  std::unique_ptr<CMemoryDC> dc_;
  uint8_t hasAlpha_ = 0;
  Box box_[MAX_PAGES];
  int pageCount_ = 0;
  CRenderDevice* device_ = nullptr;
  std::unique_ptr<CTexture> textures_[MAX_PAGES];
  static inline uint64_t generationCounter_ = 0;
  mutable uint64_t generation_ = ++generationCounter_;
};
