// The backlog screen and its page view. Not built yet: opening it tells the
// player so in a script error and changes nothing.
#include "platform/sjis.h"
#include "script/script.h"

bool CScript::RunBacklogScreen() {
  ScriptError(SJ("未実装の機能"), "backlog");
  return false;
}

void CScript::OpenBacklogWindow() {}

bool CScript::ReplayBacklogVoice(int, int) { return true; }

bool CScript::DrawBacklogPage(int, int) { return true; }
