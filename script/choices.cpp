// Choices. Not built yet: their words report so and step over their line.
#include "script/command_table.h"
#include "script/script.h"

int CScript::CmdRegisterChoice(const CommandArgs& args) { return CommandNotBuiltYet(args); }
int CScript::CmdChoiceMessage(const CommandArgs& args) { return CommandNotBuiltYet(args); }
int CScript::CmdSelect(const CommandArgs& args) { return CommandNotBuiltYet(args); }

int CScript::RegisterChoice(int) { return 1; }
int CScript::RunChoice(int, int) { return 1; }
void CScript::BuildChoiceDisplay(int) {}
