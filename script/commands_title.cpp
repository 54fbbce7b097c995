// The title menu, the affection meter, parameter calculation and extras: the
// rows of the command table; the handlers are in title_menu.cpp.
// koukando_disp: n = {redraw}.
#include "script/command_table.h"
#include "script/script.h"

namespace {
const CommandEntry kTitleRows[] = {
    {"menu", &CScript::CmdTitleMenu, {}, 0},
    {"koukando_disp", &CScript::CmdAffectionMeter, {{0}, {}}, 0},
    {"param_calc", &CScript::CmdParamCalc, {}, 0},
    {"extra", &CScript::CmdExtra, {}, 0},
};
}  // namespace

KALENO_COMMAND_FAMILY(TitleCommands, kTitleRows);
