// PSD files: load, then decode every page; the input as it is, and laid over a
// good flat or layered file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/psd.h"
#include "platform/boxes.h"
#include "tests/fixtures/psd_writer.h"

namespace {

std::vector<std::string> GoodFiles() {
  TestPicture a(6, 4), b(3, 2);
  for (size_t i = 0; i < a.pixels.size(); ++i) a.pixels[i] = i % 3 ? 0x80FF8040u : uint32_t(i) * 0x01030507u;
  for (size_t i = 0; i < b.pixels.size(); ++i) b.pixels[i] = 0xFF00FF00u + uint32_t(i);
  PsdFile edge = LayeredPsd({a, a}, false);
  edge.layers[1] = PictureLayer(b, -1, 3, true);
  return {MakePsd(FlatPsd(a, true)), MakePsd(FlatPsd(a, false)), MakePsd(LayeredPsd({a, a}, true)),
          MakePsd(edge)};
}

void Load(std::vector<uint8_t> image) {
  CPSD psd;
  if (!psd.LoadFromImage("fuzz.psd", std::move(image))) return;
  // Big canvases only cost time here; the page limits are tested elsewhere.
  uint64_t area = uint64_t(psd.Width()) * uint64_t(psd.Height());
  if (psd.Width() <= 0 || psd.Height() <= 0 || area * psd.PageCount() > (1u << 22)) return;
  std::vector<uint32_t> page(area);
  for (uint32_t i = 0; i < psd.PageCount(); ++i) {
    std::fill(page.begin(), page.end(), 0);
    psd.GetPage(page.data(), static_cast<int>(i), psd.Width() * 4);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::string> good = [] {
    SetBoxHook([](const BoxRecord&) { return IDOK; });
    return GoodFiles();
  }();
  Load(std::vector<uint8_t>(data, data + size));
  if (size > 0) Load(OverlayBytes(good[data[0] % good.size()], data, size));
  return 0;
}
