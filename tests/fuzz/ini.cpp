// The settings-file reader on arbitrary bytes: no crash, the text survives
// unchanged, reads stay within their limit, and writes read back. The settings
// read from such a file lie in their ranges, and writing them and reading them
// again gives the same settings.
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/ini.h"
#include "settings/settings.h"
#include "tests/fixtures/setting_ranges.h"

namespace {
void Check(bool ok) {
  if (!ok) abort();
}

const char* const kSections[] = {"Display", "display", "User", "Key", "", " "};
const char* const kKeys[] = {"Page", "Window", "Name", "Space", "0", ""};

// Every number read lies in its range; the button-sound set is held against
// the game's sets by the main form, here only to be no index below 0.
void CheckSettingsInRange() {
  for (const SettingRange& r : kSettingRanges)
    Check(r.var == &VoiceGuideNo ? *r.var >= 0 : r.InRange(*r.var));
  for (int32_t volume : CharaVoiceVolume) Check(volume >= 0 && volume <= 256);
}

void CheckSettingsSurviveAWrite() {
  int32_t before[std::size(kSettingRanges)];
  for (size_t i = 0; i < std::size(kSettingRanges); ++i) before[i] = *kSettingRanges[i].var;
  CIniFile written;
  WriteSettings(written, true);
  ReadSettings(written);
  for (size_t i = 0; i < std::size(kSettingRanges); ++i) Check(*kSettingRanges[i].var == before[i]);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CIniFile ini;
  ini.Parse(bytes);
  Check(ini.Text() == bytes);

  for (const char* s : kSections)
    for (const char* k : kKeys) {
      std::string v = ini.ReadString(s, k, "default");
      Check(v.size() <= INI_MAX_VALUE);
      Check(CutSjisText(v, INI_MAX_VALUE).size() == v.size());
      ini.ReadInteger(s, k, 7);
    }

  CharaVoiceEntries = CHARA_VOICE_MAX;
  ReadSettings(ini);
  CheckSettingsInRange();
  CheckSettingsSurviveAWrite();

  int32_t n;
  std::string_view head = bytes.substr(0, 40);
  if (ParseProfileInteger(head, &n)) {
    int32_t again;
    Check(ParseProfileInteger(std::to_string(n), &again) && again == n);
  }

  ini.WriteInteger("Display", "Page", -12345);
  ini.WriteBool("display", "WINDOW", false);
  ini.WriteString("User", "Name", "a b");
  ini.WriteString("Brand New", "Key", "'x'");
  CIniFile reread;
  reread.Parse(ini.Text());
  for (const CIniFile* f : {&ini, &reread}) {
    Check(f->ReadInteger("Display", "Page", 0) == -12345);
    Check(f->ReadBool("Display", "Window", true) == false);
    Check(f->ReadString("User", "Name", "") == "a b");
    Check(f->ReadString("Brand New", "Key", "") == "x");
  }
  return 0;
}
