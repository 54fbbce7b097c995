// Screen effects: shakes, the colour cover and white flashes, the whole-screen
// dip to black, the rule wipe, the frozen scene of trans_sp4 and fade_sp4, the
// background-effect flag and the sky strips.
// fade_all_*: n = {kind}. flash*: n = {flashes, count}. effect, ef2: n = {given},
// text = {transition, level}. bg_effect*: n = {given, on}. trans_sp4, fade_sp4:
// n = {given}.
//
// Apart from the record changes each notes, they show nothing in fast-forward.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/dib.h"
#include "graphics/pixels.h"
#include "graphics/sprite.h"
#include "platform/clock.h"
#include "platform/present.h"
#include "script/command_table.h"
#include "script/debug_flags.h"
#include "script/input_words.h"
#include "script/layers.h"
#include "script/save_data.h"
#include "script/script.h"
#include "settings/host.h"
#include "settings/settings.h"

namespace {

CDIBSprite* Overlay() { return Sprites[OBJ_OVERLAY]; }

// The overlay as a full-screen box of one colour at full alpha. With alpha it
// fades in both modes; without, GDI copies it exactly.
bool MakeOverlay(uint32_t argb, bool withAlpha) {
  CDIBSprite* o = Overlay();
  if (!o || !o->CreateBox(SCREEN_WIDTH, SCREEN_HEIGHT, 1, false, false)) return false;
  o->Bitmap()->Fill(argb, 0);
  o->SetHasAlpha(withAlpha);
  o->SetAlpha(255);
  return true;
}

void ReleaseOverlay() {
  if (CDIBSprite* o = Overlay()) o->Release();
}

// Offsets past the screen's size show only black already.
int32_t ClampOffset(int64_t v, int32_t limit) { return static_cast<int32_t>(std::clamp<int64_t>(v, -limit, limit)); }

// A picture page copied into a whole screen: clipped, and `outside` where the
// page does not reach. False when the page cannot be read.
bool CopyToScreenPage(CDIBitmap* bitmap, int page, std::vector<uint32_t>& out, uint32_t outside) {
  out.assign(static_cast<size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT, outside);
  if (!bitmap || !bitmap->IsValid()) return false;
  D3DLOCKED_RECT r;
  if (bitmap->Lock(page, &r, D3DLOCK_READONLY) != D3D_OK) return false;
  const int w = std::min(bitmap->Width(), SCREEN_WIDTH), h = std::min(bitmap->Height(), SCREEN_HEIGHT);
  for (int y = 0; y < h; ++y)
    std::memcpy(&out[static_cast<size_t>(y) * SCREEN_WIDTH],
                static_cast<const uint8_t*>(r.pBits) + static_cast<size_t>(y) * r.Pitch, static_cast<size_t>(w) * 4);
  bitmap->Unlock(page);
  return true;
}

bool IsScreenSized(CDIBitmap* b) { return b && b->Width() == SCREEN_WIDTH && b->Height() == SCREEN_HEIGHT; }
}  // namespace

// ---------------------------------------------------------------- shakes

bool CScript::SetScreenOffset(int32_t x, int32_t y) {
  if (!Display) {
    SleepMs(16);  // a shaken frame takes its time even with nothing to show
    return true;
  }
  Display->SetShakeX(x);
  Display->SetShakeY(y);
  if (Direct3DMode) return Display->RunFrame(true, true);
  // GDI moves the picture already composed: the window repaints it shifted.
  PresentFrameToWindow();
  SleepMs(16);
  return true;
}

int CScript::CmdShake(const CommandArgs&) {
  SkipWord();
  char mode[PARAMETER_SIZE];
  ReadParameter(mode);
  int32_t k;
  if (std::strcmp(mode, "SHAKE_1") == 0)
    k = 2;
  else if (std::strcmp(mode, "SHAKE_2") == 0)
    k = 4;
  else {
    ReportBadParameter(mode);
    return 0;
  }
  if (FastForward) return 1;
  for (int32_t n = 20, i = 0; n >= 1; --n, ++i) {
    const int32_t a = n / k;
    if (!PumpFrame() || Terminating() || EffectCancelTest()) break;
    SetScreenOffset(0, i % 2 == 0 ? -a * a : a * a);
  }
  SetScreenOffset(0, 0);
  return 1;
}

