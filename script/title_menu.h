// The title menu's game data and the pieces of the title menu, the meter and
// the score ranking that stand on their own.
#pragma once
#include <cstdint>
#include <string>

class CScript;

constexpr int TITLE_BUTTON_COUNT = 5;
constexpr int TITLE_VOICE_COUNT = 9;
constexpr int AFFECTION_CHARACTERS = 4;

// Picture paths of the title buttons (start, load, extras, config, exit), then null.
extern const char* const TitleButtonPictures[TITLE_BUTTON_COUNT + 1];
// TitleVoices: the title greeting of CharaVoices record `index` ("wav\NAME.wav"),
// "" when the record names none.
std::string TitleVoicePath(int index);
// The meter's name tag of character c (0..3, left to right): "cg\NAME.psd" of
// the c-th record that names a tag, "" when there is none.
std::string AffectionTagPath(int c);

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
