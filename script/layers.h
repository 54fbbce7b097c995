// The sprite plan's scene side: the eight layer slots and their sprites, the
// transition names and steps, and the tints of character pictures.
#pragma once
#include <cstdint>

#include "script/save_data.h"

// Transition keywords, compared exactly.
constexpr const char* FADE_SET = "FADE_SET";
constexpr const char* FADE_NONE = "FADE_NONE";
constexpr const char* FADE_OUT = "FADE_OUT";
constexpr const char* FADE_STOP = "FADE_STOP";
constexpr const char* FADE_IN = "FADE_IN";
constexpr const char* FADE_IN2 = "FADE_IN2";
constexpr const char* MOSAIC_OUT = "MOSAIC_OUT";
constexpr const char* MOSAIC_IN = "MOSAIC_IN";
constexpr const char* SCROLL_LEFT_OUT = "SCROLL_LEFT_OUT";
constexpr const char* SCROLL_RIGHT_OUT = "SCROLL_RIGHT_OUT";
constexpr const char* FADE_CROSS = "FADE_CROSS";

// Sprites of the layer slots (each with its cross-fade partner at index + 1).
constexpr int32_t OBJ_BACKGROUND = 0;
constexpr int32_t OBJ_BACK1 = 2;
constexpr int32_t OBJ_BACK2 = 4;
constexpr int32_t OBJ_BACK3 = 6;
constexpr int32_t OBJ_CENTRE_BEHIND = 10;
constexpr int32_t OBJ_LEFT = 12;
constexpr int32_t OBJ_RIGHT = 14;
constexpr int32_t OBJ_CENTRE_FRONT = 16;
constexpr int32_t OBJ_FRONT = 18;
// The full-screen overlay: colour cover, flashes, the skip and return marks.
constexpr int32_t OBJ_OVERLAY = 407;

// Frame animation of a layer, as sp_loop sets it and SlotAnimMode keeps it.
enum class AnimMode : uint8_t { LOOP_STOP = 0, LOOP_NONE = 1, LOOP = 2 };

// Centre-sprite mode (flag F1021).
constexpr uint8_t MODE_FRONT = 0;
constexpr uint8_t MODE_BEHIND = 1;

// Per-frame step of transitions, fades and mosaics by |EffectSpeed|; 0 fastest.
constexpr int32_t TRANSITION_STEP_COUNT = 12;
extern const int32_t TransitionStepTable[TRANSITION_STEP_COUNT];
// The step of the current EffectSpeed; a speed beyond the table takes its slowest step.
int32_t TransitionStep();

// Background pictures whose light tints the characters: tint index 0..2 into
// BackgroundTints. The table ends at the first row without a name.
struct tagBG_TINT {
  const char* name;
  int8_t tint;
};
constexpr int32_t BG_TINT_ROWS_MAX = 1024;
extern const tagBG_TINT BackgroundTintTable[];
// Red, green, blue percent changes of each tint index (set_rgb_ex1..3); not saved.
extern int8_t BackgroundTints[3][3];

// Commands name the centre as 10; in MODE_FRONT it is drawn at 16.
void MapCentreObject(int32_t& object, uint8_t centreMode);
// The two sprites trade drawing places.
void SwapSpriteOrder(int32_t a, int32_t b);

class CDIBitmap;
class CDIBSprite;
// Gives a picture loaded again the frame and animation the record keeps for
// its layer: stopped on its first frame, looping, or (a picture as placed)
// on its last frame.
void ApplyRecordedAnimation(CDIBSprite* sprite, uint8_t mode, uint8_t frameTime);
// Copies a page of the source into page 0 of the destination row by row, each
// through its own pitch, over the destination's size (clipped to the source's).
bool CopyBitmapRows(CDIBitmap* destination, CDIBitmap* source, int sourcePage = 0);


// Default x of the character positions: the i16 cells def_sp_* set.
constexpr int FLAG_DEFAULT_LEFT = FLAG_DEFAULT_X;
constexpr int FLAG_DEFAULT_CENTRE = FLAG_DEFAULT_X + 2;
constexpr int FLAG_DEFAULT_RIGHT = FLAG_DEFAULT_X + 4;
constexpr int FLAG_DEFAULT_LEFT3 = FLAG_DEFAULT_X + 6;
constexpr int FLAG_DEFAULT_RIGHT3 = FLAG_DEFAULT_X + 8;
int32_t DefaultX(int flag);

// With F101 = 1 a character picture starting with a lower-case t or f is shown
// in its alternative form: the fifth character becomes z.
void ApplyAlternativePicture(char* name);
