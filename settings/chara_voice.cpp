#include "settings/chara_voice.h"

#include <algorithm>

#include "files/ascii_case.h"

#define CHARA_SETTINGS(i) &CharaVoiceOn[i], &CharaVoiceVolume[i]
#define CHARA_UNUSED(i) {nullptr, CHARA_SETTINGS(i), {}, {}}

// The demo's cast. Names are Shift-JIS.
constexpr tagCHARA_VOICE CharaVoices[CHARA_VOICE_MAX] = {
    {"\x82\xa0\x82\xa9\x82\xe8", CHARA_SETTINGS(0), {"v_a0001", "v_a0002"}, {"v_a"}},  // あかり
    {"\x82\xdd\x82\xb8\x82\xab", CHARA_SETTINGS(1), {"v_b0001", "v_b0002"}, {"v_b"}},  // みずき
    {"\x90\xe6\x90\xb6", CHARA_SETTINGS(2), {"v_c0001", "v_c0002"}, {"v_c", "v_t"}},   // 先生
    {"\x82\xbb\x82\xcc\x91\xbc", CHARA_SETTINGS(3), {"v_z0001", "v_z0002"}, {}},       // その他
    CHARA_UNUSED(4),   CHARA_UNUSED(5),   CHARA_UNUSED(6),
    CHARA_UNUSED(7),   CHARA_UNUSED(8),   CHARA_UNUSED(9),
    CHARA_UNUSED(10),  CHARA_UNUSED(11),  CHARA_UNUSED(12),
    CHARA_UNUSED(13),  CHARA_UNUSED(14),  CHARA_UNUSED(15),
    CHARA_UNUSED(16),  CHARA_UNUSED(17),  CHARA_UNUSED(18),
    CHARA_UNUSED(19),
};
#undef CHARA_UNUSED
#undef CHARA_SETTINGS

namespace {
constexpr int NamedRecords() {
  int n = 0;
  while (n < CHARA_VOICE_MAX && CharaVoices[n].Name) ++n;
  return n;
}

int32_t RecordLevel(const tagCHARA_VOICE& r) { return *r.On == 1 ? std::clamp(*r.Volume, 0, 256) : 0; }
}  // namespace

bool SameVoicePrefix(const char* a, const char* b) {
  for (int i = 0; i < 3; ++i) {
    if (FoldAsciiLetter(a[i]) != FoldAsciiLetter(b[i])) return false;
    if (a[i] == 0) return true;
  }
  return true;
}

// The settings file has one key per named record.
constinit int CharaVoiceEntries = NamedRecords();

int32_t CharaVoiceLevel(const char* voiceName) {
  int i = 0;
  for (; i < CHARA_VOICE_MAX; ++i) {
    const tagCHARA_VOICE& r = CharaVoices[i];
    if (!r.Name || !r.Prefix[0]) break;
    for (int p = 0; p < CHARA_VOICE_PREFIXES && r.Prefix[p]; ++p)
      if (SameVoicePrefix(r.Prefix[p], voiceName)) return RecordLevel(r);
  }
  // Nobody claimed the name: the record that ended the walk speaks for it.
  if (i == 0 || i == CHARA_VOICE_MAX) return 255;
  return RecordLevel(CharaVoices[i]);
}
