// The message window and its text: the rows of the command table. Their handlers
// are not built yet.
// window_off/on: n = {0, on}. auto_ret_*: n = {argument; AutoReturn becomes its
// negation}. *_on/_off switches: n = {on}. moji: n = {fromRecord, value}.
// def_sp_*: n = {flag cell (i16) that receives the default x}. date_disp*: n =
// {wait for a click}. novel_*: n = {on, 0}.
#include "script/command_table.h"
#include "script/script.h"

void CScript::ShowMessageWindow(int) {}

namespace {
const CommandEntry kMessageRows[] = {
    {"msg", &CScript::CommandNotBuiltYet, {}, 0},
    {"msg2", &CScript::CommandNotBuiltYet, {}, 0},
    {"msg3", &CScript::CommandNotBuiltYet, {}, 0},
    {"window", &CScript::CommandNotBuiltYet, {}, 0},
    {"window0_set", &CScript::CommandNotBuiltYet, {}, 0},
    {"window_sel", &CScript::CommandNotBuiltYet, {}, 0},
    {"cls", &CScript::CommandNotBuiltYet, {}, 0},
    {"def_indent", &CScript::CommandNotBuiltYet, {}, 0},
    {"def_kinsoku", &CScript::CommandNotBuiltYet, {}, 0},
    {"window_off", &CScript::CommandNotBuiltYet, {{0, 0}, {}}, 0},
    {"window_on", &CScript::CommandNotBuiltYet, {{0, 1}, {}}, 0},
    {"auto_ret_on", &CScript::CommandNotBuiltYet, {{0}, {}}, 0},
    {"auto_ret_off", &CScript::CommandNotBuiltYet, {{1}, {}}, 0},
    {"select_center_on", &CScript::CommandNotBuiltYet, {{1}, {}}, 0},
    {"select_center_off", &CScript::CommandNotBuiltYet, {{0}, {}}, 0},
    {"name_center_on", &CScript::CommandNotBuiltYet, {{1}, {}}, 0},
    {"name_center_off", &CScript::CommandNotBuiltYet, {{0}, {}}, 0},
    {"font_rim_on", &CScript::CommandNotBuiltYet, {{1}, {}}, 0},
    {"font_rim_off", &CScript::CommandNotBuiltYet, {{0}, {}}, 0},
    {"moji", &CScript::CommandNotBuiltYet, {{0, 1}, {}}, 0},
    {"def_sp_left", &CScript::CommandNotBuiltYet, {{2024}, {}}, 0},
    {"def_sp_center", &CScript::CommandNotBuiltYet, {{2026}, {}}, 0},
    {"def_sp_right", &CScript::CommandNotBuiltYet, {{2028}, {}}, 0},
    {"def_sp_left3", &CScript::CommandNotBuiltYet, {{2030}, {}}, 0},
    {"def_sp_right3", &CScript::CommandNotBuiltYet, {{2032}, {}}, 0},
    {"date_disp", &CScript::CommandNotBuiltYet, {{1}, {}}, 1},
    {"date_disp2", &CScript::CommandNotBuiltYet, {{0}, {}}, 1},
    {"novel_on", &CScript::CommandNotBuiltYet, {{1, 0}, {}}, 0},
    {"novel_off", &CScript::CommandNotBuiltYet, {{0, 0}, {}}, 0},
};
}  // namespace

KALENO_COMMAND_FAMILY(MessageCommands, kMessageRows);
