// The save and load slot screen. Not built yet: opening it tells the player so
// in a script error and changes nothing.
#include "platform/sjis.h"
#include "script/command_table.h"
#include "script/script.h"

int CScript::CmdLoadSave(const CommandArgs& args) { return CommandNotBuiltYet(args); }

bool CScript::RunSaveLoadScreen(int load) {
  ScriptError(SJ("未実装の機能"), load ? "load" : "save");
  return false;
}

int CScript::SaveWithComment(int) { return 0; }

int CScript::ConfirmByThumbnail(int, int) { return 0; }
