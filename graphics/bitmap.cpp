/*
 * Holds a picture as pages of 32-bit pixels, in plain memory or, when Direct3DMode is on, in
 * textures; afterwards device_ tells the two apart. Create drops the old picture and makes every
 * page or none. The loaders check their file first, then call Create and decode into the new
 * pages. Callers reach pixels through Lock and Unlock, GetDC, Texture or Surface. While
 * Direct3DLost is set the picture counts as invalid, and creating, loading and locking fail.
 */
#include "graphics/bitmap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "files/data_file.h"
#include "files/file.h"
#include "files/system_error.h"
#include "graphics/bmp.h"
#include "graphics/dib.h"
#include "graphics/pixels.h"
#include "graphics/psd.h"
#include "platform/boxes.h"
#include "platform/sjis.h"

namespace {

// A BMP whose headers or pixel data contradict the file.
constexpr int BOX_BROKEN_BMP = 590;
// A 14-byte file header and a 40-byte info header; the pixel rows follow directly.
constexpr uint32_t BMP_HEADERS_SIZE = 54;

// Returns either a constant text or `buffer` itself, so the buffer must live as long as the result
// is used.
const char* TextureResultName(HRESULT hr, char* buffer, size_t size) {
  switch (hr) {
    case E_OUTOFMEMORY: return "E_OUTOFMEMORY";
    case D3DERR_OUTOFVIDEOMEMORY: return "D3DERR_OUTOFVIDEOMEMORY";
    case D3DERR_NOTAVAILABLE: return "D3DERR_NOTAVAILABLE";
    case D3DERR_INVALIDCALL: return "D3DERR_INVALIDCALL";
  }
  std::snprintf(buffer, size, "%s0x%08X", SJ("不明 : "), static_cast<unsigned>(hr));
  return buffer;
}

void ShowTextureError(HRESULT hr) {
  char unknown[64];
  std::string text = SJ("テクスチャ作成失敗\n");
  text += TextureResultName(hr, unknown, sizeof unknown);
  ShowMessageBox(BoxOwner::None, text.c_str(), SJ("エラー"), MB_OK | MB_ICONERROR);
}

bool EndsWithBmp(const char* name) {
  size_t n = std::strlen(name);
  if (n < 4) return false;
  const char* tail = name + n - 4;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  return tail[0] == '.' && lower(tail[1]) == 'b' && lower(tail[2]) == 'm' && lower(tail[3]) == 'p';
}

void PutLe16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
// Low byte first: 0x12345678 is stored as 78 56 34 12. PutLe16 ignores the upper half, so v can be
// passed whole.
void PutLe32(uint8_t* p, uint32_t v) {
  PutLe16(p, v);
  PutLe16(p + 2, v >> 16);
}

}  // namespace

CDIBitmap::CDIBitmap() = default;
CDIBitmap::~CDIBitmap() { Release(); }

void CDIBitmap::Release() {
  Touch();
  // The dc holds a bare pointer into a page's pixels, so it goes before the pages do.
  dc_.reset();
  // Runs over all MAX_PAGES slots, not pageCount_, because a creation that fails midway has pages
  // but no count yet.
  for (int i = 0; i < MAX_PAGES; ++i) {
    pages_[i].reset();
    textures_[i].reset();
    bits_[i] = nullptr;
  }
  hasHeader_ = false;
  width_ = height_ = 0;
  hasAlpha_ = 0;
  pageCount_ = 0;
  device_ = nullptr;
}

bool CDIBitmap::IsValid() const {
  if (Direct3DLost) return false;
  // One page is enough to test, since creation leaves all pages or none.
  if (device_) return hasHeader_ && textures_[0];
  return pages_[0] && bits_[0];
}

bool CDIBitmap::Create(int width, int height, int pages, bool opaque, bool renderTarget) {
  // Comes before the checks, so even a refused Create leaves the bitmap empty.
  Release();
  if (Direct3DLost || pages < 1 || pages > MAX_PAGES) return false;
  const bool made =
      Direct3DMode ? CreateTextures(width, height, pages, renderTarget) : CreateGdi(width, height, pages, opaque);
  Touch();
  return made;
}

