// The title menu, the affection meter, parameter calculation and extras. Not
// built yet: their words report so and step over their line.
#include "script/command_table.h"
#include "script/script.h"

int CScript::CmdTitleMenu(const CommandArgs& args) { return CommandNotBuiltYet(args); }
int CScript::CmdAffectionMeter(const CommandArgs& args) { return CommandNotBuiltYet(args); }
int CScript::CmdParamCalc(const CommandArgs& args) { return CommandNotBuiltYet(args); }
int CScript::CmdExtra(const CommandArgs& args) { return CommandNotBuiltYet(args); }

int CScript::RunTitleMenu() { return 1; }

// Drawn again after a load and a scene rebuild: nothing to draw yet.
int CScript::ShowAffectionMeter(uint8_t) { return 1; }
