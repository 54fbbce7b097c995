// The title menu's game data and the pieces of the title menu, the meter and
// the score ranking that stand on their own.
#pragma once
#include <cstdint>

class CScript;

constexpr int TITLE_BUTTON_COUNT = 5;
constexpr int TITLE_VOICE_COUNT = 9;
constexpr int AFFECTION_CHARACTERS = 4;

// Picture paths of the title buttons (start, load, extras, config, exit), then null.
extern const char* const TitleButtonPictures[TITLE_BUTTON_COUNT + 1];
// "wav\..." greetings, entry i with the CharaVoices record i.
extern const char* const TitleVoices[TITLE_VOICE_COUNT];
// The meter's name tags, one per character.
extern const char* const AffectionTagPictures[AFFECTION_CHARACTERS];

// Title background and buttons into sprites 130 and 150..154.
void BuildTitleMenu(CScript& script);
// The record starts over (only F1024..F2047 kept), with the first text size;
// the slot that only ever gets deleted is deleted.
void StartNewGame(CScript& script);
// The button a key moves the highlight to (-1: none); the keys cycle through
// start, config and exit.
int NextTitleButton(int pointed, uint32_t key);
// F0 and F1 := the ids (1..5) of the two best of the scores F771..F775.
void ParamCalc(uint8_t* flags);
