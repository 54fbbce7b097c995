// Zoom, rotation, mosaic, the orbit ("sin_cos"), drift, free fades, rain, the
// sideways slide of the three characters, pictures loaded hidden and shown
// later, and the scene flattened into one layer.
// slide_*: n = {to the left}.
//
// Rotation, the orbit, the tilings, rain and the snapshot are drawn only by the
// Direct3D path; the commands record and set them in either mode. Decimal
// parameters that are not finite take the slot's default, and all are kept
// within ranges in which the drawing's arithmetic stays exact.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics/dib.h"
#include "graphics/sprite.h"
#include "script/command_table.h"
#include "script/layers.h"
#include "script/save_data.h"
#include "script/script.h"

namespace {
constexpr float kDegToRad = 0.017453292f;
// Scales beyond this are a picture larger than any screen.
constexpr double kScaleLimit = 64;
// Degrees: an orbit's step per frame and its start angle.
constexpr double kOrbitStepLimit = 3600;
constexpr double kAngleLimit = 1e6;
// Pixels per frame: times 65536 this still fits a 16.16 velocity.
constexpr double kLoopSpeedLimit = 32767;

int32_t ClampToInt32(double v) {
  return static_cast<int32_t>(std::clamp(std::trunc(v), static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}
int16_t ClampToInt16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

// The record keeps an angle in 16 bits: one beyond them is kept as the same
// angle within a turn, so the record and the screen agree.
int16_t AngleCell(int32_t degrees) {
  return static_cast<int16_t>(degrees >= INT16_MIN && degrees <= INT16_MAX ? degrees : degrees % 360);
}

// The index of a keyword in the list, or -1.
template <size_t N>
int32_t Keyword(const char* word, const char* const (&list)[N]) {
  for (size_t i = 0; i < N; ++i)
    if (std::strcmp(word, list[i]) == 0) return static_cast<int32_t>(i);
  return -1;
}

bool Scaling(CDIBSprite& s) { return s.ScaleStepX() != 0.0f || s.ScaleStepY() != 0.0f; }
bool Turning(CDIBSprite& s) { return s.AngleStep() != 0.0f; }
bool Fading(CDIBSprite& s) { return s.AlphaStep() != 0; }

// One scale step, never past the target.
float StepToward(float value, float step, float target) {
  value += step;
  return (step > 0 && value > target) || (step < 0 && value < target) ? target : value;
}

// Records a drift of the given speed in pixels per frame along the angle, in 16.16.
void RecordDrift(int32_t slot, double angle, float speed) {
  const double theta = angle * static_cast<double>(kDegToRad);
  SaveData.SlotVelocityX[slot] = ClampToInt32(static_cast<double>(static_cast<float>(std::cos(theta) * speed)) * 65536);
  SaveData.SlotVelocityY[slot] = ClampToInt32(static_cast<double>(static_cast<float>(-std::sin(theta) * speed)) * 65536);
}

// The speed of a recorded drift along its recorded angle.
float RecordedDriftSpeed(int32_t slot) {
  const double theta = SaveData.SlotAngle[slot] * static_cast<double>(kDegToRad);
  const double along = SaveData.SlotVelocityX[slot] * std::cos(theta) - SaveData.SlotVelocityY[slot] * std::sin(theta);
  return static_cast<float>(along / 65536);
}

// Frames a carousel needs to come back to its start: twice a copy's width at its
// speed, and two more.
int64_t CarouselFrames(CDIBSprite& s) {
  const int64_t v = std::llabs(int64_t{s.VelocityX()});
  const float c = std::cos(s.Angle() * kDegToRad);
  const int64_t d = std::isfinite(c) ? std::llabs(static_cast<int64_t>(c * s.Width())) : 0;
  return (v ? 2 * d * 65536 / v + 1 : 0) + 2;
}
}  // namespace

// ---------------------------------------------------------------- zoom

int CScript::CmdZoom(const CommandArgs&) {
  SkipWord();
  char mode[PARAMETER_SIZE];
  ReadParameter(mode);
  static const char* const kModes[] = {"ZOOM_OUT", "ZOOM_IN"};
  const int32_t m = Keyword(mode, kModes);
  if (m < 0) {
    ReportBadParameter(mode);
    return 1;
  }
  if (FastForward) return 1;
  const bool out = m == 0;
  for (int32_t slot = 0; slot < SLOT_COUNT; ++slot)
    if (CDIBSprite* sprite = LayerSprite(slot)) sprite->SetScaleAnchor(ScaleAnchor::DISPLAY_CENTER);
  const tagSAVE_DATA& r = SaveData;
  for (float f = out ? 1.0f : 15.0f; out ? f <= 15.0f : f >= 1.0f; f += out ? 0.5f : -0.5f) {
    for (int32_t slot = 0; slot < SLOT_COUNT; ++slot)
      if (CDIBSprite* sprite = LayerSprite(slot)) sprite->SetScale(f * r.SlotScaleX[slot], f * r.SlotScaleY[slot]);
    PresentFrame(1);
    if (!PumpFrame() || EffectCancelTest()) break;
  }
  for (int32_t slot = 0; slot < SLOT_COUNT; ++slot)
    if (CDIBSprite* sprite = LayerSprite(slot)) sprite->SetScale(r.SlotScaleX[slot], r.SlotScaleY[slot]);
  return 1;
}

int CScript::CmdZoom2(const CommandArgs&) {
  SkipWord();
  const int32_t position = ReadNumber();
  char textX[PARAMETER_SIZE], textY[PARAMETER_SIZE];
  ReadParameter(textX);
  ReadParameter(textY);
  const int32_t frames = ReadNumber();
  const float sx = static_cast<float>(ReadDecimal(textX, -kScaleLimit, kScaleLimit, 1.0));
  const float sy = static_cast<float>(ReadDecimal(textY, -kScaleLimit, kScaleLimit, 1.0));
  const int32_t slot = PositionToSlot(position);
  SaveData.SlotScaleX[slot] = sx;
  SaveData.SlotScaleY[slot] = sy;
  SaveData.SlotScaleAnchor[slot] = ScaleAnchor::OBJECT_UNDER;
  if (FastForward || frames < 0) return 1;
  CDIBSprite* sprite = LayerSprite(slot);
  if (!sprite) return 1;
  sprite->SetScaleAnchor(ScaleAnchor::OBJECT_UNDER);
  if (frames > 0) {
    float x = sprite->ScaleX(), y = sprite->ScaleY();
    const float stepX = (sx - x) / static_cast<float>(frames), stepY = (sy - y) / static_cast<float>(frames);
    // A click does not cut this zoom short.
    for (int32_t i = 0; i < frames; ++i) {
      if (!PumpFrame() || EffectCancelTestNoClick()) break;
      PresentFrame(1);
      x = StepToward(x, stepX, sx);
      y = StepToward(y, stepY, sy);
      sprite->SetScale(x, y);
    }
  }
  sprite->SetScale(sx, sy);
  if (frames > 0) PresentFrame(1);
  return 1;
}

int CScript::CmdZoomSet(const CommandArgs&) {
  SkipWord();
  const int32_t position = ReadNumber();
  char textX[PARAMETER_SIZE], textY[PARAMETER_SIZE], anchorWord[PARAMETER_SIZE];
  ReadParameter(textX);
  ReadParameter(textY);
  const int32_t frames = ReadNumber();
  ReadParameter(anchorWord);
  static const char* const kAnchors[] = {"DISPLAY_CENTER", "OBJECT_UNDER", "OBJECT_CENTER"};
  int32_t anchor = Keyword(anchorWord, kAnchors);
  if (anchor < 0) {
    ReportBadParameter(anchorWord);
    anchor = ScaleAnchor::DISPLAY_CENTER;
  }
  const float sx = static_cast<float>(ReadDecimal(textX, -kScaleLimit, kScaleLimit, 1.0));
  const float sy = static_cast<float>(ReadDecimal(textY, -kScaleLimit, kScaleLimit, 1.0));
  const int32_t slot = PositionToSlot(position);
  SaveData.SlotScaleX[slot] = sx;
  SaveData.SlotScaleY[slot] = sy;
  SaveData.SlotScaleAnchor[slot] = static_cast<uint8_t>(anchor);
  if (FastForward) return 1;
  CDIBSprite* sprite = LayerSprite(slot);
  if (!sprite) return 1;
  sprite->SetScaleAnchor(anchor);
  if (frames == 0) {
    sprite->SetScale(sx, sy);
  } else if (frames > 0) {
    const float x = sprite->ScaleX(), y = sprite->ScaleY();
    sprite->SetScale(x, y);
    sprite->SetScaleTarget(sx, sy);
    sprite->SetScaleStep((sx - x) / static_cast<float>(frames), (sy - y) / static_cast<float>(frames));
  }
  return 1;
}

int CScript::CmdZoomWait(const CommandArgs&) {
  SkipWord();
  const int32_t slot = PositionToSlot(ReadNumber());
  if (FastForward) return 1;
  CDIBSprite* sprite = LayerSprite(slot);
  WaitForRest(sprite, true, Scaling);
  if (sprite) sprite->SetScale(SaveData.SlotScaleX[slot], SaveData.SlotScaleY[slot]);
  return 1;
}

// ---------------------------------------------------------------- mosaic

int CScript::CmdMosaic(const CommandArgs&) {
  SkipWord();
  const int32_t layer = ReadNumber();
  char mode[PARAMETER_SIZE];
  ReadParameter(mode);
  if (FastForward) return 1;
  static const char* const kModes[] = {"MOSAIC_OUTIN", "MOSAIC_OUT", "MOSAIC_IN"};
  const int32_t m = Keyword(mode, kModes);
  if (m < 0) {
    ReportBadParameter(mode);
    return 1;
  }
  // Not a position: 0 the background, n the sprite 10 + 2n.
  const int64_t object = layer == 0 ? 0 : 10 + 2 * int64_t{layer};
  if (object < 0 || object >= SPRITE_COUNT || !Sprites[object]) return 1;
  CDIBSprite* sprite = Sprites[object];
  const int32_t s = TransitionStep();
  enum Pass { Done, Cut, Close };
  // The strength from `from` by `step` while short of `limit`, a frame each.
  auto phase = [&](int32_t from, int32_t limit, int32_t step) {
    for (int32_t level = from; step > 0 ? level < limit : level > limit; level += step) {
      if (!PumpFrame()) return Close;
      if (EffectCancelTest()) return Cut;
      sprite->SetMosaic(level);
      PresentFrame(1);
    }
    return Done;
  };
  Pass p = Done;
  if (m == 0) {
    p = phase(0, 255, s);
    if (p == Done) p = phase(255, 0, -s);
  } else if (m == 1) {
    p = phase(0, 256, s);
  } else {
    p = phase(255, -1, -s);
  }
  if (p == Close) return 0;
  sprite->SetMosaic(m == 1 ? 255 : 0);
  return PresentFrame(1) && PumpFrame() ? 1 : 0;
}

// ---------------------------------------------------------------- rotation

int CScript::CmdRotate(const CommandArgs&) {
  SkipWord();
  const int32_t angle = ReadNumber();
  char mode[PARAMETER_SIZE];
  ReadParameter(mode);
  static const char* const kModes[] = {"ROTATE_SET", "ROTATE_MOVE"};
  const int32_t m = Keyword(mode, kModes);
  if (m < 0) {
    ReportBadParameter(mode);
    return 1;
  }
  tagSAVE_DATA& r = SaveData;
  for (int32_t slot = 0; slot < SLOT_COUNT; ++slot) {
    if (m == 0) {
      r.SlotAngle[slot] = AngleCell(angle);
    } else {
      const int64_t turned = (int64_t{r.SlotAngle[slot]} + angle) % 360;
      r.SlotAngle[slot] = static_cast<int16_t>(turned < 0 ? turned + 360 : turned);
    }
    r.SlotRotateCentre[slot] = RotationCentre::DISPLAY_CENTER;
  }
  if (FastForward) return 1;
  for (int32_t slot = 0; slot < SLOT_COUNT; ++slot)
    if (CDIBSprite* sprite = LayerSprite(slot)) sprite->SetRotationCenter(RotationCentre::DISPLAY_CENTER);
  auto toRecorded = [this, &r] {
    for (int32_t slot = 0; slot < SLOT_COUNT; ++slot)
      if (CDIBSprite* sprite = LayerSprite(slot)) sprite->SetAngle(r.SlotAngle[slot]);
  };
  if (m == 0) {
    toRecorded();
    return 1;
  }
  const int32_t step = std::max(1, TransitionStep() / 2);
  for (int64_t left = angle; left > 0; left -= step) {
    for (int32_t slot = 0; slot < SLOT_COUNT; ++slot)
      if (CDIBSprite* sprite = LayerSprite(slot)) sprite->SetAngle(sprite->Angle() + static_cast<float>(step));
    if (!PumpFrame()) break;
    PresentFrame(1);
    if (EffectCancelTest()) break;
  }
  toRecorded();
  PresentFrame(1);
  return 1;
}

int CScript::CmdRotateSet(const CommandArgs&) {
  SkipWord();
  const int32_t position = ReadNumber();
  const int32_t angle = ReadNumber();
  const int32_t frames = ReadNumber();
  char centreWord[PARAMETER_SIZE];
  ReadParameter(centreWord);
  static const char* const kCentres[] = {"OBJECT_CENTER", "OBJECT_UNDER", "DISPLAY_CENTER"};
  const int32_t centre = Keyword(centreWord, kCentres);
  if (centre < 0) {
    ReportBadParameter(centreWord);
    return 1;
  }
  const int32_t slot = PositionToSlot(position);
  tagSAVE_DATA& r = SaveData;
  const int16_t cell = AngleCell(angle);
  // A carousel drifts along its angle. Its speed is read back from the record,
  // so a scene played live, fast-forwarded or loaded turns it alike.
  if (r.SlotTiling[slot] == LOOP_X) {
    RecordDrift(slot, cell, RecordedDriftSpeed(slot));
  }
  r.SlotAngle[slot] = cell;
  r.SlotRotateCentre[slot] = static_cast<uint8_t>(centre);
  if (FastForward) return 1;
  CDIBSprite* sprite = LayerSprite(slot);
  if (!sprite) return 1;
  sprite->SetRotationCenter(centre);
  if (frames == 0) {
    sprite->SetAngle(cell);
    return 1;
  }
  if (frames < 0) return 1;
  const float step = (static_cast<float>(cell) - sprite->Angle()) / static_cast<float>(frames);
  const bool carousel = sprite->Tiling() == LOOP_X;
  // Frames until `done`, at most `limit`; only the program closing cuts them short.
  auto waitFrames = [this](int64_t limit, auto done) {
    for (int64_t i = 0; i < limit && !done(); ++i) {
      if (!PumpFrame()) return false;
      PresentFrame(1);
    }
    return true;
  };
  if (carousel) {
    // The turn starts where the carousel starts again; a drift that never lands
    // there exactly ends the wait after one round.
    const int32_t start = 512 - sprite->Width() / 2;
    if (!waitFrames(CarouselFrames(*sprite), [&] { return sprite->X() == start; })) return 1;
    sprite->SetVelocity(0, 0);
  }
  sprite->SetAngleTarget(cell);
  sprite->SetAngleStep(step);
  if (carousel) {
    if (!waitFrames(int64_t{frames} + 2, [&] { return sprite->AngleStep() == 0.0f; })) return 1;
    if (sprite->AngleStep() != 0.0f) sprite->SetAngle(cell);
    sprite->SetVelocity(r.SlotVelocityX[slot], r.SlotVelocityY[slot]);
  }
  return 1;
}

int CScript::CmdRotateWait(const CommandArgs&) {
  SkipWord();
  const int32_t slot = PositionToSlot(ReadNumber());
  if (FastForward) return 1;
  CDIBSprite* sprite = LayerSprite(slot);
  WaitForRest(sprite, true, Turning);
  if (sprite) sprite->SetAngle(SaveData.SlotAngle[slot]);
  return 1;
}

// ---------------------------------------------------------------- effect, orbit, drift

int CScript::CmdSetEffect(const CommandArgs&) {
  SkipWord();
  const int32_t position = ReadNumber();
  const int32_t effect = ReadNumber();
  const int32_t slot = PositionToSlot(position);
  SaveData.Flags[slot < 5 ? FLAG_EFFECT_LOW : FLAG_EFFECT_HIGH] =
      effect == 0 ? 0 : static_cast<uint8_t>((slot * 16) | effect);
  CDIBSprite* sprite = LayerSprite(slot);
  if (effect == 0 && sprite) sprite->Release();
  ResetLayerSlot(slot);
  if (!FastForward && sprite) sprite->SetEffect(effect);
  return 1;
}

int CScript::CmdSinCos(const CommandArgs&) {
  SkipWord();
  const int32_t position = ReadNumber();
  const int16_t radiusX = ClampToInt16(ReadNumber());
  const int16_t radiusY = ClampToInt16(ReadNumber());
  char stepText[PARAMETER_SIZE];
  ReadParameter(stepText);
  const int16_t tilt = ClampToInt16(ReadNumber());
  const float step = static_cast<float>(ReadDecimal(stepText, -kOrbitStepLimit, kOrbitStepLimit, 0.0));
  const int32_t slot = PositionToSlot(position);
  tagSAVE_DATA& r = SaveData;
  r.SlotOrbitStep[slot] = step;
  r.SlotOrbitTilt[slot] = tilt;
  r.SlotOrbitRadiusX[slot] = radiusX;
  r.SlotOrbitRadiusY[slot] = radiusY;
  r.SlotOrbitAngle[slot] = 90.0f;
  if (FastForward) return 1;
  if (CDIBSprite* sprite = LayerSprite(slot)) {
    sprite->SetOrbit(step, tilt);
    sprite->SetOrbitRadius(radiusX, radiusY);
  }
  return 1;
}

int CScript::CmdSinCosStart(const CommandArgs&) {
  SkipWord();
  const int32_t position = ReadNumber();
  char angleText[PARAMETER_SIZE];
  ReadParameter(angleText);
  const float angle = static_cast<float>(ReadDecimal(angleText, -kAngleLimit, kAngleLimit, 90.0));
  const int32_t slot = PositionToSlot(position);
  SaveData.SlotOrbitAngle[slot] = angle;
  if (FastForward) return 1;
  if (CDIBSprite* sprite = LayerSprite(slot)) sprite->SetOrbitAngle(angle);
  return 1;
}

int CScript::CmdLoopChange(const CommandArgs&) {
  SkipWord();
  const int32_t position = ReadNumber();
  char speedText[PARAMETER_SIZE], applyText[PARAMETER_SIZE];
  ReadParameter(speedText);
  ReadParameter(applyText);
  const float speed = static_cast<float>(ReadDecimal(speedText, -kLoopSpeedLimit, kLoopSpeedLimit, 0.0));
  // Only an APPLY of 0 sets the sprite's drift at once.
  const char* apply = applyText[0] == '/' ? applyText + 1 : applyText;
  const bool now = ReadDecimal(apply, -kLoopSpeedLimit, kLoopSpeedLimit, 1.0) == 0.0;
  const int32_t slot = PositionToSlot(position);
  tagSAVE_DATA& r = SaveData;
  RecordDrift(slot, r.SlotAngle[slot], speed);
  if (FastForward || !now) return 1;
  if (CDIBSprite* sprite = LayerSprite(slot)) sprite->SetVelocity(r.SlotVelocityX[slot], r.SlotVelocityY[slot]);
  return 1;
}

// ---------------------------------------------------------------- free fades

int CScript::CmdAlpha(const CommandArgs&) {
  SkipWord();
  const int32_t position = ReadNumber();
  // Opacity is a byte in the record and on the screen alike.
  const int32_t alpha = std::clamp(ReadNumber(), 0, 255);
  char stepText[PARAMETER_SIZE];
  ReadParameter(stepText);
  const int32_t slot = PositionToSlot(position);
  int32_t step;
  if (stepText[0] == '/') {
    // A number of frames: the step that gets there in them, at least one level.
    const int32_t frames = EvaluateExpression(stepText + 1);
    const int32_t distance = alpha - SaveData.SlotAlpha[slot];
    step = frames == 0 ? 0 : distance / frames;
    if (step == 0 && frames != 0 && distance != 0) step = distance > 0 ? 1 : -1;
  } else {
    step = EvaluateExpression(stepText);
  }
  SaveData.SlotAlpha[slot] = static_cast<uint8_t>(alpha);
  if (FastForward) return 1;
  CDIBSprite* sprite = LayerSprite(slot);
  if (!sprite) return 1;
  // More than a whole level a frame ends in one frame all the same.
  step = std::clamp(step, -255, 255);
  if (step)
    sprite->FadeTo(alpha, step);
  else
    sprite->SetAlpha(alpha);
  return 1;
}

int CScript::CmdAlphaWait(const CommandArgs&) {
  SkipWord();
  const int32_t slot = PositionToSlot(ReadNumber());
  if (FastForward) return 1;
  CDIBSprite* sprite = LayerSprite(slot);
  WaitForRest(sprite, false, Fading);
  if (sprite) sprite->SetAlpha(SaveData.SlotAlpha[slot]);
  return 1;
}

// ---------------------------------------------------------------- rain

int CScript::CmdRain(const CommandArgs&) {
  SkipWord();
  const int32_t position = ReadNumber();
  // Kept within their record cells, so a rebuilt rain is the one shown.
  const int16_t drops = ClampToInt16(ReadNumber());
  const int16_t angle = ClampToInt16(ReadNumber());
  const int32_t frameTime = std::clamp(ReadNumber(), 0, 255);
  char colourText[PARAMETER_SIZE];
  ReadParameter(colourText);
  uint32_t colour = 0;
  if (colourText[0] == '#') {
    const char* end = colourText + std::strlen(colourText);
    if (std::from_chars(colourText + 1, end, colour, 16).ec == std::errc::result_out_of_range) colour = UINT32_MAX;
  } else {
    colour = static_cast<uint32_t>(EvaluateExpression(colourText));
  }
  const int32_t slot = PositionToSlot(position);
  tagSAVE_DATA& r = SaveData;
  ResetLayerSlot(slot);
  r.SlotName[slot][0] = 0;
  r.SlotRainDrops[slot] = drops;
  r.SlotRainAngle[slot] = angle;
  r.SlotRainFrameTime[slot] = static_cast<uint8_t>(frameTime);
  r.SlotRainColour[slot] = static_cast<int32_t>(colour);
  if (FastForward) return 1;
  CDIBSprite* sprite = LayerSprite(slot);
  if (!sprite) return 1;
  if (drops)
    sprite->CreateRain(drops, angle, frameTime, colour);
  else
    sprite->Release();
  return 1;
}

// ---------------------------------------------------------------- slides

int CScript::CmdSlide(const CommandArgs& args) {
  SkipWord();
  char picture[PARAMETER_SIZE];
  ReadParameter(picture);
  // The characters move towards one side; the new one comes in from the other.
  const bool left = args.n[0] != 0;
  const int32_t toward = left ? 2 : 3, from = left ? 3 : 2;
  const int32_t towardX = DefaultX(left ? FLAG_DEFAULT_LEFT3 : FLAG_DEFAULT_RIGHT3);
  const int32_t fromX = DefaultX(left ? FLAG_DEFAULT_RIGHT3 : FLAG_DEFAULT_LEFT3);
  const int32_t centreX = DefaultX(FLAG_DEFAULT_CENTRE);
  ExchangeLayers(1, toward, -3);
  ExchangeLayers(1, 1, toward);
  ExchangeLayers(1, from, 1);
  if (picture[0]) {
    ShowSprite(2 * fromX, 1, from, picture, FADE_SET);
  } else if (!FastForward) {
    if (CDIBSprite* sprite = LayerSprite(PositionToSlot(from))) sprite->CreateBox(1, 1, 1, false, false);
  }
  CmdPosi(CommandArgs{{1, from, 2 * fromX, 0}, {}});
  CmdMoveXYSet(CommandArgs{{1, from, fromX, 0, 25, 0, 10, 0}, {}});
  CmdMoveXYSet(CommandArgs{{1, 1, centreX, 0, 25, 0, 0, 0}, {}});
  CmdMoveXYSet(CommandArgs{{1, toward, towardX, 0, 25, 0, 0, 0}, {}});
  CmdMoveXYSet(CommandArgs{{1, -3, 2 * towardX, 0, 25, 0, -10, 0}, {}});
  CmdAllWait(CommandArgs{{1}, {}});
  ShowSprite(0, 1, -3, "", FADE_SET);
  return 1;
}

// ---------------------------------------------------------------- back layers and the snapshot

int CScript::CmdBackLoad(const CommandArgs&) {
  SkipWord();
  char picture[PARAMETER_SIZE];
  ReadParameter(picture);
  const int32_t position = ReadNumber();
  ResolveDefine(picture, PARAMETER_SIZE);
  MarkImageSeen(picture);
  const int32_t slot = PositionToSlot(position);
  RecordSlotPicture(slot, picture);
  if (FastForward) return 1;
  CDIBSprite* sprite = LayerSprite(slot);
  if (!sprite) return 1;
  char path[PARAMETER_SIZE + 16];
  std::snprintf(path, sizeof path, "cg\\%s.psd", picture);
  if (!DataFileExists(path, true)) std::snprintf(path, sizeof path, "cg\\%s.bmp", picture);
  sprite->LoadImage(path, true);
  sprite->Show(false);
  // Shown later, it plays its frames once and stays on the last, as every
  // placed picture does and as a restored scene shows it.
  sprite->SetHold(true);
  return 1;
}

int CScript::CmdBackDisp(const CommandArgs&) {
  SkipWord();
  if (CDIBSprite* sprite = LayerSprite(PositionToSlot(ReadNumber()))) sprite->Show(true);
  return 1;
}

int CScript::CmdHighContrast(const CommandArgs&) {
  SkipWord();
  const int32_t position = ReadNumber();
  char mode[PARAMETER_SIZE];
  ReadParameter(mode);
  static const char* const kModes[] = {"MODE_NONE", "MODE_HIGH"};
  const int32_t m = Keyword(mode, kModes);
  if (m < 0) {
    ReportBadParameter(mode);
    return 1;
  }
  if (Display) Display->RequestSnapshot(m == 1, SlotToObject(PositionToSlot(position)));
  return 1;
}

namespace {
const CommandEntry kTransformRows[] = {
    {"mosaic", &CScript::CmdMosaic, {}, 1},
    {"zoom", &CScript::CmdZoom, {}, 1},
    {"zoom2", &CScript::CmdZoom2, {}, 1},
    {"zoom_set", &CScript::CmdZoomSet, {}, 0},
    {"zoom_wait", &CScript::CmdZoomWait, {}, 1},
    {"rotate", &CScript::CmdRotate, {}, 1},
    {"rotate_set", &CScript::CmdRotateSet, {}, 0},
    {"rotate_wait", &CScript::CmdRotateWait, {}, 1},
    {"set_effect", &CScript::CmdSetEffect, {}, 0},
    {"rain", &CScript::CmdRain, {}, 0},
    {"sin_cos", &CScript::CmdSinCos, {}, 0},
    {"sin_cos_start", &CScript::CmdSinCosStart, {}, 0},
    {"loop_change", &CScript::CmdLoopChange, {}, 0},
    {"alpha", &CScript::CmdAlpha, {}, 0},
    {"alpha_wait", &CScript::CmdAlphaWait, {}, 0},
    {"back_load", &CScript::CmdBackLoad, {}, 0},
    {"back_disp", &CScript::CmdBackDisp, {}, 0},
    {"high_contrast", &CScript::CmdHighContrast, {}, 0},
    {"slide_left4", &CScript::CmdSlide, {{1}, {}}, 0},
    {"slide_right4", &CScript::CmdSlide, {{0}, {}}, 0},
};
}  // namespace

KALENO_COMMAND_FAMILY(TransformCommands, kTransformRows);
