// Backgrounds, event pictures and characters: bg, the bg1..bg4_fi family, ev,
// sp, exchg and the frame animation of a layer.
// bg*: n = {count}, text = {transition}. ev*: text = {transition}; ev has none.
// exchg: n = {given, positionA, positionB}. sp, spl, spr: n = {flag cell (i16)
// holding the default x, given, position, picture, transition}.
//
// The handlers take one path in both modes: placing and transitions keep to the
// record in fast-forward, and where the showing path asks whether a sprite
// holds a picture, fast-forward asks whether its slot has a name.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "files/ascii_case.h"
#include "graphics/sprite.h"
#include "script/command_table.h"
#include "script/layers.h"
#include "script/save_data.h"
#include "script/script.h"

namespace {
void ClearSlotNames(std::initializer_list<int32_t> slots) {
  for (int32_t slot : slots) SaveData.SlotName[slot][0] = 0;
}

void ReleaseSprites(std::initializer_list<int32_t> objects) {
  for (int32_t o : objects)
    if (Sprites[o]) Sprites[o]->Release();
}

bool IsOutTransition(const char* t) {
  return std::strcmp(t, FADE_OUT) == 0 || std::strcmp(t, SCROLL_LEFT_OUT) == 0 ||
         std::strcmp(t, SCROLL_RIGHT_OUT) == 0;
}

// "&Fn": the text kept in the flag bytes from Fn on, up to a zero byte, the end
// of the flags or PARAMETER_SIZE - 1 bytes; n outside the flags gives nothing.
void ApplyFlagText(char* name) {
  if (name[0] != '&' || name[1] != 'F' || name[2] < '0' || name[2] > '9') return;
  int64_t n = 0;
  for (const char* p = name + 2; *p >= '0' && *p <= '9'; ++p) {
    n = n * 10 + (*p - '0');
    if (n >= FLAG_COUNT) {
      name[0] = 0;
      return;
    }
  }
  int64_t length = 0;
  while (length < PARAMETER_SIZE - 1 && n + length < FLAG_COUNT && SaveData.Flags[n + length]) ++length;
  std::memcpy(name, SaveData.Flags + n, static_cast<size_t>(length));
  name[length] = 0;
}

// Whether the old scene is on the screen; fast-forward asks the slots instead.
bool SomethingShown(const CScript& s, bool withBackground) {
  auto holds = [&s](int32_t object) {
    if (s.FastForward) {
      int32_t slot = CScript::ObjectToSlot(object);
      return slot >= 0 && SaveData.SlotName[slot][0] != 0;
    }
    return Sprites[object] && Sprites[object]->IsReady();
  };
  if (withBackground && holds(OBJ_BACKGROUND)) return true;
  for (int32_t o : {OBJ_CENTRE_BEHIND, OBJ_LEFT, OBJ_RIGHT, OBJ_CENTRE_FRONT})
    if (holds(o)) return true;
  return false;
}
}  // namespace

bool CScript::FadeScene(bool withBackground, const char* transition, int32_t divisor) {
  if (!SomethingShown(*this, withBackground)) return true;
  if (withBackground)
    return StartTransition(transition, OBJ_BACKGROUND, OBJ_CENTRE_BEHIND, OBJ_LEFT, OBJ_RIGHT, divisor);
  return StartTransition(transition, OBJ_CENTRE_BEHIND, OBJ_LEFT, OBJ_RIGHT, -1, divisor);
}

bool CScript::FadeOutBeforeBackground(bool withBackground, const char* transition) {
  if (std::strcmp(transition, FADE_IN) == 0) return FadeScene(withBackground, FADE_OUT, 1);
  if (std::strcmp(transition, MOSAIC_IN) == 0 && SomethingShown(*this, withBackground))
    return StartTransition(MOSAIC_OUT, OBJ_BACKGROUND, -1, -1, -1, 1);
  return true;
}

int CScript::CmdBg(const CommandArgs&) {
  SkipWord();
  char picture[PARAMETER_SIZE], transition[PARAMETER_SIZE];
  ReadParameter(picture);
  ReadParameter(transition);
  ResolveDefine(picture, PARAMETER_SIZE);
  LookupTintByName(picture, false);
  return PlaceImage(OBJ_BACKGROUND, picture, transition, 0, 0, 0, 0, 0) ? 1 : 0;
}

