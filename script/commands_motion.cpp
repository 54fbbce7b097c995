// Fades, positions, alpha and moves of the pictures already shown: scene fades,
// greying, placing, blocking and free moves, brightness and opacity, the mask
// band, the scroll of a tall picture, and the waits for motion to come to rest.
// Scene fades: n = {withBackground, readTransition, divisor}, text =
// {transition}. posi: n = {given, position, x, y}. move_xyset*: n = {given,
// position, x, y, frames, brightnessStep, alphaStep, withOrbit}. move_xywait:
// n = {given, position}. set_alpha*: n = {faded}. all_wait: n = {given}.
//
// The record holds the end state of every change, never a motion, so a save
// taken during a move shows the layer where it was going.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "graphics/dib.h"
#include "graphics/sprite.h"
#include "script/command_table.h"
#include "script/layers.h"
#include "script/save_data.h"
#include "script/script.h"

namespace {
int32_t ClampToInt32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Brightness and alpha are bytes in the record and on the screen alike.
int32_t ClampLevel(int32_t v) { return std::clamp(v, 0, 255); }

// A step of more than a whole level ends in one frame all the same; kept within
// a level it never overflows the sprite's sums.
int32_t ClampLevelStep(int32_t v) { return std::clamp(v, -255, 255); }

bool FreeMoveRunning(CDIBSprite& s) {
  return s.VelocityX() != 0 || s.VelocityY() != 0 || s.AlphaStep() != 0 || s.BrightnessStep() != 0;
}

// At rest: a holding animation on its last frame, no scale, turn or level
// steps, and unless the picture tiles, no drift.
bool InMotion(CDIBSprite& s) {
  if (s.Hold() && !s.AtLastFrame()) return true;
  if (s.ScaleStepX() != 0.0f || s.ScaleStepY() != 0.0f || s.AngleStep() != 0.0f) return true;
  if (s.AlphaStep() != 0 || s.BrightnessStep() != 0) return true;
  return s.Tiling() == NOLOOP && (s.VelocityX() != 0 || s.VelocityY() != 0);
}
}  // namespace

CDIBSprite* CScript::LayerSprite(int32_t slot) const {
  const int32_t object = SlotToObject(slot);
  return object >= 0 && object < SPRITE_COUNT ? Sprites[object] : nullptr;
}

void CScript::WaitForRest(CDIBSprite* sprite, bool clickFirst, bool (*moving)(CDIBSprite&)) {
  for (;;) {
    if (!PumpFrame()) return;
    if (clickFirst && EffectCancelTestClickFirst()) return;
    PresentFrame(1);
    if (!clickFirst && EffectCancelTest()) return;
    // Sprites advance only while drawn: a hidden one would never arrive.
    if (!sprite || !sprite->IsVisible() || !moving(*sprite)) return;
  }
}

// ---------------------------------------------------------------- scene fades

int CScript::CmdFade(const CommandArgs& args) {
  SkipWord();
  const char* transition = args.text[0];
  char text[PARAMETER_SIZE];
  if (args.n[1] || !transition) {
    ReadParameter(text);
    transition = text;
  }
  // Fast-forward takes the same road: the transition then only records its end.
  FadeScene(args.n[0] != 0, transition, args.n[2]);
  return 1;
}

int CScript::CmdMono(const CommandArgs&) {
  SkipWord();
  const int32_t index = ReadNumber();
  char keyword[PARAMETER_SIZE];
  ReadParameter(keyword);
  if (FastForward) return 1;
  bool grey;
  if (std::strcmp(keyword, "SET") == 0) {
    grey = true;
  } else if (std::strcmp(keyword, "RESET") == 0) {
    grey = false;
  } else {
    ReportBadParameter(keyword);
    return 0;
  }
  if (index >= 0 && index < SPRITE_COUNT && Sprites[index]) Sprites[index]->SetGrey(grey);
  return 1;
}

// ---------------------------------------------------------------- positions

