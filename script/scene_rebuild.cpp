// The scene brought back from the record: when fast-forward ends, and after a
// save is loaded. Pictures, their motion, the screen pan, the four sounds, the
// page of text and the effect hooks all come from the live record.
#include <cstdio>
#include <cstring>

#include "settings/settings.h"
#include "graphics/dib.h"
#include "graphics/sprite.h"
#include "script/debug_flags.h"
#include "script/layers.h"
#include "script/message.h"
#include "script/save_data.h"
#include "script/script.h"
#include "script/window_sprites.h"
#include "sound/ds.h"

namespace {
// Motion and look of a slot's sprite from the record. The loader also restores
// brightness and alpha.
void ApplySlotMotion(CDIBSprite* s, const tagSAVE_DATA& r, int slot, bool loaded) {
  // With loaded false, as after fast-forward, brightness and alpha stay as the freshly made sprite
  // has them; the rest of the look is set either way.
  if (loaded) {
    s->SetBrightness(r.SlotBrightness[slot]);
    s->SetAlpha(r.SlotAlpha[slot]);
  }
  s->SetTiling(r.SlotTiling[slot]);
  s->SetVelocity(r.SlotVelocityX[slot], r.SlotVelocityY[slot]);
  s->SetAngle(r.SlotAngle[slot]);
  s->SetScale(r.SlotScaleX[slot], r.SlotScaleY[slot]);
  s->SetScaleAnchor(r.SlotScaleAnchor[slot]);
  s->SetRotationCenter(r.SlotRotateCentre[slot]);
  ApplyRecordedAnimation(s, r.SlotAnimMode[slot], r.SlotFrameTime[slot]);
  s->SetOrbit(r.SlotOrbitStep[slot], r.SlotOrbitTilt[slot]);
  s->SetOrbitRadius(r.SlotOrbitRadiusX[slot], r.SlotOrbitRadiusY[slot]);
  s->SetOrbitAngle(r.SlotOrbitAngle[slot]);
}

// A nonzero drop count makes the slot rain instead of a picture. True tells the caller to leave
// the slot there: its name is not looked at and ApplySlotMotion does not run for it.
bool MakeRain(CDIBSprite* s, const tagSAVE_DATA& r, int slot) {
  if (!r.SlotRainDrops[slot]) return false;
  s->CreateRain(r.SlotRainDrops[slot], r.SlotRainAngle[slot], r.SlotRainFrameTime[slot],
                static_cast<uint32_t>(r.SlotRainColour[slot]));
  return true;
}

// Every per-slot field but the name and the place.
void CopySlotLook(tagSAVE_DATA& to, const tagSAVE_DATA& from, int slot) {
  tagSAVE_DATA& t = to;
  const tagSAVE_DATA& f = from;
  t.SlotBrightness[slot] = f.SlotBrightness[slot];
  t.SlotAlpha[slot] = f.SlotAlpha[slot];
  t.SlotTiling[slot] = f.SlotTiling[slot];
  t.SlotVelocityX[slot] = f.SlotVelocityX[slot];
  t.SlotVelocityY[slot] = f.SlotVelocityY[slot];
  t.SlotAngle[slot] = f.SlotAngle[slot];
  t.SlotScaleX[slot] = f.SlotScaleX[slot];
  t.SlotScaleY[slot] = f.SlotScaleY[slot];
  t.SlotScaleAnchor[slot] = f.SlotScaleAnchor[slot];
  t.SlotRotateCentre[slot] = f.SlotRotateCentre[slot];
  t.SlotAnimMode[slot] = f.SlotAnimMode[slot];
  t.SlotFrameTime[slot] = f.SlotFrameTime[slot];
  t.SlotOrbitStep[slot] = f.SlotOrbitStep[slot];
  t.SlotOrbitTilt[slot] = f.SlotOrbitTilt[slot];
  t.SlotOrbitRadiusX[slot] = f.SlotOrbitRadiusX[slot];
  t.SlotOrbitRadiusY[slot] = f.SlotOrbitRadiusY[slot];
  t.SlotOrbitAngle[slot] = f.SlotOrbitAngle[slot];
  t.SlotRainDrops[slot] = f.SlotRainDrops[slot];
  t.SlotRainAngle[slot] = f.SlotRainAngle[slot];
  t.SlotRainFrameTime[slot] = f.SlotRainFrameTime[slot];
  t.SlotRainColour[slot] = f.SlotRainColour[slot];
}
}  // namespace