bool CDIBitmap::CreateGdi(int width, int height, int pages, bool opaque) {
  hasHeader_ = true;
  width_ = width;
  height_ = height;
  // The sizes are tested for sign before they are cast, and multiplied in 64 bits: 40000 x 40000 x
  // 4 is 6.4 billion bytes, too much for 32.
  const bool fits = width > 0 && height > 0 && uint64_t(width) * uint64_t(height) * 4 * pages <= MAX_BYTES;
  for (int i = 0; i < pages; ++i) {
    box_[i] = {0, 0, width, height};
    if (fits) pages_[i].reset(new (std::nothrow) uint32_t[size_t(width) * size_t(height)]);
    // Also reached when the size was refused, since the page then stays null.
    if (!pages_[i]) {
      ShowSystemError("SCRIPT", 203, SJ("ビットマップが作成できません"), "");
      Release();
      return false;
    }
    bits_[i] = pages_[i].get();
    if (opaque) {
      // Opaque pages start black with alpha 255; the others start fully transparent.
      FillPixels(bits_[i], 0, 0, 0, 255, width, height, width * 4);
      hasAlpha_ = 1;
    } else {
      std::memset(bits_[i], 0, size_t(width) * size_t(height) * 4);
    }
  }
  pageCount_ = pages;
  return true;
}

bool CDIBitmap::CreateTextures(int width, int height, int pages, bool renderTarget) {
  device_ = DisplayDevice();
  if (!device_) return false;
  hasHeader_ = true;
  width_ = width;
  height_ = height;
  uint64_t total = 0;
  for (int i = 0; i < pages; ++i) {
    box_[i] = {0, 0, width, height};
    HRESULT hr = CreateRenderTexture(width, height, renderTarget, &textures_[i]);
    if (hr == D3D_OK) {
      // Counts the real pitch, which may be wider than width * 4. A page that takes the total over
      // the limit is treated like a failed creation, so Release frees it with the rest.
      total += uint64_t(textures_[i]->pitch) * uint64_t(height);
      if (total > MAX_BYTES) hr = E_OUTOFMEMORY;
    }
    if (hr != D3D_OK) {
      // Every page or none: a picture with missing pages is refused.
      ShowTextureError(hr);
      Release();
      return false;
    }
    // Render targets are left out because Lock refuses them; their first contents are not set
    // here.
    if (!renderTarget) {
      D3DLOCKED_RECT r;
      if (Lock(i, &r, 0) == D3D_OK) {
        std::memset(r.pBits, 0, size_t(r.Pitch) * size_t(height));
        Unlock(i);
      }
    }
  }
  pageCount_ = pages;
  return true;
}

bool CDIBitmap::Load(const char* name, bool background) {
  if (!name) return false;
  // Any name without a .bmp ending is read as a PSD.
  return EndsWithBmp(name) ? LoadBmp(name) : LoadPsd(name, background);
}

bool CDIBitmap::LoadBmp(const char* name) {
  if (Direct3DLost) return false;
  // Loose file first, else the picture archive; unpacked when packed.
  std::vector<uint8_t> image;
  switch (ReadDataFile(name, DataFileKind::Bmp, image)) {
    case DataFileError::None:
    case DataFileError::Empty:  // refused by the header check
      break;
    case DataFileError::BadPacked:
      ShowSystemError("SCRIPT", BOX_BROKEN_BMP, SJ("ビットマップのデータが不正"), name);
      return false;
    // Covers a missing file, lack of memory, a short read and a file that is too large.
    default:
      ShowSystemError("SCRIPT", 568, SJ("メモリが足りない、またはファイルが開けない"), name);
      return false;
  }
  return LoadBmpImage(name, image);
}

bool CDIBitmap::LoadBmpImage(const char* name, const std::vector<uint8_t>& image) {
  if (Direct3DLost) return false;
  BmpFormat f;
  BmpCheck check = ReadBmpFormat(image.data(), image.size(), &f);
  // Memory pages accept fewer BMP formats than textures do.
  if (check == BmpCheck::Ok && !Direct3DMode && !IsGdiBmpFormat(f)) check = BmpCheck::Unsupported;
  // Compressed data is walked once before the old pages go.
  if (check == BmpCheck::Ok && !DecodeBmpPixels(image.data(), f, nullptr, 0)) check = BmpCheck::Broken;
  if (check == BmpCheck::Unsupported) {
    ShowSystemError("SCRIPT", 623, SJ("サポートされない色数"), name);
    return false;
  }
  if (check == BmpCheck::Broken) {
    ShowSystemError("SCRIPT", BOX_BROKEN_BMP, SJ("ビットマップのデータが不正"), name);
    return false;
  }
  // From here on the old picture is gone, even if creation fails.
  if (!Create(f.width, f.height, 1, !Direct3DMode, false)) return false;
  D3DLOCKED_RECT r;
  if (Lock(0, &r, 0) != D3D_OK) {
    Release();
    return false;
  }
  DecodeBmpPixels(image.data(), f, static_cast<uint32_t*>(r.pBits), r.Pitch);
  Unlock(0);
  pageCount_ = 1;
  hasAlpha_ = 1;
  Touch();
  return true;
}