int CScript::CmdPosi(const CommandArgs& args) {
  int32_t position = args.n[1], x = args.n[2], y = args.n[3];
  if (!args.n[0]) {
    SkipWord();
    position = ReadNumber();
    x = ReadNumber();
    y = ReadNumber();
  }
  const int32_t slot = PositionToSlot(position);
  SaveData.SlotX[slot] = x;
  SaveData.SlotY[slot] = y;
  if (CDIBSprite* sprite = LayerSprite(slot)) sprite->SetPos(x, y);
  return 1;
}

int CScript::CmdMask(const CommandArgs&) {
  SkipWord();
  const int32_t top = ReadNumber();
  const int32_t bottom = ReadNumber();
  SaveData.Flags[FLAG_MASK_TOP] = static_cast<uint8_t>(top / 8);
  SaveData.Flags[FLAG_MASK_TOP + 1] = static_cast<uint8_t>(bottom / 8);
  return 1;
}

bool CScript::MoveLayerY(int32_t object, int32_t targetY, int32_t step) {
  CDIBSprite* sprite = object >= 0 && object < SPRITE_COUNT ? Sprites[object] : nullptr;
  if (!sprite) return true;
  const int32_t x = sprite->X();
  int64_t y = sprite->Y();
  for (;;) {
    if (!PumpFrame()) return false;
    if (EffectCancelTest()) break;
    y += step;
    // A step of 0 would never arrive: it ends at once at the target.
    if (step == 0 || (step > 0 && y >= targetY) || (step < 0 && y <= targetY)) break;
    sprite->SetPos(x, static_cast<int32_t>(y));
    PresentFrame(1);
  }
  sprite->SetPos(x, targetY);
  PresentFrame(1);
  return true;
}

int CScript::CmdMoveYPosi(const CommandArgs&) {
  SkipWord();
  const int32_t position = ReadNumber();
  const int32_t y = ReadNumber();
  const int32_t step = ReadNumber();
  const int32_t slot = PositionToSlot(position);
  SaveData.SlotY[slot] = y;
  CDIBSprite* sprite = LayerSprite(slot);
  if (FastForward) {
    if (sprite) sprite->SetPos(sprite->X(), y);
    return 1;
  }
  MoveLayerY(SlotToObject(slot), y, step);
  return 1;
}

bool CScript::MoveLayerXY(int32_t object, int32_t x, int32_t y, int32_t frames) {
  CDIBSprite* sprite = object >= 0 && object < SPRITE_COUNT ? Sprites[object] : nullptr;
  if (!sprite) return true;
  // The sprite keeps 16-bit pixels.
  x = static_cast<int16_t>(x);
  y = static_cast<int16_t>(y);
  // No frames, or frames that would step away from the target: there at once.
  const int64_t count = std::max(frames, 1);
  const int64_t tx = int64_t{x} * 65536, ty = int64_t{y} * 65536;
  int64_t fx = int64_t{sprite->X()} * 65536, fy = int64_t{sprite->Y()} * 65536;
  const int64_t dx = (tx - fx) / count, dy = (ty - fy) / count;
  // A distance too short for the steps ends after its frames all the same.
  for (int64_t i = 0; i < count; ++i) {
    if (!PumpFrame()) return false;
    if (EffectCancelTest()) break;
    fx += dx;
    fy += dy;
    if ((dx > 0 && fx >= tx) || (dx < 0 && fx <= tx) || (dy > 0 && fy >= ty) || (dy < 0 && fy <= ty)) break;
    sprite->SetPos(static_cast<int32_t>(fx >> 16), static_cast<int32_t>(fy >> 16));
    PresentFrame(1);
  }
  sprite->SetPos(x, y);
  PresentFrame(1);
  return true;
}