// `loaded` must be a separate copy, not SaveData itself: PlaceImage puts the slot's defaults into
// SaveData, and CopySlotLook then needs the untouched values to undo that.
void CScript::RestoreSlotSprites(const tagSAVE_DATA& loaded) {
  // SlotToObject gives the centre slot just one of these two sprites, by the centre-sprite mode.
  // Both are released, or the other could keep a picture from the scene before.
  ReleaseWindowSprite(OBJ_CENTRE_BEHIND);
  ReleaseWindowSprite(OBJ_CENTRE_FRONT);
  for (int32_t slot = 0; slot < SLOT_COUNT; ++slot) {
    const int32_t object = SlotToObject(slot);
    CDIBSprite* sprite = WindowSprite(object);
    if (!sprite) continue;
    tagSAVE_DATA& r = SaveData;
    if (MakeRain(sprite, r, slot)) continue;
    if (!r.SlotName[slot][0]) {
      sprite->Release();
      continue;
    }
    char name[sizeof r.SlotName[0]];
    // PlaceImage records the name into this same slot, so it gets a copy instead of a pointer into
    // the cell it writes.
    std::memcpy(name, r.SlotName[slot], sizeof name);
    PlaceImage(object, name, FADE_SET, r.SlotX[slot], r.SlotY[slot], r.SlotVelocityX[slot], r.SlotVelocityY[slot],
               r.SlotTiling[slot]);
    // Placing starts the slot afresh: its saved look comes back.
    CopySlotLook(r, loaded, slot);
    ApplySlotMotion(sprite, r, slot, true);
  }
}

void CScript::RestartRecordSounds() {
  // Copies: restarting a channel writes its record cell.
  tagSAVE_DATA& r = SaveData;
  char bgm[sizeof r.BgmName], se[sizeof r.SeName], seBgm[sizeof r.SeBgmName], seX[sizeof r.SeXName];
  std::memcpy(bgm, r.BgmName, sizeof bgm);
  std::memcpy(se, r.SeName, sizeof se);
  std::memcpy(seBgm, r.SeBgmName, sizeof seBgm);
  std::memcpy(seX, r.SeXName, sizeof seX);
  const int32_t seLoop = r.SeLoop, seBgmLoop = r.SeBgmLoop, seXLoop = r.SeXLoop;
  RestartSoundChannel(CHANNEL_BGM, bgm, 1);
  // A one-shot effect has been heard already.
  RestartSoundChannel(CHANNEL_SE, seLoop ? se : "", seLoop);
  // Unlike CHANNEL_SE, these two are started with their recorded names even when the loop value is
  // 0.
  RestartSoundChannel(CHANNEL_SE_BGM, seBgm, seBgmLoop);
  RestartSoundChannel(CHANNEL_SE_X, seX, seXLoop);
}

void CScript::RedrawTextSurface(bool evenWhenEmpty) {
  if (!Record) return;
  const tagWINDOW_DEF& w = Record->ActiveWindow;
  int32_t g[10];
  std::memcpy(g, w.Geometry, sizeof g);
  if (CDIBSprite* surface = WindowSprite(SPRITE_TEXT_SURFACE)) {
    surface->Release();
    CreateTextSurface(surface, g[1], g[3]);
  }
  // The pen position and indent are set before the early return, so they also hold for the next
  // text when there is no page to draw.
  TextX = GeometrySum(g[0], g[6]);
  TextY = g[7];
  IndentColumn = -1;
  if (!PageText || (!PageText[0] && !evenWhenEmpty)) return;
  // Mode 1 of DrawPageText takes Token as the whole page, so the page is copied there; AppendText
  // adds to what is present, hence the emptying first. The previous token is lost.
  Token[0] = 0;
  AppendText(Token, TOKEN_SIZE, PageText);
  DrawPageText(1, TEXT_WHITE);
}

