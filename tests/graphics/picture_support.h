// Shared pieces of the picture tests: the display mode, the box log and page reads.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "fixtures/temp_dir.h"
#include "graphics/bitmap.h"
#include "graphics/dib.h"
#include "platform/boxes.h"

// Records every box (UTF-8) and answers OK.
struct BoxLog {
  BoxLog() {
    SetBoxHook([this](const BoxRecord& r) {
      boxes.push_back(r);
      return IDOK;
    });
  }
  ~BoxLog() { SetBoxHook(nullptr); }
  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    for (const auto& b : boxes) t.push_back(b.text);
    return t;
  }
  std::vector<BoxRecord> boxes;
};

// The text of a system error box.
inline std::string SystemErrorText(int place, const std::string& message, const std::string& detail) {
  return "SCRIPT (" + std::to_string(place) + ")\n" + message + " " + detail;
}

// A display in the given mode, as `Display`, for the life of the object.
class RenderModeScope {
 public:
  explicit RenderModeScope(bool direct3d) {
    dib_.Init(nullptr, !direct3d);
    Display = &dib_;
  }
  ~RenderModeScope() {
    Display = nullptr;
    Direct3DMode = 0;
  }

 private:
  CDIB dib_;
};

// The page's pixels, top-down, read through a lock.
inline std::vector<uint32_t> ReadPage(CDIBitmap& bitmap, int page) {
  std::vector<uint32_t> out;
  D3DLOCKED_RECT r;
  if (bitmap.Lock(page, &r, 0) != D3D_OK) return out;
  for (int y = 0; y < bitmap.Height(); ++y) {
    auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(r.pBits) + size_t(y) * r.Pitch);
    out.insert(out.end(), row, row + bitmap.Width());
  }
  bitmap.Unlock(page);
  return out;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A test in a fresh program folder, run once in GDI and once in Direct3D mode.
class PictureTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { EnterAsProgramFolder(dir_.Path()); }
  bool Direct3D() const { return GetParam(); }
  std::string Path(const std::string& name) const { return dir_.Path() + "/" + name; }

  TempDir dir_{"pictures"};
  RenderModeScope mode_{GetParam()};
  BoxLog log_;
};

inline std::string ModeName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Direct3D" : "Gdi"; }