int CScript::CmdBgSet(const CommandArgs& args) {
  SkipWord();
  const int32_t count = std::clamp(args.n[0], 1, 4);
  char pictures[4][PARAMETER_SIZE];
  for (int32_t i = 0; i < count; ++i) {
    ReadParameter(pictures[i]);
    ResolveDefine(pictures[i], PARAMETER_SIZE);
    if (i == 0) ApplyFlagText(pictures[0]);
  }
  const char* background = pictures[0];
  LookupTintByName(background, false);
  for (int32_t i = 1; i < count; ++i) ApplyAlternativePicture(pictures[i]);

  const char* t = args.text[0];
  // The same background is not faded again.
  if (EqualIgnoringAsciiCase(background, SaveData.SlotName[0])) t = FADE_NONE;
  FadeOutBeforeBackground(true, t);
  const bool live = !FastForward;
  if (std::strcmp(t, FADE_NONE) == 0) {
    ClearSlotNames({1, 2, 3});
    if (live) ReleaseSprites({OBJ_CENTRE_BEHIND, OBJ_LEFT, OBJ_RIGHT, OBJ_CENTRE_FRONT});
    ClearSlotNames({5, 6, 7});
    if (live) ReleaseSprites({OBJ_BACK1, OBJ_BACK2, OBJ_BACK3});
  }
  switch (count) {
    case 1:
      if (std::strcmp(t, FADE_CROSS) != 0) {
        if (live) ReleaseSprites({OBJ_BACK1, OBJ_BACK2, OBJ_BACK3});
        ClearSlotNames({5, 6, 7});
      }
      PlaceImage(OBJ_BACKGROUND, background, t, 0, 0, 0, 0, 0);
      break;
    case 2:
      PlaceImage(OBJ_BACKGROUND, background, FADE_SET, 0, 0, 0, 0, 0);
      PlaceImage(OBJ_CENTRE_BEHIND, pictures[1], FADE_SET, DefaultX(FLAG_DEFAULT_CENTRE), 0, 0, 0, 0);
      StartTransition(t, OBJ_BACKGROUND, OBJ_CENTRE_BEHIND, -1, -1, 1);
      break;
    case 3:
      PlaceImage(OBJ_BACKGROUND, background, FADE_SET, 0, 0, 0, 0, 0);
      PlaceImage(OBJ_CENTRE_BEHIND, pictures[1], FADE_SET, DefaultX(FLAG_DEFAULT_LEFT), 0, 0, 0, 0);
      PlaceImage(OBJ_LEFT, pictures[2], FADE_SET, DefaultX(FLAG_DEFAULT_RIGHT), 0, 0, 0, 0);
      StartTransition(t, OBJ_BACKGROUND, OBJ_CENTRE_BEHIND, OBJ_LEFT, -1, 1);
      break;
    default:
      // With four pictures the third is the middle one and stands in the right slot.
      PlaceImage(OBJ_BACKGROUND, background, FADE_SET, 0, 0, 0, 0, 0);
      PlaceImage(OBJ_CENTRE_BEHIND, pictures[1], FADE_SET, DefaultX(FLAG_DEFAULT_LEFT3), 0, 0, 0, 0);
      PlaceImage(OBJ_LEFT, pictures[3], FADE_SET, DefaultX(FLAG_DEFAULT_RIGHT3), 0, 0, 0, 0);
      PlaceImage(OBJ_RIGHT, pictures[2], FADE_SET, DefaultX(FLAG_DEFAULT_CENTRE), 0, 0, 0, 0);
      StartTransition(t, OBJ_BACKGROUND, OBJ_CENTRE_BEHIND, OBJ_LEFT, OBJ_RIGHT, 1);
      break;
  }
  return 1;
}

int CScript::CmdEv(const CommandArgs& args) {
  SkipWord();
  char picture[PARAMETER_SIZE], transition[PARAMETER_SIZE];
  ReadParameter(picture);
  const char* t = args.text[0];
  if (!t) {
    ReadParameter(transition);
    t = transition;
  }
  ResolveDefine(picture, PARAMETER_SIZE);
  MarkImageSeen(picture);
  ResetLayerSlot(0);
  LookupTintByName(picture, true);  // event pictures carry no background light
  FadeOutBeforeBackground(true, t);
  PlaceImage(OBJ_BACKGROUND, picture, t, 0, 0, 0, 0, 0);
  return 1;
}

int CScript::CmdExchg(const CommandArgs& args) { return ExchangeLayers(args.n[0], args.n[1], args.n[2]); }

