// The frame pump and present as far as the interpreter needs them now: window
// messages are dispatched and frames are paced; sound, pointer and drawing join
// with the display and sound devices.
#include "app/main_form.h"
#include "app/settings.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "script/input.h"
#include "script/save_data.h"
#include "script/script.h"

uint32_t InputHeldMask = 0;
uint32_t InputPressedMask = 0;
uint8_t AutoMode = 0;
uint8_t SkipMode = 0;
uint8_t MessageWindowShown = 0;
uint8_t BacklogOpen = 0;
uint8_t SaveLoadScreenOpen = 0;

namespace {
constexpr int64_t kFrameMs = 16;
int64_t g_lastPresent = 0;

bool Terminating() { return MainForm && MainForm->Terminating; }
}  // namespace

bool CScript::PumpFrame() {
  if (!PumpRunning) {
    PumpRunning = true;
    ProcessPendingMessages();
    PumpRunning = false;
  }
  if (!Data) return false;
  return !Terminating();
}

bool CScript::PresentFrame(int) {
  // Nothing is drawn yet; the frame time still passes so waits do not spin.
  int64_t wait = g_lastPresent + kFrameMs - TickCount64();
  SleepMs(wait > kFrameMs ? kFrameMs : wait);
  g_lastPresent = TickCount64();
  return true;
}

bool CScript::PollWaitFrame(bool present, bool) {
  if (Terminating()) return true;
  PumpFrame();
  if (present) PresentFrame(1);
  if (MainForm && MainForm->ReturnToTitle) {
    EndOfScriptNotice = 1;
    SetAutoMode(false);
    SetSkipMode(false);
    if (Record) Record->Flags[FLAG_BG_EFFECT] = 0;
    return true;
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

void CScript::SetAutoMode(bool on) { AutoMode = on ? 1 : 0; }
void CScript::SetSkipMode(bool on) { SkipMode = on ? 1 : 0; }
bool CScript::IsAutoMode() const { return AutoMode != 0; }
bool CScript::IsSkipMode() const { return SkipMode != 0; }