bool CDIBitmap::LoadPsd(const char* name, bool background) {
  if (Direct3DLost) return false;
  if (Direct3DMode) return LoadPsdTextures(name, background);
  CPSD psd;
  // Loaded before Create, so an unreadable file leaves the present picture in place.
  if (!psd.Load(name)) return false;
  if (!Create(psd.Width(), psd.Height(), static_cast<int>(psd.PageCount()), false, false)) return false;
  for (int i = 0; i < pageCount_; ++i) psd.GetPage(bits_[i], i, width_ * 4);
  hasAlpha_ = 1;
  // Needs the pixels in pages_, so only memory pictures get trimmed boxes; textures keep the
  // full-page boxes set at creation.
  ComputeOpaqueBoxes();
  Touch();
  return true;
}

bool CDIBitmap::LoadPsdTextures(const char* name, bool background) {
  CPSD psd;
  if (!psd.Load(name)) return false;
  if (!Create(psd.Width(), psd.Height(), static_cast<int>(psd.PageCount()), false, false)) return false;
  for (int i = 0; i < pageCount_; ++i) {
    // Runs between pages, when no page of this picture is locked by the loop.
    if (background) RunLoadingFrame();
    // Lock returns without touching the rectangle when the device is lost, and r.Pitch is passed
    // on below either way.
    D3DLOCKED_RECT r{0, nullptr};
    bool locked = Lock(i, &r, 0) == D3D_OK;
    // A page that cannot be locked is reported by the decoder as a bad target.
    psd.GetPage(locked ? static_cast<uint32_t*>(r.pBits) : nullptr, i, r.Pitch);
    if (locked) Unlock(i);
  }
  hasAlpha_ = 1;
  Touch();
  return true;
}

bool CDIBitmap::Fill(uint32_t argb, int page) {
  if (!IsValid()) return false;
  D3DLOCKED_RECT r;
  if (Lock(page, &r, 0) != D3D_OK) return false;
  // Splits the colour: 0x80FF0000 is red 255, green 0, blue 0, alpha 128.
  FillPixels(static_cast<uint32_t*>(r.pBits), uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb),
             uint8_t(argb >> 24), width_, height_, r.Pitch);
  Unlock(page);
  return true;
}

// The sizes read as 0 while the device is lost, though the fields keep their values.
int CDIBitmap::Width() const { return IsValid() ? width_ : 0; }
int CDIBitmap::Height() const { return IsValid() ? height_ : 0; }
int CDIBitmap::PageCount() const { return IsValid() ? pageCount_ : 0; }

CMemoryDC* CDIBitmap::GetDC(int page) {
  if (!IsValid()) return nullptr;
  Touch();
  // The page matters only when the dc is made; until ReleaseDC, later calls get the same dc
  // whatever page they name.
  if (!dc_) {
    dc_ = std::make_unique<CMemoryDC>();
    // With textures or a page out of range the dc is still returned, but without pixels.
    if (!device_ && InRange(page) && bits_[page]) {
      dc_->bits = bits_[page];
      dc_->width = width_;
      dc_->height = height_;
      dc_->pitch = width_ * 4;
      dc_->page = page;
    }
  }
  return dc_.get();
}

bool CDIBitmap::ReleaseDC() {
  if (Direct3DLost) return true;
  dc_.reset();
  return true;
}

void CDIBitmap::ComputeOpaqueBoxes() {
  Touch();
  for (int i = 0; i < pageCount_ && i < MAX_PAGES; ++i) {
    const uint32_t* p = pages_[i].get();
    if (!p) continue;
    // Starts inside out so that the first visible pixel sets all four edges. Pixels at (3,2) and
    // (7,5) give the box 3, 2, 5, 4.
    int left = width_, top = height_, right = -1, bottom = -1;
    for (int y = 0; y < height_; ++y, p += width_) {
      for (int x = 0; x < width_; ++x) {
        if ((p[x] >> 24) == 0) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        // Rows are walked downwards, so the latest hit is the lowest.
        bottom = y;
      }
    }
    // A fully transparent page has no edges and gets the whole page instead of an empty box.
    box_[i] = right < 0 ? Box{0, 0, width_, height_} : Box{left, top, right - left + 1, bottom - top + 1};
  }
}

