// A save file as read from disk: the load checks, then the cut into shape, must
// hold for any bytes.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "script/save_data.h"

namespace {
template <size_t N>
void ExpectCut(const char (&cell)[N]) {
  if (!std::memchr(cell, 0, N)) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto rec = std::make_unique<tagSAVE_DATA>();
  // Short inputs are spread over the record so that every field sees bytes.
  if (size > 0) {
    auto* bytes = reinterpret_cast<uint8_t*>(rec.get());
    size_t filled = std::min(size, SAVE_DATA_SIZE);
    std::memcpy(bytes, data, filled);
    for (; filled < SAVE_DATA_SIZE; filled *= 2)
      std::memcpy(bytes + filled, bytes, std::min(filled, SAVE_DATA_SIZE - filled));
  }
  CheckLoadedRecord(*rec);
  rec->Sanitize();
  if (rec->BacklogHead < 0 || rec->BacklogHead > 255 || rec->BacklogCount < 0 || rec->BacklogCount > 256) std::abort();
  ExpectCut(rec->ScriptName);
  ExpectCut(rec->SaveComment);
  for (auto& e : rec->Backlog) {
    ExpectCut(e.PageText);
    ExpectCut(e.Speaker);
    ExpectCut(e.VoiceName);
  }
  return 0;
}