int CScript::CmdMoveXYPosi(const CommandArgs&) {
  SkipWord();
  const int32_t position = ReadNumber();
  const int32_t x = ReadNumber();
  const int32_t y = ReadNumber();
  const int32_t frames = ReadNumber();
  const int32_t slot = PositionToSlot(position);
  SaveData.SlotX[slot] = x;
  SaveData.SlotY[slot] = y;
  if (FastForward) {
    if (CDIBSprite* sprite = LayerSprite(slot)) sprite->SetPos(x, y);
    return 1;
  }
  MoveLayerXY(SlotToObject(slot), x, y, frames);
  return 1;
}

// ---------------------------------------------------------------- free moves

int CScript::CmdMoveXYSet(const CommandArgs& args) {
  int32_t position = args.n[1], x = args.n[2], y = args.n[3], frames = args.n[4];
  int32_t brightnessStep = args.n[5], alphaStep = args.n[6];
  const bool withOrbit = args.n[7] != 0;
  int32_t radiusX = 0, radiusY = 0, orbitStep = 0;
  if (!args.n[0]) {
    SkipWord();
    position = ReadNumber();
    x = ReadNumber();
    y = ReadNumber();
    frames = ReadNumber();
    brightnessStep = ReadNumber();
    alphaStep = ReadNumber();
    if (withOrbit) {
      // The record keeps the radii in 16 bits; the sprite gets the same.
      radiusX = std::clamp<int32_t>(ReadNumber(), INT16_MIN, INT16_MAX);
      radiusY = std::clamp<int32_t>(ReadNumber(), INT16_MIN, INT16_MAX);
      orbitStep = ReadNumber();
    }
  }
  const int32_t slot = PositionToSlot(position);
  tagSAVE_DATA& r = SaveData;
  r.SlotX[slot] = x;
  r.SlotY[slot] = y;
  if (brightnessStep) r.SlotBrightness[slot] = brightnessStep > 0 ? 255 : 0;
  if (alphaStep) r.SlotAlpha[slot] = alphaStep > 0 ? 255 : 0;
  r.SlotTiling[slot] = 0;
  r.SlotVelocityX[slot] = 0;
  r.SlotVelocityY[slot] = 0;
  if (withOrbit) {
    r.SlotOrbitStep[slot] = static_cast<float>(orbitStep);
    r.SlotOrbitTilt[slot] = 0;
    r.SlotOrbitRadiusX[slot] = static_cast<int16_t>(radiusX);
    r.SlotOrbitRadiusY[slot] = static_cast<int16_t>(radiusY);
    r.SlotOrbitAngle[slot] = 90.0f;
  }
  if (FastForward) return 1;

  CDIBSprite* sprite = LayerSprite(slot);
  if (!sprite) return 1;
  if (withOrbit) {
    sprite->SetOrbit(static_cast<float>(orbitStep), 0);
    sprite->SetOrbitRadius(radiusX, radiusY);
  }
  // A zero step leaves that level, and any fade of it still running, alone.
  brightnessStep = ClampLevelStep(brightnessStep);
  alphaStep = ClampLevelStep(alphaStep);
  // No frames, or fewer (which would drift away from the target for ever): there at once.
  if (frames <= 0) {
    sprite->SetPos(x, y);
    if (brightnessStep) sprite->SetBrightness(brightnessStep > 0 ? 255 : 0);
    if (alphaStep) sprite->SetAlpha(alphaStep > 0 ? 255 : 0);
    return 1;
  }
  sprite->SetTarget(x, y);
  if (brightnessStep) {
    sprite->SetBrightness(brightnessStep > 0 ? 0 : 255);
    sprite->SetBrightnessStep(brightnessStep);
  }
  if (alphaStep) {
    sprite->SetAlpha(alphaStep > 0 ? 0 : 255);
    sprite->FadeTo(alphaStep > 0 ? 255 : 0, alphaStep);
  }
  // 16.16 velocities: the distance times 65536 needs more than 32 bits.
  const int64_t vx = (int64_t{x} - sprite->X()) * 65536 / frames;
  const int64_t vy = (int64_t{y} - sprite->Y()) * 65536 / frames;
  sprite->SetVelocity(ClampToInt32(vx), ClampToInt32(vy));
  return 1;
}