namespace {
// The circle of a shake: up, left, down, right.
void PhaseOffset(int32_t phase, int64_t dx, int64_t dy, int32_t& x, int32_t& y) {
  x = y = 0;
  switch (phase & 3) {
    case 0: y = ClampOffset(-dy, SCREEN_HEIGHT); break;
    case 1: x = ClampOffset(-dx, SCREEN_WIDTH); break;
    case 2: y = ClampOffset(dy, SCREEN_HEIGHT); break;
    default: x = ClampOffset(dx, SCREEN_WIDTH); break;
  }
}

// STEPS / sqrt(amplitude), at least 1; a negative amplitude shakes by nothing.
int64_t ShakeDivisor(int32_t steps, int32_t amplitude) {
  if (amplitude <= 0) return 1;
  const double k = std::trunc(static_cast<double>(steps) / std::sqrt(static_cast<double>(amplitude)));
  return k >= 1 ? static_cast<int64_t>(std::min(k, 2147483647.0)) : 1;
}
}  // namespace

bool CScript::HoldScreenOffset(int32_t phase, int64_t dx, int64_t dy, int32_t frames) {
  int32_t x, y;
  PhaseOffset(phase, dx, dy, x, y);
  for (int32_t f = 0; f < frames; ++f) {
    if (!PumpFrame() || Terminating() || EffectCancelTest()) return false;
    SetScreenOffset(x, y);
  }
  return true;
}

int CScript::CmdShake2(const CommandArgs&) {
  SkipWord();
  const int32_t steps = ReadNumber();
  const int32_t frames = std::max(ReadNumber(), 1);
  const int32_t ax = ReadNumber(), ay = ReadNumber();
  if (FastForward) return 1;
  const int64_t kx = ShakeDivisor(steps, ax), ky = ShakeDivisor(steps, ay);
  int32_t phase = 0;
  for (int32_t n = steps; n > 0; --n, ++phase) {
    const int64_t qx = ax > 0 ? n / kx : 0, qy = ay > 0 ? n / ky : 0;
    if (!HoldScreenOffset(phase, qx * qx, qy * qy, frames)) break;
  }
  SetScreenOffset(0, 0);
  return 1;
}

int CScript::CmdShake3(const CommandArgs&) {
  SkipWord();
  const int32_t phases = ReadNumber();
  const int32_t frames = std::max(ReadNumber(), 1);
  const int32_t ax = ReadNumber(), ay = ReadNumber();
  if (FastForward) return 1;
  for (int32_t phase = 0; phase < phases; ++phase) {
    if (!HoldScreenOffset(phase, ax, ay, frames)) break;
  }
  SetScreenOffset(0, 0);
  return 1;
}

// ---------------------------------------------------------------- cover and flashes

int CScript::CmdFlash(const CommandArgs& args) {
  SkipWord();
  if (!args.n[0]) {
    const int32_t r = ReadNumber(), g = ReadNumber(), b = ReadNumber();
    if (FastForward) return 1;
    if (r < 0 || g < 0 || b < 0) {
      ReleaseOverlay();
      return 1;
    }
    // Each channel in its own byte: 256 would spill into the next.
    auto channel = [](int32_t v) { return static_cast<uint32_t>(std::min(v, 255)); };
    MakeOverlay(0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b), false);
    return 1;
  }
  const int32_t count = std::clamp(args.n[1], 1, 3);
  char times[5][PARAMETER_SIZE];
  const int32_t waits = 2 * count - 1;
  for (int32_t i = 0; i < waits; ++i) ReadParameter(times[i]);
  if (FastForward) return 1;
  MakeOverlay(0xFFFFFFFFu, false);
  for (int32_t i = 0; i < waits; ++i) {
    // The dark phases need the alpha flag to vanish in GDI; the white ones stay exact.
    if (CDIBSprite* o = Overlay()) {
      const bool dark = i % 2 == 1;
      o->SetHasAlpha(dark);
      o->SetAlpha(dark ? 0 : 255);
    }
    if (!WaitTime(1, times[i], 0)) break;
  }
  ReleaseOverlay();
  return 1;
}

// ---------------------------------------------------------------- whole-screen fades

