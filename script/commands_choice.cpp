// Choices: the rows of the command table; the handlers are in choices.cpp.
// def_sel*: n = {withNames}. def_selmes*: n = {buffer}. select*: n = {shuffle, pictures}.
#include "script/command_table.h"
#include "script/script.h"

namespace {
const CommandEntry kChoiceRows[] = {
    {"def_sel", &CScript::CmdRegisterChoice, {{0}, {}}, 0},
    {"def_sel2", &CScript::CmdRegisterChoice, {{1}, {}}, 0},
    {"def_selmes", &CScript::CmdChoiceMessage, {{0}, {}}, 0},
    {"def_selmes2", &CScript::CmdChoiceMessage, {{1}, {}}, 0},
    {"select", &CScript::CmdSelect, {{1, 0}, {}}, 0},
    {"select2", &CScript::CmdSelect, {{0, 0}, {}}, 0},
    {"select3", &CScript::CmdSelect, {{0, 1}, {}}, 0},
};
}  // namespace

KALENO_COMMAND_FAMILY(ChoiceCommands, kChoiceRows);