int CScript::CmdMoveXYWait(const CommandArgs& args) {
  int32_t position = args.n[1];
  if (!args.n[0]) {
    SkipWord();
    position = ReadNumber();
  }
  if (FastForward) return 1;
  WaitForRest(LayerSprite(PositionToSlot(position)), false, FreeMoveRunning);
  // Every free move ends exactly in its recorded state, also after a cancel.
  for (int32_t slot = 0; slot < SLOT_COUNT; ++slot) {
    CDIBSprite* sprite = LayerSprite(slot);
    if (!sprite || sprite->Tiling() != NOLOOP) continue;
    sprite->SetPos(SaveData.SlotX[slot], SaveData.SlotY[slot]);
    sprite->SetAlpha(SaveData.SlotAlpha[slot]);
    sprite->SetBrightness(SaveData.SlotBrightness[slot]);
  }
  return 1;
}

// ---------------------------------------------------------------- levels

int CScript::CmdSetAllFade(const CommandArgs&) {
  SkipWord();
  char value[PARAMETER_SIZE];
  ReadParameter(value);
  return 1;
}

int CScript::CmdSetFade(const CommandArgs&) {
  SkipWord();
  const int32_t position = ReadNumber();
  const int32_t level = ClampLevel(ReadNumber());
  const int32_t slot = PositionToSlot(position);
  SaveData.SlotBrightness[slot] = static_cast<uint8_t>(level);
  if (CDIBSprite* sprite = LayerSprite(slot)) sprite->SetBrightness(level);
  return 1;
}

int CScript::CmdSetAlpha(const CommandArgs& args) {
  SkipWord();
  const bool faded = args.n[0] != 0;
  const int32_t position = ReadNumber();
  const int32_t alpha = ClampLevel(ReadNumber());
  const int32_t speed = faded ? ReadNumber() : 0;
  const int32_t slot = PositionToSlot(position);
  SaveData.SlotAlpha[slot] = static_cast<uint8_t>(alpha);
  if (FastForward) return 1;
  CDIBSprite* sprite = LayerSprite(slot);
  if (!sprite) return 1;
  if (!faded) {
    sprite->SetAlpha(alpha);
    return 1;
  }
  // No cancel: the fade runs its course. |INT32_MIN| needs 64 bits.
  int64_t level = sprite->Alpha();
  int64_t step = std::llabs(int64_t{speed});
  if (alpha < level) step = -step;
  for (;;) {
    if (!PumpFrame()) return 0;
    level += step;
    // Speed 0 would never arrive: it sets the alpha at once.
    if (step == 0 || (step > 0 && level >= alpha) || (step < 0 && level <= alpha)) break;
    sprite->SetAlpha(static_cast<int32_t>(level));
    PresentFrame(1);
  }
  sprite->SetAlpha(alpha);
  PresentFrame(1);
  return 1;
}

int CScript::CmdScroll(const CommandArgs&) {
  SkipWord();
  const int32_t position = ReadNumber();
  char mode[PARAMETER_SIZE];
  ReadParameter(mode);
  const int32_t slot = PositionToSlot(position);
  SaveData.SlotY[slot] = 0;
  if (FastForward) {
    if (CDIBSprite* sprite = LayerSprite(slot)) sprite->SetPos(sprite->X(), 0);
    return 1;
  }
  if (std::strcmp(mode, "UP") != 0 && std::strcmp(mode, "SCROLL_UP") != 0 && std::strcmp(mode, "SCROLL_DOWN") != 0) {
    ReportBadParameter(mode);
    return 0;
  }
  MoveLayerY(SlotToObject(slot), 0, 5);
  return 1;
}

// ---------------------------------------------------------------- waiting for rest

