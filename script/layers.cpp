// Layer slots and their sprites, picture placing, the transition engine, tints,
// debug placeholder pictures and gallery flags.
//
// Every placing has a recording half (the slots of SaveData) and a showing half
// (sprites and frames). In fast-forward only the recording half runs; it
// follows the showing path's effects on the record step for step, so that the
// scene rebuilt afterwards is the one the player would have seen.
#include "script/layers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "files/ascii_case.h"
#include "files/file.h"
#include "files/list.h"
#include "graphics/bitmap.h"
#include "graphics/dib.h"
#include "graphics/sprite.h"
#include "graphics/text.h"
#include "script/debug_flags.h"
#include "script/input_words.h"
#include "script/save_data.h"
#include "script/script.h"
#include "settings/host.h"
#include "settings/settings.h"

// The last ramp level stays below its limit, so the step fixes the frame count: a fade from 0
// towards 256 takes 2 frames at step 128 and 256 frames at step 1. No entry may be 0, because a
// ramp with step 0 would not end.
const int32_t TransitionStepTable[TRANSITION_STEP_COUNT] = {128, 64, 32, 24, 16, 12, 8, 6, 4, 3, 2, 1};

// Signed percentages, stored in the flags as raw bytes by LookupTintByName. A triple left at zero
// has the same effect as a background that is not listed.
int8_t BackgroundTints[3][3] = {};

// Within a group the letters take the indices 0, 1, 0, 2 in turn; bg03 and bg07
// give their c the index 2; bg08 and bg13 take 0, 1, 2 in turn.
const tagBG_TINT BackgroundTintTable[] = {
    {"bg01a", 0}, {"bg01b", 1}, {"bg01c", 0}, {"bg01d", 2},
    {"bg02a", 0}, {"bg02b", 1}, {"bg02c", 0}, {"bg02d", 2},
    {"bg03a", 0}, {"bg03b", 1}, {"bg03c", 2}, {"bg03d", 2},
    {"bg04a", 0}, {"bg04b", 1}, {"bg04c", 0}, {"bg04d", 2},
    {"bg05a", 0}, {"bg05b", 1}, {"bg05c", 0}, {"bg05d", 2},
    {"bg06a", 0}, {"bg06b", 1}, {"bg06c", 0}, {"bg06d", 2},
    {"bg07a", 0}, {"bg07b", 1}, {"bg07c", 2}, {"bg07d", 2},
    {"bg08a", 0}, {"bg08b", 1}, {"bg08c", 2}, {"bg08d", 0}, {"bg08e", 1}, {"bg08f", 2},
    {"bg09a", 0}, {"bg09b", 1}, {"bg09c", 0}, {"bg09d", 2}, {"bg09e", 0}, {"bg09f", 1},
    {"bg09g", 0}, {"bg09h", 2}, {"bg09i", 0}, {"bg09j", 1}, {"bg09k", 0}, {"bg09l", 2},
    {"bg10a", 0}, {"bg10b", 1}, {"bg10c", 0}, {"bg10d", 2}, {"bg10e", 0}, {"bg10f", 1},
    {"bg10g", 0}, {"bg10h", 2},
    {"bg11a", 0}, {"bg11b", 1}, {"bg11c", 0}, {"bg11d", 2},
    {"bg12a", 0}, {"bg12b", 1}, {"bg12c", 0}, {"bg12d", 2},
    {"bg13a", 0}, {"bg13b", 1}, {"bg13c", 2},
    {"bg14a", 0}, {"bg14b", 1}, {"bg14c", 0}, {"bg14d", 2},
    {"bg15a", 0}, {"bg15b", 1}, {"bg15c", 0}, {"bg15d", 2},
    {"bg16a", 0}, {"bg16b", 1}, {"bg16c", 0}, {"bg16d", 2}, {"bg16e", 0}, {"bg16f", 1},
    {"bg16g", 0}, {"bg16h", 2}, {"bg16i", 0}, {"bg16j", 1}, {"bg16k", 0}, {"bg16l", 2},
    {nullptr, 0},
};
// Counts 85 named rows and the closing null row. LookupTintByName stops at that null name; its
// other bound, BG_TINT_ROWS_MAX, is far larger than the table and would not stop it in time.
// Adding or removing a row means changing this number too.
static_assert(sizeof BackgroundTintTable / sizeof BackgroundTintTable[0] == 86);