HRESULT CDIBitmap::Lock(int page, D3DLOCKED_RECT* rect, uint32_t flags) {
  // 1 is not negative, so a test for failing HRESULTs would miss it; compare with D3D_OK.
  if (Direct3DLost) return 1;
  // Locking for reading only, as SaveBmp does, does not count as a change.
  if (!(flags & D3DLOCK_READONLY)) Touch();
  if (!rect || !InRange(page)) return E_FAIL;
  rect->Pitch = 0;
  rect->pBits = nullptr;
  // Memory pages keep no lock state, and Unlock has nothing to do for them.
  if (!device_) {
    if (!pages_[page]) return E_FAIL;
    rect->Pitch = width_ * 4;
    rect->pBits = pages_[page].get();
    return D3D_OK;
  }
  CTexture* t = textures_[page].get();
  if (!t) return E_FAIL;
  // The default pool cannot be locked, nor can a level locked already.
  if (t->renderTarget || t->locked) {
    bits_[page] = nullptr;
    return D3DERR_INVALIDCALL;
  }
  // Stays set until Unlock, so each successful lock of a texture needs one before the next can
  // succeed.
  t->locked = true;
  rect->Pitch = t->pitch;
  rect->pBits = bits_[page] = t->Bits();
  return D3D_OK;
}

HRESULT CDIBitmap::Unlock(int page) {
  if (!device_) return D3D_OK;
  CTexture* t = Texture(page);
  if (!t) return E_FAIL;
  if (!t->locked) return D3DERR_INVALIDCALL;
  t->locked = false;
  return D3D_OK;
}

CTexture* CDIBitmap::Texture(int page) const {
  if (!device_ || !InRange(page)) return nullptr;
  return textures_[page].get();
}

CSurface* CDIBitmap::Surface(int page) const {
  Touch();
  return Texture(page);
}

bool WriteBmp24(const char* name, const void* pixels, int pitch, int width, int height, bool alphaAsGrey) {
  const uint32_t w = uint32_t(width), h = uint32_t(height);
  // Rows are padded to a multiple of 4 bytes: width 5 gives 15 bytes, rounded up to 16.
  const uint32_t stride = (w * 3 + 3) & ~3u;
  const uint32_t size = BMP_HEADERS_SIZE + h * stride;
  // Zeroed on allocation, which supplies the row padding and the header fields not set below.
  std::unique_ptr<uint8_t[]> file(new (std::nothrow) uint8_t[size]());
  if (!file) return false;
  uint8_t* p = file.get();
  p[0] = 'B';
  p[1] = 'M';
  PutLe32(p + 2, size);
  PutLe32(p + 10, BMP_HEADERS_SIZE);
  PutLe32(p + 14, 40);
  PutLe32(p + 18, w);
  // A positive height tells readers that the rows run from bottom to top.
  PutLe32(p + 22, h);
  PutLe16(p + 26, 1);
  PutLe16(p + 28, 24);
  PutLe32(p + 34, h * stride);
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* src = static_cast<const uint8_t*>(pixels) + size_t(y) * size_t(pitch);
    uint8_t* dst = p + BMP_HEADERS_SIZE + size_t(h - 1 - y) * stride;  // bottom row first
    for (uint32_t x = 0; x < w; ++x, src += 4, dst += 3) {
      // Pixels lie in memory as blue, green, red, alpha, the order a 24-bit BMP uses for its first
      // three. With alphaAsGrey the alpha fills all three.
      dst[0] = alphaAsGrey ? src[3] : src[0];
      dst[1] = alphaAsGrey ? src[3] : src[1];
      dst[2] = alphaAsGrey ? src[3] : src[2];
    }
  }
  CFile out;
  bool opened = out.Open(name, GENERIC_WRITE);
  bool ok = opened && out.Write(file.get(), size) == size;
  // Close comes first in the expression so that it runs even after a short write; an error it
  // reports also fails the save.
  ok = out.Close() == 1 && ok;
  // Only after a successful open: a refused one has not touched the file already there.
  if (opened && !ok) CFile::Delete(name);  // no half picture is left behind
  return ok;
}

bool CDIBitmap::SaveBmp(const char* name, int page, bool alphaAsGrey) {
  D3DLOCKED_RECT r;
  if (Lock(page, &r, D3DLOCK_READONLY) != D3D_OK) return false;
  bool ok = WriteBmp24(name, r.pBits, r.Pitch, width_, height_, alphaAsGrey);
  // The page is unlocked whether or not the file was written.
  Unlock(page);
  return ok;
}
