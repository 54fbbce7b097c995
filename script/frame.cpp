// The frame pump and present as far as the interpreter needs them now: window
// messages are dispatched and frames are paced; sound, pointer and drawing join
// with the display and sound devices.
#include <algorithm>
#include <cstdio>

#include "graphics/dib.h"
#include "graphics/sprite.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "script/input_words.h"
#include "script/save_data.h"
#include "script/script.h"
#include "script/slot_menu.h"
#include "script/sound_state.h"
#include "settings/display_modes.h"
#include "settings/host.h"
#include "settings/settings.h"
#include "sound/ds.h"

uint32_t InputHeldMask = 0;
uint32_t InputPressedMask = 0;
uint8_t AutoMode = 0;
uint8_t SkipMode = 0;
uint8_t MessageWindowShown = 0;
uint8_t BacklogOpen = 0;
uint8_t SaveLoadScreenOpen = 0;

namespace {

// Without a main form (tests drive the interpreter alone) the game counts as
// being in front.
bool MainFormActive() { return !MainForm || MainForm->IsActiveWindow(); }
bool ApplicationActive() { return !MainForm || MainForm->ApplicationActive(); }

// Frames presented since the last rate measurement, and when that was.
int g_frames = 0;
uint32_t g_rateClock = 0;

void UpdateChannel(int i, bool decode) {
  if (Channels[i]) Channels[i]->Update(decode);
}

// A level lowered under a voice to BgmDownRate tenths; both settings may hold
// any int.
int32_t LoweredLevel(int32_t level) {
  return std::clamp(level, 0, 255) * std::clamp(BgmBgmDownRate, 0, 10) * 10 / 100;
}

// Sound while the program is in front: silenced effects come back, and music,
// its second channel and the extra effect give way to a voice, then climb back.
void BalanceChannels() {
  CDSB* bgm = Channels[CHANNEL_BGM];
  CDSB* seBgm = Channels[CHANNEL_SE_BGM];
  CDSB* seX = Channels[CHANNEL_SE_X];
  if (VolumeSeOn) {
    for (int i : {CHANNEL_SE, CHANNEL_SYSTEM, CHANNEL_SE_BGM})
      if (Channels[i] && Channels[i]->IsPlaying() && Channels[i]->GetVolume() == 0)
        Channels[i]->SetVolume(VolumeSe, true);
  }
  if (AnyVoiceChannelPlays()) {
    if (VolumeSeXOn && seX) seX->SetVolume(0, true);
    if (BgmBgmDown && BgmBgmDownRate != 10) {
      if (VolumeBgmOn && bgm && bgm->FadeStep() == 0) bgm->SetVolume(LoweredLevel(VolumeBgm), true);
      if (VolumeSeOn && seBgm && seBgm->FadeStep() == 0)
        seBgm->SetVolume(LoweredLevel(VolumeSe), true);
    }
  } else {
    if (VolumeSeXOn && seX && seX->FadeStep() == 0 && !VolumeSexOff) seX->StepVolume(VolumeSeX, 3);
    if (VolumeBgmOn && bgm && bgm->FadeStep() == 0) bgm->StepVolume(VolumeBgm, 3);
    if (VolumeSeOn && seBgm && seBgm->FadeStep() == 0) seBgm->StepVolume(VolumeSe, 3);
  }
}

// In the background: everything falls silent and voices are let go.
void SilenceChannels() {
  for (int i = 0; i <= CHANNEL_SE_X; ++i)
    if (Channels[i]) Channels[i]->SetVolume(0, true);
  for (int i = CHANNEL_VOICE; i < CHANNEL_VOICE + VOICE_CHANNEL_COUNT; ++i)
    if (Channels[i]) Channels[i]->Release();
}

void UpdateFrameRateLabel() {
  uint32_t now = TickCount();
  uint32_t elapsed = now - g_rateClock;
  if (elapsed < 1000) return;
  int rate = static_cast<int>(static_cast<int64_t>(g_frames) * 10000 / elapsed);
  g_frames = 0;
  g_rateClock = now;
  CDIBSprite* top = Sprites[TOP_SPRITE];
  if (!top) return;
  if (!DebugMode) {
    top->Release();
    return;
  }
  char text[32];
  int len = snprintf(text, sizeof text, "%d.%d FPS", rate / 10, rate % 10);
  const LogicalFont* font = MainForm ? &MainForm->MessageFonts[0] : nullptr;
  top->CreateLabel(text, font, 0xFFFFFFFF, 28, 0, 0, false);
  int32_t x = (DisplayTimeTop == 2 || DisplayTimeTop == 3) ? 1010 - 14 * len : 14;
  int32_t y = (DisplayTimeTop == 1 || DisplayTimeTop == 3) ? 576 : 0;
  top->SetPos(x, y);
  top->Show(true);
}
}  // namespace

