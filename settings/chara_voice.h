// CharaVoices: the per-character voice table. Each named record is a character
// (or, without prefixes, everyone no earlier record claims); its switch and
// level are the settings CharaVoiceOn[i] and CharaVoiceVolume[i]
// (settings/settings.h), reached through the record so that the settings file,
// the option screens and the voice playback share one copy.
//
// The table is game data: the game ships it as CHARA_VOICE_FILE beside the
// program (format in README, "A game folder"). Without that file the table is
// one record, "その他", that claims every voice. A line may also name the
// character's title greeting ("title=NAME") and affection-meter tag
// ("tag=NAME") anywhere after the name.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "settings/settings.h"

constexpr int CHARA_VOICE_SAMPLES = 2;
constexpr int CHARA_VOICE_PREFIXES = 30;  // the list ends with a null, so 29 at most
constexpr const char* CHARA_VOICE_FILE = "CharaVoice.txt";

struct tagCHARA_VOICE {
  const char* Name;    // Shift-JIS display name; null ends the table
  uint8_t* On;         // the character's voice is played
  int32_t* Volume;     // the character's voice level 0..255
  const char* Sample[CHARA_VOICE_SAMPLES];     // sound names of two sample voices ("" none)
  const char* Prefix[CHARA_VOICE_PREFIXES];  // voice name beginnings (1..3 bytes), null-terminated
  const char* TitleVoice;  // sound name of the title menu's greeting ("" or null: none)
  const char* MeterTag;    // picture name of the character's tag on the affection meter ("" or null: none)
};

extern tagCHARA_VOICE CharaVoices[CHARA_VOICE_MAX];

// The level a character's voice plays at on its own (a sample, the title
// greeting): its level under the voice volume. Both settings may hold any int.
inline int32_t CharaVoiceLevel(const tagCHARA_VOICE& chara) {
  return std::clamp(*chara.Volume, 0, 256) * std::clamp(VolumeVoice, 0, 255) / 256;
}

// Fills the table from the file's text (CP932). False when the text is damaged:
// the table is then the one-record fallback and *badLine names the first bad
// line (0: the text as a whole, for instance no record at all).
bool ParseCharaVoices(std::string_view text, int* badLine);
// The one-record fallback.
void UseFallbackCharaVoices();
// The tag picture of meter character c (0..3): the c-th record that names one;
// null when fewer records do.
const char* CharaMeterTag(int c);

enum class CharaVoiceFileResult { Read, Missing, Damaged };
// Reads CHARA_VOICE_FILE from the program folder (any letter case); a missing
// file gives the fallback, as does a damaged one (*badLine as above).
CharaVoiceFileResult LoadCharaVoiceFile(int* badLine);

// The level 0..255 a voice file name gets from the table: the first record with
// a prefix equal to the name's first three bytes (ASCII letters in any case),
// else the record that ended the walk (255 for an empty table); 0 for a
// switched-off character.
int32_t CharaVoiceLevel(const char* voiceName);

// The first three bytes of the two texts alike, ASCII letters in any case (a
// text shorter than three bytes ends the comparison at its end).
bool SameVoicePrefix(const char* a, const char* b);