bool CScript::FadeAllBlack(bool in) {
  if (Terminating()) return true;
  if (!MakeOverlay(0xFF000000u, true)) return true;
  CDIBSprite* o = Overlay();
  const int32_t step = TransitionStep();
  for (int32_t level = in ? 255 : 0; in ? level > 0 : level < 255; level += in ? -step : step) {
    o->SetAlpha(level);
    if (!PumpFrame()) return false;
    PresentFrame(1);
    if (InputHeldMask & INPUT_CTRL) break;
    if (InputPressedMask & INPUT_DECIDE) {
      InputPressedMask &= ~INPUT_DECIDE;  // the click is used up; the play modes stay
      break;
    }
  }
  o->SetAlpha(in ? 0 : 255);
  PresentFrame(1);
  o->Release();
  return true;
}

int CScript::CmdFadeAll(const CommandArgs& args) {
  SkipWord();
  if (FastForward) return 1;
  if (args.n[0] >= 2) {
    PresentFrame(1);
    ReleaseOverlay();
    return 1;
  }
  FadeAllBlack(args.n[0] == 1);
  return 1;
}

// ---------------------------------------------------------------- rule wipe

namespace {
// A picture's file: ".bmp" quietly, else ".psd", reported unless `quiet`.
bool FindPicture(CScript& s, const char* name, char* path, size_t size, bool quiet) {
  std::snprintf(path, size, "cg\\%s.bmp", name);
  if (s.DataFileExists(path, true)) return true;
  std::snprintf(path, size, "cg\\%s.psd", name);
  return s.DataFileExists(path, quiet);
}
}  // namespace

int CScript::CmdRuleWipe(const CommandArgs& args) {
  SkipWord();
  char transition[PARAMETER_SIZE], level[PARAMETER_SIZE], rule[PARAMETER_SIZE], picture[PARAMETER_SIZE];
  if (!args.n[0]) {
    ReadParameter(transition);
    ReadParameter(level);  // read and not used
  } else {
    SetCell(transition, sizeof transition, args.text[0]);
  }
  ReadParameter(rule);
  ReadParameter(picture);
  ResolveDefine(picture, PARAMETER_SIZE);
  MarkImageSeen(picture);

  // The record holds the new background alone, in both modes alike: the tint and
  // the background-effect flag follow the new background either way.
  RecordSlotPicture(0, picture);
  for (int32_t slot : {1, 2, 3}) SaveData.SlotName[slot][0] = 0;
  SaveData.Flags[FLAG_BG_EFFECT] = 0;
  LookupTintByName(picture, false);
  if (FastForward) return 1;

  const int32_t step = std::max(1, TransitionStep() / 2);
  char path[PARAMETER_SIZE + 16];
  bool wipe = true, pictureFound = true;

  // The rule, as a whole screen: outside a smaller rule the pixels change last.
  std::vector<uint32_t> rulePage, newPage, shown;
  if (FindPicture(*this, rule, path, sizeof path, false)) {
    CDIBitmap bitmap;
    if (!bitmap.Load(path, false)) {
      wipe = false;
    } else {
      if (!IsScreenSized(&bitmap)) ReportBadParameter(path);
      CopyToScreenPage(&bitmap, 0, rulePage, 0xFFFFFFFFu);
    }
  } else {
    wipe = false;
  }

  // The new picture is loaded through the left character's sprite, which the
  // wipe releases at its end anyway.
  CDIBSprite* buffer = Sprites[OBJ_LEFT];
  if (wipe && buffer) {
    if (!picture[0]) {
      buffer->CreateBox(SCREEN_WIDTH, SCREEN_HEIGHT, 1, true, false);
      buffer->Bitmap()->Fill(0xFF000000u, 0);
    } else if (FindPicture(*this, picture, path, sizeof path, DebugMakeTempData != 0)) {
      if (buffer->LoadImage(path, false) && !IsScreenSized(buffer->Bitmap())) ReportBadParameter(path);
    } else if (DebugMakeTempData) {
      MakePlaceholderImage(OBJ_LEFT, picture);
    } else {
      wipe = pictureFound = false;
    }
    buffer->Show(false);
    if (wipe) CopyToScreenPage(buffer->Bitmap(), 0, newPage, 0xFF000000u);
  }

  const bool windowWasOn = SaveData.Flags[FLAG_WINDOW_OFF] == 0;
  if (wipe) {
    if (windowWasOn) SwitchMessageWindow(false);
    PresentFrame(1);
    // An empty background becomes a blank screen; the frozen scene of the capture
    // layer is left where it is (the wipe starts from the frame shown anyway).
    if (Sprites[OBJ_BACKGROUND] && !Sprites[OBJ_BACKGROUND]->IsReady())
      Sprites[OBJ_BACKGROUND]->CreateBox(SCREEN_WIDTH, SCREEN_HEIGHT, 1, false, false);
    // The frame shown is dimmed by novel mode; the new picture is dimmed to match,
    // as a copy only, so the picture loaded later keeps its own pixels.
    const int32_t dim = SaveData.Flags[FLAG_NOVEL_DIM];
    if (dim && MmxEnabled && !Direct3DMode) DarkenPixels(newPage.data(), SCREEN_WIDTH, SCREEN_HEIGHT, -dim);
    if (std::strcmp(transition, FADE_IN) != 0) {
      ReportBadParameter(transition);
      wipe = false;
    }
  }
  if (wipe && Display && Display->FrameBits()) {
    shown.assign(Display->FrameBits(), Display->FrameBits() + static_cast<size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT);
    bool closing = false;
    for (int32_t l = 0; l < 256; l += step) {
      if (!PumpFrame()) {
        closing = true;
        break;
      }
      if (ReturningToTitle() || EffectCancelTest()) break;
      MaskWipe(static_cast<uint8_t>(l), rulePage.data(), newPage.data(), shown.data());
      Display->PresentPicture(shown.data());
    }
    if (!closing) {
      MaskWipe(255, rulePage.data(), newPage.data(), shown.data());
      Display->PresentPicture(shown.data());
      PumpFrame();
    }
  }

  // Whatever stopped the wipe, the screen ends as the record says.
  if (pictureFound) PlaceImage(OBJ_BACKGROUND, picture, FADE_SET, 0, 0, 0, 0, 0);
  for (int32_t o : {OBJ_CENTRE_BEHIND, OBJ_CENTRE_FRONT, OBJ_LEFT, OBJ_RIGHT})
    if (Sprites[o]) Sprites[o]->Release();
  if (windowWasOn) SwitchMessageWindow(true);
  return 1;
}

