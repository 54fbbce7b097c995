// The in-game config screen. Not built yet: opening it tells the player so in a
// script error and changes nothing.
#include "platform/sjis.h"
#include "script/script.h"

int CScript::RunConfigScreen() {
  ScriptError(SJ("未実装の機能"), "config");
  return 0;
}
