// Small helpers of the message window's code: its sprites (absent while the
// start-up has not made them) and the pictures it loads.
#pragma once
#include <cstddef>
#include <cstdint>

#include "graphics/sprite.h"

inline CDIBSprite* WindowSprite(int index) {
  return index >= 0 && index < SPRITE_COUNT ? Sprites[index] : nullptr;
}

inline void ReleaseWindowSprite(int index) {
  if (CDIBSprite* s = WindowSprite(index)) s->Release();
}

inline void ShowWindowSprite(int index, bool visible) {
  if (CDIBSprite* s = WindowSprite(index)) s->Show(visible);
}

inline bool WindowSpriteVisible(int index) {
  CDIBSprite* s = WindowSprite(index);
  return s && s->IsVisible();
}

inline bool WindowSpriteHasPicture(int index) {
  CDIBSprite* s = WindowSprite(index);
  return s && s->Bitmap();
}

// A button-like picture from its full path at (x, y), animation stopped on
// frame 0 (the screens' buttons, marks and knobs); false when it fails.
inline bool LoadStillPicture(int index, const char* path, int32_t x, int32_t y) {
  CDIBSprite* s = WindowSprite(index);
  if (!s || !s->LoadImage(path, false)) return false;
  s->SetPos(x, y);
  s->StopAnimation(true);
  s->SetFrame(0);
  return true;
}

// Takes the name plate down: its board, name box, picture and overlay.
void ReleaseNamePlateSprites();

// Loads "cg\<name><suffix>" into a sprite at (x, y); false when it fails.
bool LoadWindowPicture(int index, const char* name, const char* suffix, int32_t x, int32_t y);
// Sets red, green and blue of every pixel of page 0 to 0, alpha kept.
void BlackenPicture(int index);
// The picture's path "cg\<name><suffix>" (cut to fit).
void PicturePath(char* out, int size, const char* name, const char* suffix);

// Appends whole characters of `text` to a NUL-terminated buffer, cut to fit; a
// lead byte without its second byte ends the text.
void AppendText(char* buffer, size_t size, const char* text);
// The message fonts: 0 names and labels (28 pixels), 1 the page text.
struct LogicalFont;
LogicalFont* MessageFont(int index);

// The game may go on: the main window is in front, or runs in the background.
bool GameActive();
// A voice channel plays (fading ones too, unless `countFading` is false).
bool AnyVoicePlaying(bool countFading = true);