namespace {
// Each per-slot array of the record with the bytes of one slot's cell.
struct SlotField {
  size_t offset, size;
};
#define KALENO_SLOT_FIELD(f) SlotField{offsetof(tagSAVE_DATA, f), sizeof(tagSAVE_DATA::f[0])}
constexpr SlotField kSlotFields[] = {
    KALENO_SLOT_FIELD(SlotName),         KALENO_SLOT_FIELD(SlotX),           KALENO_SLOT_FIELD(SlotY),
    KALENO_SLOT_FIELD(SlotBrightness),   KALENO_SLOT_FIELD(SlotAlpha),       KALENO_SLOT_FIELD(SlotTiling),
    KALENO_SLOT_FIELD(SlotVelocityX),    KALENO_SLOT_FIELD(SlotVelocityY),   KALENO_SLOT_FIELD(SlotAngle),
    KALENO_SLOT_FIELD(SlotScaleX),       KALENO_SLOT_FIELD(SlotScaleY),      KALENO_SLOT_FIELD(SlotScaleAnchor),
    KALENO_SLOT_FIELD(SlotRotateCentre), KALENO_SLOT_FIELD(SlotAnimMode),    KALENO_SLOT_FIELD(SlotFrameTime),
    KALENO_SLOT_FIELD(SlotOrbitStep),    KALENO_SLOT_FIELD(SlotOrbitTilt),   KALENO_SLOT_FIELD(SlotOrbitRadiusX),
    KALENO_SLOT_FIELD(SlotOrbitRadiusY), KALENO_SLOT_FIELD(SlotOrbitAngle),  KALENO_SLOT_FIELD(SlotRainDrops),
    KALENO_SLOT_FIELD(SlotRainAngle),    KALENO_SLOT_FIELD(SlotRainFrameTime), KALENO_SLOT_FIELD(SlotRainColour),
};
#undef KALENO_SLOT_FIELD
static_assert(sizeof kSlotFields / sizeof kSlotFields[0] == 24);

// Swaps two slots' cells of every per-slot field, byte by byte (the record is packed).
void SwapSlotRecords(int32_t a, int32_t b) {
  auto* base = reinterpret_cast<unsigned char*>(&SaveData);
  for (const SlotField& f : kSlotFields) {
    unsigned char* ca = base + f.offset + f.size * a;
    unsigned char* cb = base + f.offset + f.size * b;
    std::swap_ranges(ca, ca + f.size, cb);
  }
}
}  // namespace

int CScript::ExchangeLayers(int given, int32_t positionA, int32_t positionB) {
  if (!given) {
    SkipWord();
    positionA = ReadNumber();
    positionB = ReadNumber();
  }
  const int32_t a = PositionToSlot(positionA), b = PositionToSlot(positionB);
  if (a == b) return 1;
  SwapSlotRecords(a, b);
  // The pictures keep their positions and effects and change drawing places.
  if (!FastForward) SwapSpriteOrder(SlotToObject(a), SlotToObject(b));
  return 1;
}

int CScript::CmdSprite(const CommandArgs& args) {
  return ShowSprite(SaveData.FlagI16(args.n[0]), 0, 0, nullptr, nullptr);
}

int CScript::ShowSprite(int32_t x, int given, int32_t position, const char* picture, const char* transition) {
  char name[PARAMETER_SIZE], t[PARAMETER_SIZE];
  if (!given) {
    SkipWord();
    char text[PARAMETER_SIZE];
    ReadParameter(text);
    ReadParameter(name);
    ReadParameter(t);
    position = EvaluateExpression(text);
  } else {
    SetCell(name, sizeof name, picture ? picture : "");
    SetCell(t, sizeof t, transition ? transition : "");
  }
  ResolveDefine(name, PARAMETER_SIZE);
  MarkImageSeen(name);  // the gallery knows the picture by its own name
  const int32_t slot = PositionToSlot(position);
  const int32_t object = SlotToObject(slot);
  ApplyAlternativePicture(name);
  const bool result = PlaceImage(object, name, t, x, 0, 0, 0, 0);
  // The old picture left; its slot is empty now.
  if (IsOutTransition(t)) SaveData.SlotName[slot][0] = 0;
  return result ? 1 : 0;
}

