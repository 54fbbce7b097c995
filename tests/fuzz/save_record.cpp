// A save file as read from disk: the acceptance check of a loaded file, and the
// cut into shape behind it, must hold for any bytes.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "script/save_data.h"
#include "script/save_slots.h"

namespace {
template <size_t N>
void ExpectCut(const char (&cell)[N]) {
  if (!std::memchr(cell, 0, N)) std::abort();
}

void ExpectInShape(const tagSAVE_DATA& rec) {
  if (rec.BacklogHead < 0 || rec.BacklogHead > 255 || rec.BacklogCount < 0 || rec.BacklogCount > 256) std::abort();
  ExpectCut(rec.ScriptName);
  ExpectCut(rec.SaveComment);
  for (const auto& name : rec.SlotName)
    if (!NameStaysInFolder(name)) std::abort();
  if (!NameStaysInFolder(rec.ScriptName)) std::abort();
  for (auto& e : rec.Backlog) {
    ExpectCut(e.PageText);
    ExpectCut(e.Speaker);
    ExpectCut(e.VoiceName);
    if (!NameStaysInFolder(e.ScriptName)) std::abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto rec = std::make_unique<tagSAVE_DATA>();
  // The bytes as a file of their own size: almost always refused for the size.
  if (CheckSaveFile(data, size, rec.get()) == 0) ExpectInShape(*rec);

  // Short inputs are spread over a whole record so that every field sees bytes;
  // half of the runs get a correct sum and version so the checks behind them run.
  std::vector<uint8_t> bytes(SAVE_FILE_SIZE);
  if (size > 0) {
    size_t filled = std::min(size, SAVE_FILE_SIZE);
    std::memcpy(bytes.data(), data, filled);
    for (; filled < SAVE_FILE_SIZE; filled *= 2)
      std::memcpy(bytes.data() + filled, bytes.data(), std::min(filled, SAVE_FILE_SIZE - filled));
  }
  if (size > 0 && (data[0] & 1)) {
    const int32_t version = RECORD_VERSION;
    std::memcpy(bytes.data() + 4, &version, 4);
    uint32_t sum = 0;
    for (size_t i = 4; i < bytes.size(); ++i) sum += bytes[i];
    std::memcpy(bytes.data(), &sum, 4);
  }
  const int place = CheckSaveFile(bytes.data(), bytes.size(), rec.get());
  if (place != 0 && place != SAVE_PLACE_DAMAGED && place != SAVE_PLACE_VERSION) std::abort();
  if (place == 0) ExpectInShape(*rec);

  // The older check and cut on their own, as flag_load uses them.
  std::memcpy(static_cast<void*>(rec.get()), bytes.data(), SAVE_FILE_SIZE);
  CheckLoadedRecord(*rec);
  rec->Sanitize();
  if (rec->BacklogHead < 0 || rec->BacklogHead > 255 || rec->BacklogCount < 0 || rec->BacklogCount > 256) std::abort();
  return 0;
}