int32_t TransitionStep() {
  // The 64-bit copy also lets the lowest 32-bit value be negated without overflow. A speed of -3
  // becomes index 3 and gives step 24; a speed of 40 is cut to index 11 and gives step 1.
  int64_t speed = EffectSpeed;  // the settings file is not clamped when read
  if (speed < 0) speed = -speed;
  return TransitionStepTable[std::min<int64_t>(speed, TRANSITION_STEP_COUNT - 1)];
}

void MapCentreObject(int32_t& object, uint8_t centreMode) {
  // An object already at 16 passes unchanged, so mapping twice does no harm; PlaceImage and
  // StartTransition both do it on the same path.
  if (object == OBJ_CENTRE_BEHIND && centreMode == MODE_FRONT) object = OBJ_CENTRE_FRONT;
}

void SwapSpriteOrder(int32_t a, int32_t b) {
  if (a < 0 || b < 0 || a >= SPRITE_COUNT || b >= SPRITE_COUNT) return;
  // The pointers change places in the table, not the pictures inside the sprites. A pointer
  // fetched before the swap therefore belongs to the other index afterwards and must be looked up
  // again.
  std::swap(Sprites[a], Sprites[b]);
}

void ApplyRecordedAnimation(CDIBSprite* sprite, uint8_t mode, uint8_t frameTime) {
  if (!sprite) return;
  switch (static_cast<AnimMode>(mode)) {
    case AnimMode::LOOP_STOP:
      sprite->StopAnimation(true);
      sprite->SetHold(true);
      sprite->SetFrame(0);
      break;
    case AnimMode::LOOP:
      sprite->StopAnimation(false);
      sprite->SetHold(false);
      sprite->SetFrame(0);
      break;
    default:
      // Its one play is long over when a scene comes back: the last frame at
      // once, still animating, so that a later sp_loop LOOP loops as it would.
      sprite->StopAnimation(false);
      sprite->SetHold(true);
      sprite->SetFrame(sprite->LastFrame());
      break;
  }
  // Set for every mode, after the frame and the hold state have been restored.
  sprite->SetFrameTime(frameTime);
}

int32_t DefaultX(int flag) { return SaveData.FlagI16(flag); }

void ApplyAlternativePicture(char* name) {
  if (SaveData.Flags[FLAG_METER_FIRST] != 1) return;
  // Rewrites the caller's buffer in place without changing its length: "t01a1" becomes "t01az",
  // while "f123" is too short and stays as it is.
  if ((name[0] == 't' || name[0] == 'f') && std::strlen(name) >= 5) name[4] = 'z';
}