bool CScript::PumpFrame() {
  // Every pump dispatches; the flag only keeps the frame timer from starting a
  // pump inside one that is dispatching.
  const bool outer = PumpRunning;
  const int outerTicks = PumpTicks;
  PumpRunning = true;
  PumpTicks = 0;
  ProcessPendingMessages();
  PumpRunning = outer;
  PumpTicks = outerTicks;
  return PumpFrameSteps();
}

bool CScript::PumpFrameSteps() {
  if (!Data) return false;

  PumpSoundSteps();
  if (!ApplicationActive() && !SystemNoActive) SleepMs(16);
  if (Terminating()) return false;

  if (MainFormActive() || SystemNoActive) {
    int32_t x = MainForm ? MainForm->MouseX : MouseX;
    int32_t y = MainForm ? MainForm->MouseY : MouseY;
    if (Letterbox) {
      x = static_cast<int32_t>((x - Letterbox->left) / ScaleX);
      y = static_cast<int32_t>((y - Letterbox->top) / ScaleY);
    }
    MouseX = x;
    MouseY = y;
  } else {
    MouseX = MouseY = -1;
  }

  // Page keys and the wheel are edges only.
  InputHeldMask &= ~(INPUT_PAGE_UP | INPUT_PAGE_DOWN);
  if (CtrlKeyDown())
    SetInputBits(INPUT_CTRL, true);
  else
    InputHeldMask &= ~INPUT_CTRL;
  if (!MainFormActive()) InputHeldMask &= ~INPUT_CTRL;
  return true;
}

void CScript::PumpSoundSteps() {
  if (!Data) return;
  UpdateChannel(CHANNEL_BGM, true);
  UpdateChannel(CHANNEL_SE, false);
  for (int i = CHANNEL_VOICE; i < CHANNEL_VOICE + VOICE_CHANNEL_COUNT; ++i) UpdateChannel(i, false);
  UpdateChannel(CHANNEL_SE_BGM, false);
  UpdateChannel(CHANNEL_SE_X, false);
  ReplayMusicFromLoopPoint();
  if (ApplicationActive() || SystemNoActive)
    BalanceChannels();
  else
    SilenceChannels();
}

void CScript::FrameTimerTick() {
  // The loop that delivers the tick is dispatching already. Dispatching again
  // inside the tick could start the main loop there, and Qt does not deliver
  // a timer's ticks while its handler runs: the timer would stop for good.
  if (!PumpRunning) {
    PumpFrameSteps();
    return;
  }
  // A pump's dispatch sees one tick between frames. More mean a box or dialog
  // opened inside it holds the pump: the sound, and a movie, go on without it.
  if (++PumpTicks > 1) {
    PumpSoundSteps();
    FeedMovie();
  }
}

bool CScript::PresentFrame(int) {
  if (!MainFormActive() && !SystemNoActive) {
    SleepMs(100);
    return true;
  }
  UpdateFrameRateLabel();
  ++g_frames;
  if (Display) {
    Display->RunFrame(true, true);
  } else {
    // No device (the interpreter on its own): the frame's time still passes.
    SleepMs(16);
  }
  return true;
}