// ---------------------------------------------------------------- background effect

int CScript::CmdBgEffect(const CommandArgs& args) {
  SkipWord();
  const int32_t on = args.n[0] ? args.n[1] : ReadNumber();
  SaveData.Flags[FLAG_BG_EFFECT] = static_cast<uint8_t>(on);
  return 1;
}

// ---------------------------------------------------------------- frozen scene

int CScript::CmdTransSp4(const CommandArgs&) {
  SkipWord();
  SaveData.Flags[FLAG_BG_EFFECT] = 0;
  for (int32_t slot = 0; slot < SLOT_COUNT; ++slot) {
    SaveData.SlotName[slot][0] = 0;
    SaveData.SlotRainDrops[slot] = 0;
  }
  if (FastForward) return 1;
  CDIBSprite* capture = Sprites[CAPTURE_LAYER];
  if (capture && !(InputHeldMask & INPUT_CTRL) && !SkipMode) {
    if (Direct3DMode) {
      if (capture->CreateBox(SCREEN_WIDTH, SCREEN_HEIGHT, 1, false, true)) {
        capture->Show(false);
        if (capture->RenderScene(false) != D3D_OK)
          capture->Release();
        else
          capture->Show(true);
      }
    } else if (capture->CreateBox(SCREEN_WIDTH, SCREEN_HEIGHT, 1, true, false)) {
      const int32_t scroll = Display ? Display->Scroll() : 0;
      for (int32_t i : {0, 2, 4, 6})
        if (Sprites[i]) Sprites[i]->Draw(scroll / 3, 0, true, capture->Bitmap());
      for (int32_t i : {10, 12, 14, 16, 18})
        if (Sprites[i]) Sprites[i]->Draw(scroll, 0, true, capture->Bitmap());
    }
  }
  for (int32_t slot = 0; slot < SLOT_COUNT; ++slot)
    if (CDIBSprite* s = Sprites[SlotToObject(slot)]; s && s->IsVisible()) s->Release();
  return 1;
}

