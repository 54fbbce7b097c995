// The author's commands of the main window (debug mode): the switches, and the
// tools still to come, which say so.
#include <cstring>

#include "app/main_form.h"
#include "graphics/sprite.h"
#include "platform/sjis.h"
#include "script/debug_flags.h"
#include "script/script.h"
#include "script/slot_menu.h"

namespace {
void NotBuiltYet(const char* what) {
  if (Script) Script->ScriptError(SJ("未実装の機能"), what);
}

void Toggle(uint8_t& flag) { flag = flag ? 0 : 1; }
}  // namespace

void TMainForm::MnNowLineClick() { NotBuiltYet("now line"); }
void TMainForm::MnDebugCopyClick() { NotBuiltYet("copy line"); }
void TMainForm::MnGetSp3Click() { NotBuiltYet("copy characters"); }
void TMainForm::MnEditorClick() { NotBuiltYet("editor"); }
void TMainForm::MnFlagClick() { NotBuiltYet("flags"); }
void TMainForm::MnJumpClick() { NotBuiltYet("jump"); }

void TMainForm::MnNextScrClick() {
  if (!DebugMode || !SlotMenu().CmNext.Enabled || !Script) return;
  DebugSkipToLine = 32000;
  Script->JumpToNextChoice();
}

void TMainForm::MnMakeCgClick() { Toggle(DebugMakeTempData); }

void TMainForm::MnOmakeClick() {
  Toggle(DebugExtrasAllOn);
  if (Script) Script->PresentFrame(1);
}

void TMainForm::MnDebugRootClick(const char* sender) {
  if (!std::strcmp(sender, "CmDebugRoot")) {
    if (DebugIgnoreBranches) {
      DebugIgnoreBranches = 0;
      return;
    }
    // Ignoring branches walks the script archive: it must be there.
    if (!Script || !Script->DataFileExists("scr.dat", false)) return;
    DebugIgnoreBranches = 1;
    DebugAutoSelect = 1;
  } else if (!std::strcmp(sender, "CmDebugSelect")) {
    Toggle(DebugAutoSelect);
  } else if (!std::strcmp(sender, "CmBackOff")) {
    Toggle(DebugBackgroundOff);
    for (int i : {0, 130, 330})
      if (Sprites[i]) Sprites[i]->Show(!DebugBackgroundOff);
    if (Script) Script->PresentFrame(1);
  } else if (!std::strcmp(sender, "CmVoiceChk")) {
    Toggle(DebugVoiceCheck);
  }
}
