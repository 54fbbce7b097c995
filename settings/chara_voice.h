// CharaVoices: the compiled-in per-character voice table. Each named record is a
// character (or, without prefixes, everyone no other record claims); its switch
// and level are the settings CharaVoiceOn[i] and CharaVoiceVolume[i]
// (settings/settings.h), reached through the record so that the settings file, the
// option screens and the voice playback share one copy.
#pragma once
#include <cstdint>

#include "settings/settings.h"

constexpr int CHARA_VOICE_SAMPLES = 2;
constexpr int CHARA_VOICE_PREFIXES = 30;

struct tagCHARA_VOICE {
  const char* Name;    // Shift-JIS display name; null ends the table
  uint8_t* On;         // the character's voice is played
  int32_t* Volume;     // the character's voice level 0..255
  const char* Sample[CHARA_VOICE_SAMPLES];     // sound names of two sample voices
  const char* Prefix[CHARA_VOICE_PREFIXES];  // three-byte voice name beginnings, null-terminated
};

extern const tagCHARA_VOICE CharaVoices[CHARA_VOICE_MAX];

// The level 0..255 a voice file name gets from the table: the first record with
// a prefix equal to the name's first three bytes (ASCII letters in any case),
// else the record that ended the walk; 0 for a switched-off character.
int32_t CharaVoiceLevel(const char* voiceName);

// The first three bytes of the two texts alike, ASCII letters in any case (a
// text shorter than three bytes ends the comparison at its end).
bool SameVoicePrefix(const char* a, const char* b);
