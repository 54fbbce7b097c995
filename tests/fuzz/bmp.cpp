// BMP files into picture pages, in both display modes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/bmp.h"
#include "graphics/dib.h"
#include "platform/boxes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CDIB display;
  static bool ready = [] {
    SetBoxHook([](const BoxRecord&) { return IDOK; });
    display.Init(nullptr, false);
    Display = &display;
    return true;
  }();
  (void)ready;
  // Pages of many megapixels only cost time here; their limits are tested elsewhere.
  BmpFormat f;
  if (ReadBmpFormat(data, size, &f) == BmpCheck::Ok && uint64_t(f.width) * uint64_t(f.height) > (1u << 22)) return 0;
  std::vector<uint8_t> image(data, data + size);
  for (uint8_t mode : {0, 1}) {
    Direct3DMode = mode;
    CDIBitmap bitmap;
    bitmap.LoadBmpImage("fuzz.bmp", image);
  }
  return 0;
}
