// The character voice table reader on arbitrary bytes: no crash; a good table
// keeps its limits, a damaged one leaves the single record for everyone; the
// lookup walks whatever table results.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "settings/chara_voice.h"

namespace {
void Check(bool ok) {
  if (!ok) abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  int bad = -1;
  bool good = ParseCharaVoices(bytes, &bad);
  Check(CharaVoiceEntries >= 1 && CharaVoiceEntries <= CHARA_VOICE_MAX);
  if (!good) Check(CharaVoiceEntries == 1 && CharaVoices[0].Prefix[0] == nullptr && bad >= 0);
  for (int i = 0; i < CHARA_VOICE_MAX; ++i) {
    const tagCHARA_VOICE& r = CharaVoices[i];
    Check((r.Name != nullptr) == (i < CharaVoiceEntries));
    Check(r.On != nullptr && r.Volume != nullptr);
    int p = 0;
    while (p < CHARA_VOICE_PREFIXES && r.Prefix[p]) {
      size_t n = std::strlen(r.Prefix[p]);
      Check(n >= 1 && n <= 3);
      ++p;
    }
    Check(p < CHARA_VOICE_PREFIXES);
    for (const char* name : {r.TitleVoice, r.MeterTag})
      if (name) Check(std::strlen(name) <= 63);
  }
  for (int c = 0; c < 4; ++c)
    if (const char* tag = CharaMeterTag(c)) Check(*tag != 0);
  int32_t level = CharaVoiceLevel(bytes.size() >= 3 ? std::string(bytes.substr(0, 3)).c_str() : "abc");
  Check(level >= 0 && level <= 256);
  return 0;
}