int CScript::CmdFadeSp4(const CommandArgs&) {
  SkipWord();
  CDIBSprite* capture = Sprites[CAPTURE_LAYER];
  if (!capture) return 1;
  if (FastForward || !capture->IsVisible()) {
    capture->Release();
    return 1;
  }
  const bool click = (InputPressedMask & INPUT_DECIDE) != 0;
  if (click || (InputHeldMask & INPUT_CTRL) || SkipMode) {
    capture->Release();
    if (click) SaveData.Vars['C' - 'A'] = 1;
    ClearInputBits(0, true);
    return 1;
  }
  StartTransition(FADE_OUT, CAPTURE_LAYER, -1, -1, -1, 1);
  return 1;
}

// ---------------------------------------------------------------- sky strips

int CScript::CmdBlueSky(const CommandArgs&) {
  SkipWord();
  if (FastForward) return 1;
  static const struct {
    const char* path;
    int32_t object, y;
  } kStrips[3] = {{"cg\\BlueSky1.psd", 10, 200}, {"cg\\BlueSky2.psd", 12, 272}, {"cg\\BlueSky3.psd", 14, 345}};
  CDIBSprite* strip[3];
  bool shown[3] = {}, done[3] = {};
  for (int i = 0; i < 3; ++i) {
    strip[i] = Sprites[kStrips[i].object];
    // A missing strip counts as finished, so the next one still comes.
    if (!DataFileExists(kStrips[i].path, false) || !strip[i]->LoadImage(kStrips[i].path, false)) {
      done[i] = true;
      continue;
    }
    strip[i]->SetPos(0, kStrips[i].y);
    strip[i]->SetHold(true);
    strip[i]->Show(i == 0);
  }
  shown[0] = !done[0];
  for (;;) {
    for (int i = 0; i < 3; ++i) {
      if (done[i] || !shown[i]) continue;
      const int32_t frame = strip[i]->Frame(), last = strip[i]->LastFrame();
      // The next strip starts 44 frames before this one ends; a short strip at once.
      if (i < 2 && !shown[i + 1] && !done[i + 1] && frame >= last - 44) {
        shown[i + 1] = true;
        strip[i + 1]->Show(true);
      }
      if (frame >= last) {
        done[i] = true;
        strip[i]->Show(false);
      }
    }
    // A finished or missing strip hands on to the next at once.
    for (int i = 0; i < 2; ++i)
      if (done[i] && !shown[i + 1] && !done[i + 1]) {
        shown[i + 1] = true;
        strip[i + 1]->Show(true);
      }
    if (done[2]) break;
    if (PollWaitFrame(true, true)) break;
    if (InputPressedMask & INPUT_DECIDE) {
      ClearInputBits(0, true);
      break;
    }
  }
  return 1;
}

namespace {
const CommandEntry kEffectRows[] = {
    {"shake", &CScript::CmdShake, {}, 1},
    {"shake2", &CScript::CmdShake2, {}, 1},
    {"shake3", &CScript::CmdShake3, {}, 1},
    {"fade_all_out", &CScript::CmdFadeAll, {{0}, {}}, 1},
    {"fade_all_in", &CScript::CmdFadeAll, {{1}, {}}, 1},
    {"fade_all_white_out", &CScript::CmdFadeAll, {{2}, {}}, 1},
    {"fade_all_white_in", &CScript::CmdFadeAll, {{3}, {}}, 1},
    {"flash", &CScript::CmdFlash, {{0, 0}, {}}, 0},
    {"flash1", &CScript::CmdFlash, {{1, 1}, {}}, 0},
    {"flash2", &CScript::CmdFlash, {{1, 2}, {}}, 0},
    {"flash3", &CScript::CmdFlash, {{1, 3}, {}}, 0},
    {"effect", &CScript::CmdRuleWipe, {{0}, {"FADE_IN", "255"}}, 0},
    {"ef2", &CScript::CmdRuleWipe, {{1}, {"FADE_IN", "255"}}, 1},
    {"bg_effect_on", &CScript::CmdBgEffect, {{1, 1}, {}}, 0},
    {"bg_effect_off", &CScript::CmdBgEffect, {{1, 0}, {}}, 0},
    {"bg_effect", &CScript::CmdBgEffect, {{0, 0}, {}}, 0},
    {"trans_sp4", &CScript::CmdTransSp4, {{0}, {}}, 0},
    {"fade_sp4", &CScript::CmdFadeSp4, {{0}, {}}, 1},
    {"blue_sky", &CScript::CmdBlueSky, {}, 0},
};
}  // namespace

KALENO_COMMAND_FAMILY(EffectCommands, kEffectRows);