void CScript::ReapplyEffects() {
  for (int flag : {FLAG_EFFECT_HIGH, FLAG_EFFECT_LOW}) {
    // The high four bits are the slot and the low four the effect: 0x23 sets effect 3 on the
    // sprite of slot 2.
    const uint8_t code = SaveData.Flags[flag];
    if (CDIBSprite* s = WindowSprite(SlotToObject(code >> 4))) s->SetEffect(code & 0x0F);
  }
}

// Loads the picture straight into the sprite, without a transition and without PlaceImage, which
// would reset the slot's record to defaults. The record therefore needs no second copy here.
void CScript::ReloadSlotSprite(int32_t slot, bool loaded) {
  const tagSAVE_DATA& r = SaveData;
  const int32_t object = SlotToObject(slot);
  CDIBSprite* sprite = WindowSprite(object);
  if (!sprite) return;
  sprite->Release();
  if (MakeRain(sprite, r, slot)) return;
  const char* name = r.SlotName[slot];
  if (!name[0]) return;
  // The cell size already counts the final NUL; "cg\" and the extension add 7 characters, which
  // the 16 spare bytes hold.
  char path[sizeof r.SlotName[0] + 16];
  std::snprintf(path, sizeof path, "cg\\%s.bmp", name);
  // Both lookups are quiet, because a reported miss ends auto and skip mode. Only when neither
  // file exists and no placeholder is made does the last call report, and path then holds the .psd
  // name.
  bool found = DataFileExists(path, true);
  if (!found) {
    std::snprintf(path, sizeof path, "cg\\%s.psd", name);
    found = DataFileExists(path, true);
  }
  if (found)
    sprite->LoadImage(path, false);
  else if (DebugMakeTempData)
    MakePlaceholderImage(object, name);
  else
    DataFileExists(path, false);
  sprite->SetPos(r.SlotX[slot], r.SlotY[slot]);
  // The background's name selects the tint that slots 1 to 3 then take, so slot 0 has to be
  // reloaded before them. Slot 4 takes the front layer's tint, and slots 5 to 7 get none.
  if (slot == 0)
    LookupTintByName(name, false);
  else if (slot <= 3)
    ApplyLayerTint(object, false);
  else if (slot == 4)
    ApplyLayerTint(object, true);
  if (slot == 0 && DebugBackgroundOff) sprite->Show(false);
  ApplySlotMotion(sprite, r, slot, loaded);
}

void CScript::RebuildSceneFromState() {
  if (!FastForward) return;
  // Cleared before the scene is remade, since display calls such as PlaceImage only change the
  // record while it is set. A second call then returns at once.
  FastForward = 0;
  ReleaseWindowSprite(OBJ_OVERLAY);
  SetAutoMode(false);
  SetSkipMode(false);

  ReleaseWindowSprite(OBJ_CENTRE_BEHIND);
  ReleaseWindowSprite(OBJ_CENTRE_FRONT);
  for (int32_t slot = 0; slot < SLOT_COUNT; ++slot) ReloadSlotSprite(slot, false);
  if (Display) Display->SetScroll(SaveData.ScreenPan);
  RestartRecordSounds();
  ShowAffectionMeter(1);
  ShowMessageWindow(0);
  RedrawHook();
  RedrawTextSurface(true);
  // Effects are set on the slot sprites, which the loop above released and remade, so this has to
  // follow it.
  ReapplyEffects();
  // The page the run-ahead wrote comes back with the speaker its `msg2` named,
  // as its text statement would have shown them; with no text, no plate.
  if (PageText && PageText[0] && SpeakerName && SpeakerName[0]) {
    // Only the sprites are released here: DrawNamePlate(0) would also forget SpeakerName, which
    // the next call draws.
    ReleaseNamePlateSprites();
    DrawNamePlate(1, MessageReaded ? ReadTextColour() : TEXT_WHITE);
  } else {
    DrawNamePlate(0, TEXT_WHITE);
  }
}
