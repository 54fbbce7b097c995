// Stand-ins for what the icon bar and the window's keys lead to but is not built
// yet: the backlog and save/load screens and the slot commands. Each
// tells the player so in a script error and changes nothing.
#include "platform/sjis.h"
#include "script/script.h"

namespace {
void NotBuiltYet(CScript& script, const char* what) { script.ScriptError(SJ("未実装の機能"), what); }
}  // namespace

bool CScript::RunBacklogScreen() {
  NotBuiltYet(*this, "backlog");
  return false;
}

bool CScript::RunSaveLoadScreen(int load) {
  NotBuiltYet(*this, load ? "load" : "save");
  return false;
}

void CScript::JumpToNextChoice() { NotBuiltYet(*this, "next choice"); }
void CScript::RequestLastChoiceLoad() { NotBuiltYet(*this, "last choice"); }
void CScript::RequestQuickLoad() { NotBuiltYet(*this, "quick load"); }
void CScript::RequestQuickSave() { NotBuiltYet(*this, "quick save"); }

int CScript::ServiceSlotRequests() { return FastForward ? 2 : 0; }

int CScript::LoadSaveSlot(int, int) {
  NotBuiltYet(*this, "load");
  return 0;
}
