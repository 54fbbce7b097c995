// Save files, the special slots, quick save and load, and the slot menu items.
// Not built yet: the slot commands report so and change nothing.
#include "platform/sjis.h"
#include "script/command_table.h"
#include "script/script.h"

namespace {
void NotBuiltYet(CScript& script, const char* what) { script.ScriptError(SJ("未実装の機能"), what); }
}  // namespace

int CScript::CmdFlagUpdate(const CommandArgs& args) { return CommandNotBuiltYet(args); }

int CScript::WriteSaveSlot(int) {
  NotBuiltYet(*this, "save");
  return 0;
}

int CScript::LoadSaveSlot(int, int) {
  NotBuiltYet(*this, "load");
  return 0;
}

int CScript::SeekScript(int32_t) { return 1; }
void CScript::UpdateSlotMenuItems(uint8_t) {}
void CScript::EnableSlotMenuItems(uint8_t) {}
void CScript::JumpToNextChoice() { NotBuiltYet(*this, "next choice"); }
void CScript::RequestLastChoiceLoad() { NotBuiltYet(*this, "last choice"); }
void CScript::RequestQuickLoad() { NotBuiltYet(*this, "quick load"); }
void CScript::RequestQuickSave() { NotBuiltYet(*this, "quick save"); }
int CScript::ServiceSlotRequests() { return FastForward ? 2 : 0; }
void CScript::RedrawHook() {}
