// The message window's shared pieces: its sprites, the switches of the window
// commands, the text sizes, the click wait's globals and the button sounds.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>

// The message-window group: hidden and restored as one.
constexpr int SPRITE_WINDOW_GROUP_FIRST = 30;
constexpr int SPRITE_WINDOW_GROUP_LAST = 79;
constexpr int SPRITE_WINDOW = 31;          // window picture
constexpr int SPRITE_WINDOW_OVERLAY = 32;  // its "_F" overlay
constexpr int SPRITE_FACE = 33;            // speaker's face
constexpr int SPRITE_TEXT_SURFACE = 34;    // one page of text, 1024 wide
constexpr int SPRITE_TEXT = 35;            // hidden text object laid out into 34
constexpr int SPRITE_PLATE_BOARD = 40;
constexpr int SPRITE_PLATE = 41;           // name plate picture
constexpr int SPRITE_PLATE_OVERLAY = 42;
constexpr int SPRITE_NAME_BOX = 43;        // the name is drawn into it
constexpr int SPRITE_NAME_TEXT = 44;
constexpr int SPRITE_ICON_PLATE = 50;      // icon i is sprite 50 + i
constexpr int SPRITE_ICON_GUIDE = 61;      // icon explanations, one frame per icon
constexpr int SPRITE_RETURN_CURSOR = 79;
// Choices and the title menu: hidden with the window.
constexpr int SPRITE_CHOICE_FIRST = 130;
constexpr int SPRITE_CHOICE_LAST = 329;

constexpr uint32_t TEXT_WHITE = 0xFFFFFF;

// Window geometry holds script and save-file numbers as they came; positions made
// from it saturate at the whole pixels a sprite position holds (16.16 fixed point).
constexpr int64_t GEOMETRY_LIMIT = 32767;
constexpr int32_t GeometrySum(int64_t a, int64_t b, int64_t c = 0) {
  const int64_t s = a + b + c;
  return static_cast<int32_t>(s < -GEOMETRY_LIMIT ? -GEOMETRY_LIMIT : s > GEOMETRY_LIMIT ? GEOMETRY_LIMIT : s);
}
constexpr int32_t NAME_BUFFER_MIN = 64;

// The surfaces the window geometry sizes (the text page, a name box, the
// backlog page) are made no larger than the screen: a larger one could never
// show more, and a script's or a save's numbers could ask for a gigabyte.
// Beyond that (or empty) the box cannot be made; false, the sprite empty.
class CDIBSprite;
bool CreateWindowSurface(CDIBSprite* sprite, int64_t width, int64_t height);
// The text page: 1024 wide, as high as the window's text surface, at (0, y).
bool CreateTextSurface(CDIBSprite* sprite, int32_t y, int64_t height);

// Set by the switch commands.
extern uint8_t AutoReturn;     // click waits are skipped
extern uint8_t ChoiceCentred;  // choice texts are centred
extern uint8_t NameCentred;    // the name box is centred on its x

// The click wait and its input poll.
extern int32_t HoveredIcon;   // icon under the pointer at the last poll; -1 none
extern uint8_t VoiceAdvance;  // the wait ends when the voice ends
extern uint8_t WindowDragging;

// Pixels per full-width character of a text size code (the flag byte F2044).
int32_t MessageTextSize(int code);
// The colour of read text: a grey that never equals white.
uint32_t ReadTextColour();

// A date label from a format: '%' and a letter (y m d h n s, either case) become
// full-width digits of the date and time; other letters after '%' give nothing.
// Returns the length written (at most outSize - 1, whole characters).
size_t FormatDateLabel(const char* format, const std::tm& when, char* out, size_t outSize);

// Button sounds: a display name and the sound names of positions 1..19 (null none).
constexpr int BUTTON_SOUND_POSITIONS = 19;
struct tagBUTTON_SOUND_SET {
  const char* Name;  // Shift-JIS; null ends the table
  const char* Sounds[BUTTON_SOUND_POSITIONS];
};
extern const tagBUTTON_SOUND_SET ButtonSoundSets[];
// The named sets: the values VoiceGuideNo may take.
int ButtonSoundSetCount();
// Plays position 1..19 of the set in use on the system channel at `level`, when
// button sounds are on and the set has a sound there.
void PlayButtonSound(int position, int level);