namespace {
// A sprite of the table, or null for an index outside it.
CDIBSprite* SpriteAt(int32_t index) { return index >= 0 && index < SPRITE_COUNT ? Sprites[index] : nullptr; }

// Accepts the -1 of an unused transition argument, as SpriteAt turns it into null.
void ReleaseSprite(int32_t index) {
  if (CDIBSprite* s = SpriteAt(index)) s->Release();
}

uint8_t CentreMode() { return SaveData.Flags[FLAG_SP1_MODE]; }

void ClearSlotName(int32_t slot) {
  // Empties the name alone; position, alpha and the other fields keep their values until
  // ResetLayerSlot runs for the slot. A slot of -1, as ObjectToSlot gives for other sprites, is
  // ignored.
  if (slot >= 0 && slot < SLOT_COUNT) SaveData.SlotName[slot][0] = 0;
}

// The scene pan goes back to the start with the background that held it.
void ResetScroll() {
  if (Display) Display->SetScroll(0);
  SaveData.ScreenPan = 0;
}

void ClearSlotRain(int32_t slot) {
  if (slot >= 0 && slot < SLOT_COUNT) SaveData.SlotRainDrops[slot] = 0;
}

// The record's side of a finished FADE_OUT. With the background the scene and
// its effect go; rain goes with exactly the sprites released, so a layer left
// on the screen keeps its rain in the record too.
void RecordFadeOutEnd(int32_t o1, int32_t o2, int32_t o3, int32_t o4) {
  ClearSlotRain(CScript::ObjectToSlot(o1));
  if (o1 == OBJ_BACKGROUND) {
    // Slots 5, 6 and 7 belong to sprites 2, 4 and 6, the ones RunTransition releases together with
    // the background. The two lists must stay in step, or the record would name pictures that have
    // left the screen.
    for (int32_t slot : {5, 6, 7, 0}) {
      ClearSlotName(slot);
      ClearSlotRain(slot);
    }
    ResetScroll();
    SaveData.Flags[FLAG_BG_EFFECT] = 0;
  }
  for (int32_t o : {o2, o3, o4}) {
    // A negative object marks an unused argument.
    if (o < 0) continue;
    ClearSlotName(CScript::ObjectToSlot(o));
    ClearSlotRain(CScript::ObjectToSlot(o));
  }
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A placeholder is written as cg\<name>.bmp: the name must stay inside cg.
bool SafePictureName(const char* name) {
  // A leading separator would make the path start outside the folder, and an empty name would
  // leave nothing but the extension.
  if (!name[0] || IsSeparator(name[0])) return false;
  for (const char* p = name; *p; p += CScript::CharLength(p)) {
    if (CScript::CharLength(p) == 2) continue;  // a trail byte 0x5C is no separator
    // Refuses separators anywhere, drive colons, and two dots in a row even in the middle of a
    // name, so "a..b" is turned down as well.
    if (IsSeparator(*p) || *p == ':' || (p[0] == '.' && p[1] == '.')) return false;
  }
  return true;
}

const LogicalFont* MessageFont() { return MainForm ? &MainForm->MessageFonts[0] : nullptr; }

// An index outside the flags reads as 0 instead of reaching past the array.
uint8_t LinkFlag(int32_t index) { return index >= 0 && index < FLAG_COUNT ? SaveData.Flags[index] : 0; }
int32_t LinkSlotToObject(int32_t slot) { return Script ? Script->SlotToObject(slot) : -1; }
bool LinkDecidePressed() { return (InputPressedMask & INPUT_DECIDE) != 0; }
// Clears the held bit alone; a press still waiting in InputPressedMask remains for
// LinkDecidePressed to see.
void LinkClearDecideHeld() { InputHeldMask &= ~INPUT_DECIDE; }
bool LinkBackgroundOff() { return DebugBackgroundOff != 0; }
bool LinkRunning() { return Script != nullptr; }
void LinkPumpFrame() {
  if (Script) Script->PumpFrame();
}
void LinkEndSkip() {
  if (Script) Script->SetSkipMode(false);
}
}  // namespace

// Gives the display side plain functions, through which it reaches flags, input and the
// interpreter. Those that need Script test it at each call, so the links can be installed before
// an interpreter exists and stay usable after it is gone.
bool CScript::InstallDisplayGameLink() {
  DisplayGameLink link;
  link.flag = LinkFlag;
  link.slotToObject = LinkSlotToObject;
  link.decidePressed = LinkDecidePressed;
  link.clearDecideHeld = LinkClearDecideHeld;
  link.backgroundOff = LinkBackgroundOff;
  SetDisplayGameLink(link);
  DisplayInterpreterLink interpreter;
  interpreter.running = LinkRunning;
  interpreter.pumpFrame = LinkPumpFrame;
  interpreter.endSkip = LinkEndSkip;
  SetDisplayInterpreterLink(interpreter);
  return true;
}

// ---------------------------------------------------------------- slots

int32_t CScript::PositionToSlot(int32_t code) {
  // The codes -1, -2 and -3 stand for the back layers in slots 5, 6 and 7. Any code not listed, 4
  // included, means the front slot, so the result is a valid slot for every input.
  switch (code) {
    case 0: case 1: case 2: case 3: return code;
    case -1: return 5;
    case -2: return 6;
    case -3: return 7;
    default: return 4;
  }
}

// Slot 1 has two possible sprites, and the mode flag decides between them at the moment of the
// call; a result kept across a mode change can be out of date. Slots not listed, 4 among them,
// give the front sprite and not an error.
int32_t CScript::SlotToObject(int32_t slot) const {
  switch (slot) {
    case 0: return OBJ_BACKGROUND;
    case 1: return CentreMode() == MODE_FRONT ? OBJ_CENTRE_FRONT : OBJ_CENTRE_BEHIND;
    case 2: return OBJ_LEFT;
    case 3: return OBJ_RIGHT;
    case 5: return OBJ_BACK1;
    case 6: return OBJ_BACK2;
    case 7: return OBJ_BACK3;
    default: return OBJ_FRONT;
  }
}

// The way back from SlotToObject, with both centre sprites folded into slot 1. Cross-fade partners
// and the overlay have no slot and give -1, which the recording helpers ignore, so effects on them
// leave the record alone.
int32_t CScript::ObjectToSlot(int32_t object) {
  switch (object) {
    case OBJ_BACKGROUND: return 0;
    case OBJ_BACK1: return 5;
    case OBJ_BACK2: return 6;
    case OBJ_BACK3: return 7;
    case OBJ_CENTRE_BEHIND: case OBJ_CENTRE_FRONT: return 1;
    case OBJ_LEFT: return 2;
    case OBJ_RIGHT: return 3;
    case OBJ_FRONT: return 4;
    default: return -1;
  }
}

// Restores the neutral state of a layer: full brightness and alpha, scale 1, no movement. The
// slot's name is not touched. Without a record of its own the call works on SaveData.
void CScript::ResetLayerSlot(int32_t slot, tagSAVE_DATA* record) {
  if (slot < 0 || slot >= SLOT_COUNT) return;
  tagSAVE_DATA& r = record ? *record : SaveData;
  r.SlotX[slot] = 0;
  r.SlotY[slot] = 0;
  r.SlotBrightness[slot] = 255;
  r.SlotAlpha[slot] = 255;
  r.SlotVelocityX[slot] = 0;
  r.SlotVelocityY[slot] = 0;
  r.SlotTiling[slot] = 0;
  r.SlotAngle[slot] = 0;
  r.SlotScaleX[slot] = 1.0f;
  r.SlotScaleY[slot] = 1.0f;
  r.SlotScaleAnchor[slot] = 0;
  r.SlotRotateCentre[slot] = 0;
  r.SlotAnimMode[slot] = 0;
  r.SlotFrameTime[slot] = 1;
  r.SlotOrbitStep[slot] = 0.0f;
  r.SlotOrbitTilt[slot] = 0;
  r.SlotOrbitRadiusX[slot] = 0;
  r.SlotOrbitRadiusY[slot] = 0;
  r.SlotOrbitAngle[slot] = 90.0f;
  r.SlotRainDrops[slot] = 0;
}

// ---------------------------------------------------------------- placing pictures

void CScript::RecordSlotPicture(int32_t slot, const char* picture) {
  if (slot < 0 || slot >= SLOT_COUNT) return;
  // Must come before anything else is stored for the slot: it wipes the animation mode set below
  // and the position, velocity and tiling that PlaceImage writes after this call.
  ResetLayerSlot(slot);
  SetCell(SaveData.SlotName[slot], sizeof SaveData.SlotName[slot], picture);
  // Shown, a picture plays its frames once and stays on the last one.
  if (picture[0]) SaveData.SlotAnimMode[slot] = static_cast<uint8_t>(AnimMode::LOOP_NONE);
}

bool CScript::PlaceImage(int32_t object, const char* picture, const char* transition, int32_t x, int32_t y,
                         int32_t velocityX, int32_t velocityY, int32_t tiling) {
  // Both centre sprites share slot 1, so the record would not notice a missed mapping, but
  // ShowImage uses the object directly as an index into the sprites.
  MapCentreObject(object, CentreMode());
  int32_t slot = ObjectToSlot(object);
  if (slot >= 0) {
    RecordSlotPicture(slot, picture);
    SaveData.SlotX[slot] = x;
    SaveData.SlotY[slot] = y;
    SaveData.SlotVelocityX[slot] = velocityX;
    SaveData.SlotVelocityY[slot] = velocityY;
    SaveData.SlotTiling[slot] = static_cast<uint8_t>(tiling);
  }
  if (FastForward) {
    // What the showing would do to the record: only a fade-out changes it.
    bool out = std::strcmp(transition, FADE_OUT) == 0 ||
               (!picture[0] && std::strcmp(transition, FADE_CROSS) == 0);
    // In fast-forward this runs no frames: StartTransition forgets the centre's name, and
    // RunTransition returns after updating the record.
    if (out) StartTransition(FADE_OUT, object, -1, -1, -1, 1);
    return true;
  }
  return ShowImage(object, picture, transition, x, y);
}

bool CScript::ShowImage(int32_t object, const char* picture, const char* transition, int32_t x, int32_t y) {
  const bool named = picture[0] != 0;
  auto is = [transition](const char* name) { return std::strcmp(transition, name) == 0; };
  // Without a picture, FADE_NONE removes the sprite and presents a frame at once, while FADE_SET
  // removes it and leaves the change to the next frame presented.
  if (!named && is(FADE_NONE)) {
    ReleaseSprite(object);
    PresentFrame(1);
    return true;
  }
  if (!named && is(FADE_SET)) {
    ReleaseSprite(object);
    return true;
  }
  // A fade-out works on the picture already on the sprite, so a name given with it is not loaded.
  if (is(FADE_OUT) || (!named && is(FADE_CROSS))) {
    StartTransition(FADE_OUT, object, -1, -1, -1, 1);
    return true;
  }
  // These move out the picture that is there now, so they too must branch off before any loading.
  if (is(SCROLL_LEFT_OUT) || is(SCROLL_RIGHT_OUT)) {
    StartTransition(transition, object, -1, -1, -1, 1);
    return true;
  }

  // The 16 extra bytes hold the folder, the extension and the closing zero around a name of full
  // parameter length.
  char path[PARAMETER_SIZE + 16];
  std::snprintf(path, sizeof path, "cg\\%s.bmp", picture);
  // The .psd name is tried when there is no .bmp; path keeps the name that was found, and
  // LoadImage below uses it.
  bool found = DataFileExists(path, true);
  if (!found) {
    std::snprintf(path, sizeof path, "cg\\%s.psd", picture);
    found = DataFileExists(path, DebugMakeTempData != 0);
  }

  if (is(FADE_CROSS)) {
    // The picture now on screen moves to index object + 1 and becomes the one fading away, while
    // its former partner takes the new picture. For the background, sprites 0 and 1 trade places.
    SwapSpriteOrder(object, object + 1);
    CDIBSprite* partner = SpriteAt(object + 1);
    // A cross-fade from nothing is one from a black screen.
    if (partner && !partner->IsReady() && partner->CreateBox(SCREEN_WIDTH, SCREEN_HEIGHT, 1, true, false)) {
      partner->Bitmap()->Fill(0xFF000000u, 0);
      partner->SetPos(0, 0);
    }
  }

  // Looked up after the swap; an earlier pointer would load the new picture over the old one.
  CDIBSprite* sprite = SpriteAt(object);
  bool loaded = false;
  if (found) {
    if (object == OBJ_BACKGROUND && DebugBackgroundOff) {
      if (sprite) sprite->Show(false);
    } else if (sprite) {
      loaded = sprite->LoadImage(path, false);
    }
  } else if (DebugMakeTempData) {
    loaded = MakePlaceholderImage(object, picture);
  }
  // A picture kept from before has its tint already.
  if (loaded) {
    // Covers the centre, left and right sprites with their partners. The front layer has its own
    // set of tint flags, and background layers are not tinted here.
    if (object >= 10 && object <= 17)
      ApplyLayerTint(object, false);
    else if (object == OBJ_FRONT)
      ApplyLayerTint(object, true);
  }
  if (sprite) {
    // Set before the transition starts, so that its first frame already shows the picture in its
    // place.
    sprite->SetPos(x, y);
    sprite->SetHold(true);
  }

  // Centre, left and right blend in together with the new background. The centre is named as 10
  // here, and StartTransition maps it to the sprite in use.
  if (object == OBJ_BACKGROUND && is(FADE_CROSS))
    return StartTransition(FADE_CROSS, OBJ_BACKGROUND, OBJ_CENTRE_BEHIND, OBJ_LEFT, OBJ_RIGHT, 1);
  return StartTransition(transition, object, -1, -1, -1, 1);
}

bool CScript::StartTransition(const char* transition, int32_t o1, int32_t o2, int32_t o3, int32_t o4,
                              int32_t divisor) {
  const uint8_t mode = CentreMode();
  // Unused arguments of -1 pass through unchanged.
  for (int32_t* o : {&o1, &o2, &o3, &o4}) MapCentreObject(*o, mode);
  // Done ahead of RunTransition, so the centre's name is forgotten in fast-forward as well.
  if (std::strcmp(transition, FADE_OUT) == 0 && ObjectToSlot(o1) == 1) ClearSlotName(1);
  return RunTransition(transition, o1, o2, o3, o4, divisor);
}

// ---------------------------------------------------------------- transitions

bool CScript::RunTransition(const char* transition, int32_t o1, int32_t o2, int32_t o3, int32_t o4,
                            int32_t divisor) {
  // The kind is used twice: the first switch runs the frames, the second sets the end state. An
  // effect cut short by the player therefore ends exactly like one that ran its course. A false
  // result means the program is closing, and the end state is then skipped.
  enum Kind { Set, None, Out, Stop, In, In2, MosaicOut, MosaicIn, ScrollLeft, ScrollRight, Cross };
  static const struct {
    const char* name;
    Kind kind;
  } kNames[] = {
      {FADE_SET, Set},     {FADE_NONE, None},        {FADE_OUT, Out},
      {FADE_STOP, Stop},   {FADE_IN, In},            {FADE_IN2, In2},
      {MOSAIC_OUT, MosaicOut}, {MOSAIC_IN, MosaicIn}, {SCROLL_LEFT_OUT, ScrollLeft},
      {SCROLL_RIGHT_OUT, ScrollRight}, {FADE_CROSS, Cross},
  };
  const auto* entry = std::find_if(std::begin(kNames), std::end(kNames),
                                   [transition](const auto& e) { return std::strcmp(e.name, transition) == 0; });
  // An unknown keyword is reported but returns true, so that it is not taken for the program
  // closing.
  if (entry == std::end(kNames)) {
    ReportBadParameter(transition);
    return true;
  }
  const Kind kind = entry->kind;

  // Fast-forward shows nothing: only the record's part of the end state.
  if (FastForward) {
    // The same helper also ends a fade-out that is shown, which keeps both records alike.
    if (kind == Out) RecordFadeOutEnd(o1, o2, o3, o4);
    return true;
  }

  const int32_t listed[4] = {o1, o2, o3, o4};
  // Skips unused arguments, so callers can list fewer than four objects.
  auto forListed = [&listed](auto fn) {
    for (int32_t o : listed)
      if (CDIBSprite* sprite = SpriteAt(o)) fn(sprite);
  };
  const int32_t s = TransitionStep();
  if (divisor < 1) divisor = 1;
  // Kept at 1 or more, since a step of 0 would hold the ramp in place forever. With s = 32 and
  // divisor 4 the step is 8; with s = 1 the division gives 0 and is raised to 1.
  const int32_t fadeStep = std::max(1, s / divisor);

  // One frame of a loop: Go on, Cut short by the player (the end state follows
  // at once), or Close when the program is closing.
  enum Pass { Go, Cut, Close };
  // The tests come before the change, so a pass that is cut or closing neither applies its level
  // nor presents a frame.
  auto frame = [this](auto apply) {
    if (!PumpFrame()) return Close;
    if (EffectCancelTest()) return Cut;
    apply();
    PresentFrame(1);
    return Go;
  };
  // apply(level) once a frame, the level going from `from` by `step` while short
  // of `to`; false when the program is closing.
  auto ramp = [&frame](int32_t from, int32_t to, int32_t step, auto apply) {
    // The limit itself is not applied. From 0 to 256 by 24 the levels are 0, 24 and so on up to
    // 240, and the end state then sets 255. From 255 to 0 by -32 the last level is 31. Levels thus
    // stay within 0 to 255.
    for (int32_t level = from; step > 0 ? level < to : level > to; level += step) {
      Pass p = frame([&] { apply(level); });
      // A cut counts as finished, so the caller goes on to the end state.
      if (p != Go) return p == Cut;
    }
    return true;
  };
  // Fades of the background go through brightness, all others through alpha.
  auto setLevel = [](bool brightness, int32_t level) {
    return [brightness, level](CDIBSprite* x) { brightness ? x->SetBrightness(level) : x->SetAlpha(level); };
  };
  const bool onBackground = o1 == OBJ_BACKGROUND;
  CDIBSprite* const first = SpriteAt(o1);
  bool hadAlpha = false;

  switch (kind) {
    case Set:
      // Presents nothing: what was set up before the call appears with the next frame presented.
      return true;
    case None:
    // Has no frames of its own, but still passes through the end state and the final present.
    case Stop:
      break;
    case Out:
      // With the background the three back layers darken too, because they are released along with
      // it below.
      if (!ramp(255, 0, -fadeStep, [&](int32_t level) {
            if (onBackground)
              for (int32_t back : {2, 4, 6})
                if (CDIBSprite* b = SpriteAt(back)) b->SetBrightness(level);
            forListed(setLevel(onBackground, level));
          }))
        return false;
      break;
    case In:
    case In2:
      // FADE_IN2 takes a quarter of the table step and ignores the divisor. At speed 0 it goes by
      // 32 and needs 8 frames, where FADE_IN with divisor 1 goes by 128 and needs 2.
      if (!ramp(0, 256, kind == In ? fadeStep : std::max(1, s / 4), [&](int32_t level) {
            if (!onBackground) return forListed(setLevel(false, level));
            if (first) first->SetBrightness(level);
            for (int32_t o : {o2, o3, o4})
              if (CDIBSprite* x = SpriteAt(o)) {
                x->SetBrightness(level);
                // These sprites rise through brightness, so an alpha left low by an earlier fade
                // would keep them faint or hidden.
                x->SetAlpha(255);
              }
          }))
        return false;
      break;
    case MosaicOut:
    case MosaicIn: {
      auto mosaic = [first](int32_t level) {
        if (first) first->SetMosaic(level);
      };
      // Mosaics use the full table step; the divisor has no effect on them.
      if (!(kind == MosaicOut ? ramp(0, 255, s, mosaic) : ramp(255, 0, -s, mosaic))) return false;
      break;
    }
    case ScrollLeft:
    case ScrollRight: {
      // A sprite without a picture has nothing to move out: it leaves at once.
      if (!first || !first->IsReady()) break;
      // Three pixels for each unit of the table step. At speed 0 a picture at x = 0 moves to -384,
      // -768 and -1152, and the loop ends after the third frame.
      const int32_t step = kind == ScrollLeft ? -3 * s : 3 * s;
      for (;;) {
        int32_t next = 0;
        Pass p = frame([&] {
          next = first->X() + step;
          first->SetPos(next, first->Y());
        });
        if (p == Close) return false;
        // The cut must be tested first: in that case next was not updated and still holds 0.
        if (p == Cut || (kind == ScrollLeft ? next <= -800 : next >= 800)) break;
      }
      break;
    }
    case Cross:
      // Opaque pictures blend only while marked as having alpha.
      hadAlpha = first && first->HasAlpha();
      if (first) first->SetHasAlpha(true);
      if (CDIBSprite* partner = SpriteAt(o1 + 1)) partner->SetHasAlpha(true);
      if (!ramp(0, 256, s, [&](int32_t level) {
            // A background keeps its alpha during the blend, and the old picture at o1 + 1 fades
            // away. For other layers the new picture rises while the old one falls.
            if (first && !onBackground) first->SetAlpha(level);
            if (CDIBSprite* partner = SpriteAt(o1 + 1)) partner->SetAlpha(255 - level);
            for (int32_t o : {o2, o3, o4})
              if (CDIBSprite* x = SpriteAt(o)) x->SetAlpha(level);
          }))
        return false;
      break;
  }

  switch (kind) {
    case Out:
      ReleaseSprite(o1);
      if (onBackground)
        for (int32_t back : {2, 4, 6}) ReleaseSprite(back);
      for (int32_t o : {o2, o3, o4})
        if (o >= 0) ReleaseSprite(o);
      // Follows the releases above one for one; a change to either list needs the same change in
      // RecordFadeOutEnd.
      RecordFadeOutEnd(o1, o2, o3, o4);
      break;
    case Stop:
      // Makes the sprites dark or transparent but keeps their pictures loaded, so a later fade-in
      // can bring them back.
      forListed(setLevel(onBackground, 0));
      break;
    case In:
    case In2:
      // Needed even after a full ramp, whose last level can lie well below 255.
      forListed(setLevel(onBackground, 255));
      break;
    case MosaicOut:
    case MosaicIn:
      if (first) first->SetMosaic(kind == MosaicOut ? 255 : 0);
      break;
    case ScrollLeft:
    case ScrollRight:
      ReleaseSprite(o1);
      break;
    case Cross:
      forListed(setLevel(false, 255));
      // The old picture is no longer needed once the new one is fully opaque.
      ReleaseSprite(o1 + 1);
      if (first) first->SetHasAlpha(hadAlpha);
      break;
    default:
      break;
  }
  if ((kind == In || kind == In2 || kind == Cross) && !PumpFrame()) return false;
  // Shows the end state, which no frame of the loops has presented, in particular after a cut.
  PresentFrame(1);
  return true;
}

// ---------------------------------------------------------------- tints

void CScript::ApplyLayerTint(int32_t object, bool front) {
  CDIBSprite* sprite = SpriteAt(object);
  if (!sprite) return;
  // The flags are bytes holding signed values: 246 is read as -10.
  auto flag = [](int f) { return static_cast<int8_t>(SaveData.Flags[f]); };
  if (front) {
    const int f = FLAG_RGB4_RED;
    if (flag(f) || flag(f + 1) || flag(f + 2)) sprite->Tint(flag(f), flag(f + 1), flag(f + 2));
    return;
  }
  const int h = FLAG_HSV_HUE;
  // Doubling lets a signed byte cover hue shifts from -256 to 254. The HSV change comes before the
  // tint, and the two orders would give different colours.
  if (flag(h) || flag(h + 1) || flag(h + 2)) sprite->AdjustHsv(2 * flag(h), flag(h + 1), flag(h + 2));
  const int t = FLAG_RGB_EX_RED;
  if (flag(t) || flag(t + 1) || flag(t + 2)) sprite->Tint(flag(t), flag(t + 1), flag(t + 2));
}

// Stores the tint for character pictures loaded later; ApplyLayerTint reads these flags when it
// runs, and sprites already loaded are not changed here. With clear set, an empty name or a name
// not in the table, the flags become 0, so the tint of the previous background does not linger.
void CScript::LookupTintByName(const char* picture, bool clear) {
  const int8_t* triple = nullptr;
  if (!clear && picture[0]) {
    for (int32_t i = 0; i < BG_TINT_ROWS_MAX && BackgroundTintTable[i].name; ++i) {
      // The whole name must match apart from case: "BG01B" finds index 1, while "bg01" finds
      // nothing.
      if (EqualIgnoringAsciiCase(BackgroundTintTable[i].name, picture)) {
        triple = BackgroundTints[BackgroundTintTable[i].tint];
        break;
      }
    }
  }
  for (int i = 0; i < 3; ++i) SaveData.Flags[FLAG_RGB_EX_RED + i] = triple ? static_cast<uint8_t>(triple[i]) : 0;
}

// ---------------------------------------------------------------- debug placeholder

bool CScript::MakePlaceholderImage(int32_t object, const char* picture) {
  CDIBSprite* sprite = SpriteAt(object);
  if (!sprite || !sprite->CreateBox(SCREEN_WIDTH, SCREEN_HEIGHT, 1, true, false)) return false;
  sprite->Bitmap()->Fill(0xFF000000u, 0);
  sprite->SetHasAlpha(true);
  // The partner sprite serves as a scratch pad: it draws the name into the placeholder's bitmap
  // and is then released.
  if (CDIBSprite* partner = SpriteAt(object + 1)) {
    // Counts two bytes to a column and adds one for an odd byte: the 5 bytes of "bg01a" give 3
    // columns.
    const int32_t columns = static_cast<int32_t>(std::strlen(picture) / 2 + 1);
    if (partner->SetText(picture, MessageFont(), 0xFFFFFF, 28, 36, columns, 1, false)) {
      tagTEXT_DRAW draw{partner, nullptr, sprite->Bitmap(), 0, -1, 0};
      partner->DrawMessage(draw);
    }
    partner->Release();
  }
  // The name comes from the script: only plain names inside cg are written.
  if (!SafePictureName(picture)) return true;
  char path[PARAMETER_SIZE + 16];
  std::snprintf(path, sizeof path, "cg\\%s.bmp", picture);
  // Saved under the .bmp path that ShowImage tries first.
  if (sprite->Bitmap()->SaveBmp(path, 0, false)) {
    CFile file;
    if (file.Open(path, GENERIC_READ | GENERIC_WRITE)) file.SetTimeStamp(19990101, 0);
  }
  return true;
}

// ---------------------------------------------------------------- gallery flags

void CScript::MarkImageSeen(const char* picture) {
  const char* value = CgDefines.Find(picture, false);
  if (!value) return;
  // The leading F is optional: "F120" and "120" both name flag 120.
  if (*value == 'F') ++value;
  // Read as a decimal number; other text names flag 0.
  int64_t n = 0;
  for (; *value >= '0' && *value <= '9'; ++value) {
    n = n * 10 + (*value - '0');
    // Tested after every digit, so n stays a valid index and a long row of digits cannot overflow
    // it.
    if (n >= FLAG_COUNT) return;
  }
  SaveData.Flags[n] = 1;
  UpdateFlagFile(0);
}
