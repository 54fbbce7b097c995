// PSD files: load, then decode every page.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/psd.h"
#include "platform/boxes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    SetBoxHook([](const BoxRecord&) { return IDOK; });
    return true;
  }();
  (void)ready;
  CPSD psd;
  if (!psd.LoadFromImage("fuzz.psd", std::vector<uint8_t>(data, data + size))) return 0;
  // Big canvases only cost time here; the page limits are tested elsewhere.
  uint64_t area = uint64_t(psd.Width()) * uint64_t(psd.Height());
  if (psd.Width() <= 0 || psd.Height() <= 0 || area * psd.PageCount() > (1u << 22)) return 0;
  std::vector<uint32_t> page(area);
  for (uint32_t i = 0; i < psd.PageCount(); ++i) {
    std::fill(page.begin(), page.end(), 0);
    psd.GetPage(page.data(), static_cast<int>(i), psd.Width() * 4);
  }
  return 0;
}
