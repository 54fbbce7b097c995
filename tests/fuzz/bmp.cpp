// BMP files into picture pages, in both display modes: the input as it is, and
// laid over a good file of one of the kinds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/bmp.h"
#include "graphics/dib.h"
#include "platform/boxes.h"
#include "tests/fixtures/bmp_writer.h"

namespace {

std::vector<std::string> GoodFiles() {
  TestPicture pic(7, 5);
  for (int i = 0; i < 35; ++i) pic.pixels[i] = (i % 3 ? 0x80FF8040u : 0x20103050u) + uint32_t(i / 4);
  std::vector<std::string> files;
  for (BmpKind k : {BmpKind::Rgb24, BmpKind::Pal8, BmpKind::Rle8, BmpKind::Rle4, BmpKind::Bitfields16,
                    BmpKind::Bitfields32Alpha, BmpKind::Core24})
    files.push_back(MakeBmp(pic, k));
  files.push_back(MakeBmp(pic, BmpKind::Pal4, true));
  return files;
}

void Load(const std::vector<uint8_t>& image) {
  // Pages of many megapixels only cost time here; their limits are tested elsewhere.
  BmpFormat f;
  if (ReadBmpFormat(image.data(), image.size(), &f) == BmpCheck::Ok &&
      uint64_t(f.width) * uint64_t(f.height) > (1u << 22))
    return;
  for (uint8_t mode : {0, 1}) {
    Direct3DMode = mode;
    CDIBitmap bitmap;
    bitmap.LoadBmpImage("fuzz.bmp", image);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CDIB display;
  static const std::vector<std::string> good = [] {
    SetBoxHook([](const BoxRecord&) { return IDOK; });
    display.Init(nullptr, false);
    Display = &display;
    return GoodFiles();
  }();
  Load(std::vector<uint8_t>(data, data + size));
  if (size > 0) Load(OverlayBytes(good[data[0] % good.size()], data, size));
  return 0;
}
