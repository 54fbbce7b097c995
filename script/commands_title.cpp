// The title menu, the affection meter, parameter calculation and extras: the
// rows of the command table. Their handlers are not built yet.
// koukando_disp: n = {0}.
#include "script/command_table.h"
#include "script/script.h"

namespace {
const CommandEntry kTitleRows[] = {
    {"menu", &CScript::CommandNotBuiltYet, {}, 0},
    {"koukando_disp", &CScript::CommandNotBuiltYet, {{0}, {}}, 0},
    {"param_calc", &CScript::CommandNotBuiltYet, {}, 0},
    {"extra", &CScript::CommandNotBuiltYet, {}, 0},
};
}  // namespace

KALENO_COMMAND_FAMILY(TitleCommands, kTitleRows);