int CScript::CmdAllWait(const CommandArgs& args) {
  if (!args.n[0]) SkipWord();
  if (FastForward) return 1;
  auto atRest = [this] {
    if (Display && Display->ScrollStep() != 0) return false;
    for (int32_t slot = 0; slot < SLOT_COUNT; ++slot) {
      CDIBSprite* sprite = LayerSprite(slot);
      // Sprites advance only while drawn: a hidden one would never arrive.
      if (sprite && sprite->IsVisible() && InMotion(*sprite)) return false;
    }
    return true;
  };
  for (;;) {
    if (PollWaitFrame(true, true)) return 1;
    if (EffectCancelTest() || atRest()) break;
  }
  const tagSAVE_DATA& r = SaveData;
  for (int32_t slot = 0; slot < SLOT_COUNT; ++slot) {
    CDIBSprite* sprite = LayerSprite(slot);
    if (!sprite) continue;
    if (sprite->Hold()) sprite->SetFrame(sprite->LastFrame());
    sprite->SetScale(r.SlotScaleX[slot], r.SlotScaleY[slot]);
    sprite->SetAngle(r.SlotAngle[slot]);
    sprite->SetAlpha(r.SlotAlpha[slot]);
    sprite->SetBrightness(r.SlotBrightness[slot]);
    if (sprite->Tiling() == NOLOOP) sprite->SetPos(r.SlotX[slot], r.SlotY[slot]);
  }
  if (Display) Display->SetScroll(Display->ScrollTarget());
  return 1;
}

namespace {
const CommandEntry kMotionRows[] = {
    {"sp_fade", &CScript::CmdFade, {{0, 1, 1}, {nullptr}}, 0},
    {"sp_fade_out", &CScript::CmdFade, {{0, 0, 1}, {FADE_OUT}}, 1},
    {"sp_fade_in", &CScript::CmdFade, {{0, 0, 1}, {FADE_IN}}, 0},
    {"sp_fo", &CScript::CmdFade, {{0, 0, 1}, {FADE_OUT}}, 1},
    {"fade", &CScript::CmdFade, {{1, 1, 1}, {nullptr}}, 0},
    {"fade_out", &CScript::CmdFade, {{1, 0, 1}, {FADE_OUT}}, 1},
    {"fade_in", &CScript::CmdFade, {{1, 0, 1}, {FADE_IN}}, 0},
    {"fo", &CScript::CmdFade, {{1, 0, 1}, {FADE_OUT}}, 1},
    {"fo2", &CScript::CmdFade, {{1, 0, 2}, {FADE_OUT}}, 1},
    {"fi", &CScript::CmdFade, {{1, 0, 1}, {FADE_IN}}, 0},
    {"fi2", &CScript::CmdFade, {{1, 0, 2}, {FADE_IN}}, 0},
    {"mono", &CScript::CmdMono, {}, 1},
    {"mask", &CScript::CmdMask, {}, 0},
    {"move_yposi", &CScript::CmdMoveYPosi, {}, 1},
    {"move_xyposi", &CScript::CmdMoveXYPosi, {}, 1},
    {"set_all_fade", &CScript::CmdSetAllFade, {}, 0},
    {"set_fade", &CScript::CmdSetFade, {}, 0},
    {"scroll", &CScript::CmdScroll, {}, 1},
    {"posi", &CScript::CmdPosi, {{0, 0, 0, 0}, {}}, 0},
    {"move_xyset", &CScript::CmdMoveXYSet, {{0, 0, 0, 0, 0, 0, 0, 0}, {}}, 0},
    {"move_xyset2", &CScript::CmdMoveXYSet, {{0, 0, 0, 0, 0, 0, 0, 1}, {}}, 0},
    {"move_xywait", &CScript::CmdMoveXYWait, {{0, 0}, {}}, 1},
    {"set_alpha", &CScript::CmdSetAlpha, {{0}, {}}, 0},
    {"set_alpha2", &CScript::CmdSetAlpha, {{1}, {}}, 1},
    {"all_wait", &CScript::CmdAllWait, {{0}, {}}, 0},
};
}  // namespace

KALENO_COMMAND_FAMILY(MotionCommands, kMotionRows);