int CScript::CmdSpLoop(const CommandArgs&) {
  SkipWord();
  char position[PARAMETER_SIZE], speedText[PARAMETER_SIZE], mode[PARAMETER_SIZE];
  ReadParameter(position);
  ReadParameter(speedText);
  ReadParameter(mode);
  const int32_t slot = PositionToSlot(EvaluateExpression(position));
  const int32_t speed = std::clamp(EvaluateExpression(speedText), 1, 255);
  static const char* const kModes[] = {"LOOP_STOP", "LOOP_NONE", "LOOP"};
  int32_t m = -1;
  for (int32_t i = 0; i < 3; ++i)
    if (std::strcmp(mode, kModes[i]) == 0) m = i;
  // An unknown mode word changes no mode; the speed still holds.
  if (m < 0)
    ReportBadParameter(mode);
  else
    SaveData.SlotAnimMode[slot] = static_cast<uint8_t>(m);
  SaveData.SlotFrameTime[slot] = static_cast<uint8_t>(speed);
  if (FastForward) return 1;
  CDIBSprite* sprite = Sprites[SlotToObject(slot)];
  if (!sprite) return 1;
  switch (m) {
    case 0:
      // A stopped picture rests on its first frame, where a restored scene
      // shows it too: where a loop happened to be is not kept.
      sprite->StopAnimation(true);
      sprite->SetFrame(0);
      break;
    case 1: sprite->SetHold(true); break;
    case 2: sprite->SetHold(false); break;
    default: break;
  }
  sprite->SetFrameTime(speed);
  return 1;
}

int CScript::CmdSpWait(const CommandArgs&) {
  SkipWord();
  const int32_t position = ReadNumber();
  if (FastForward) return 1;
  CDIBSprite* sprite = Sprites[SlotToObject(PositionToSlot(position))];
  for (;;) {
    if (PollWaitFrame(true, true)) return 1;
    // A sprite without a picture counts as being at its last frame.
    if (EffectCancelTest() || !sprite || sprite->AtLastFrame()) break;
  }
  if (sprite) sprite->SetFrame(sprite->LastFrame());
  return 1;
}

namespace {
const CommandEntry kSceneRows[] = {
    {"bg", &CScript::CmdBg, {}, 0},
    {"bg1", &CScript::CmdBgSet, {{1}, {FADE_NONE}}, 1},
    {"bg1_fi", &CScript::CmdBgSet, {{1}, {FADE_IN}}, 1},
    {"bg1_cf", &CScript::CmdBgSet, {{1}, {FADE_CROSS}}, 1},
    {"bg1_mi", &CScript::CmdBgSet, {{1}, {MOSAIC_IN}}, 1},
    {"bg1_", &CScript::CmdBgSet, {{1}, {FADE_SET}}, 0},
    {"bg2", &CScript::CmdBgSet, {{2}, {FADE_NONE}}, 1},
    {"bg2_fi", &CScript::CmdBgSet, {{2}, {FADE_IN}}, 1},
    {"bg3", &CScript::CmdBgSet, {{3}, {FADE_NONE}}, 1},
    {"bg3_fi", &CScript::CmdBgSet, {{3}, {FADE_IN}}, 1},
    {"bg4_fi", &CScript::CmdBgSet, {{4}, {FADE_IN}}, 1},
    {"ev", &CScript::CmdEv, {}, 0},
    {"ev1", &CScript::CmdEv, {{}, {FADE_NONE}}, 1},
    {"ev1_fi", &CScript::CmdEv, {{}, {FADE_IN}}, 1},
    {"ev1_cf", &CScript::CmdEv, {{}, {FADE_CROSS}}, 1},
    {"ev1_", &CScript::CmdEv, {{}, {FADE_SET}}, 0},
    {"exchg", &CScript::CmdExchg, {{0, 0, 0}, {}}, 0},
    {"sp", &CScript::CmdSprite, {{FLAG_DEFAULT_CENTRE, 0, 0, 0, 0}, {}}, 0},
    {"spl", &CScript::CmdSprite, {{FLAG_DEFAULT_LEFT, 0, 0, 0, 0}, {}}, 0},
    {"spr", &CScript::CmdSprite, {{FLAG_DEFAULT_RIGHT, 0, 0, 0, 0}, {}}, 0},
    {"sp_loop", &CScript::CmdSpLoop, {}, 0},
    {"sp_wait", &CScript::CmdSpWait, {}, 1},
};
}  // namespace

KALENO_COMMAND_FAMILY(SceneCommands, kSceneRows);