bool CScript::PollWaitFrame(bool present, bool clearFontFlag) {
  if (Terminating()) return true;
  PumpFrame();
  if (present) PresentFrame(1);
  if (MainForm && MainForm->ReturnToTitle) {
    UpdateSlotMenuItems(0);
    if (Display) Display->SetScroll(0);
    EndOfScriptNotice = 1;
    SetAutoMode(false);
    SetSkipMode(false);
    SetTextSize(1, 1);
    if (Record) Record->Flags[FLAG_BG_EFFECT] = 0;
    return true;
  }
  if (MainForm && MainForm->FontChanged) {
    const LogicalFont* big = &MainForm->MessageFonts[1];
    const LogicalFont* normal = &MainForm->MessageFonts[0];
    if (Sprites[35]) Sprites[35]->SetFont(big);
    for (int i : {43, 85, 93, 129, 332, 335})
      if (Sprites[i]) Sprites[i]->SetFont(normal);
    for (int i = 0; i < ChoiceCount && i < 10; ++i)
      if (Sprites[170 + i]) Sprites[170 + i]->SetFont(normal);
    for (int i = 340; i <= 349; ++i)
      if (Sprites[i]) Sprites[i]->SetFont(normal);
    if (clearFontFlag) MainForm->FontChanged = 0;
  }
  return false;
}

void CScript::SetInputBits(uint32_t bits, bool pressed) {
  InputHeldMask |= bits;
  if (pressed) InputPressedMask |= bits;
}

void CScript::ClearInputBits(uint32_t bits, bool all) {
  if (all)
    InputPressedMask = 0;
  else
    InputHeldMask &= ~bits;
}

bool CScript::CheckClickCancel() {
  if (!(InputPressedMask & INPUT_DECIDE)) return false;
  ClearInputBits(0, true);
  if (Record) Record->Vars['C' - 'A'] = 1;
  SetAutoMode(false);
  SetSkipMode(false);
  return EffectClickCancel != 0;
}

bool CScript::EffectCancelTest() {
  return (InputHeldMask & INPUT_CTRL) || CheckClickCancel() || SkipMode || (AutoMode && SkipEffect);
}

bool CScript::EffectCancelTestClickFirst() { return CheckClickCancel() || EffectCancelTestNoClick(); }

bool CScript::EffectCancelTestNoClick() { return (InputHeldMask & INPUT_CTRL) || SkipMode || (AutoMode && SkipEffect); }

void CScript::SetAutoMode(bool on) {
  AutoMode = on ? 1 : 0;
  if (MainForm) MainForm->MnSkipCaption = on ? "自動再生中(&A)" : "自動再生(&A)";
  // The return cursor would only blink through automatic play.
  if (on && Sprites[79]) Sprites[79]->Release();
}

void CScript::SetSkipMode(bool on) {
  SkipMode = on ? 1 : 0;
  if (MainForm) MainForm->MnSkip2Caption = on ? "スキップ中(&S)" : "スキップ(&S)";
  if (on && Sprites[79]) Sprites[79]->Release();
}

void CScript::SetBacklogOpen(bool v) { BacklogOpen = v ? 1 : 0; }
bool CScript::IsBacklogOpen() const { return BacklogOpen != 0; }
void CScript::SetMessageWindowShown(bool v) { MessageWindowShown = v ? 1 : 0; }
bool CScript::IsMessageWindowShown() const { return MessageWindowShown != 0; }
void CScript::SetSaveLoadScreenOpen(bool v) { SaveLoadScreenOpen = v ? 1 : 0; }
bool CScript::IsSaveLoadScreenOpen() const { return SaveLoadScreenOpen != 0; }
bool CScript::IsTitleMenuOpen() const { return TitleMenuOpen != 0; }
bool CScript::IsConfigScreenOpen() const { return ConfigScreenOpen != 0; }
bool CScript::IsWaitingForInput() const { return WaitingForInput != 0; }
uint32_t CScript::InputWaitsBegun() const { return InputWaits; }
bool CScript::IsWindowHidden() const { return WindowHidden != 0; }
bool CScript::IsSubScreenOpen() const { return SubScreenOpen != 0; }
void CScript::RequestHideWindow() { HideWindowRequest = 1; }
void CScript::RequestReturnBeforeJump() {
  if (SlotMenu().CmReturn.Enabled && MessageWindowShown) ReturnBeforeJumpRequest = 1;
}
bool CScript::IsAutoMode() const { return AutoMode != 0; }
bool CScript::IsSkipMode() const { return SkipMode != 0; }
