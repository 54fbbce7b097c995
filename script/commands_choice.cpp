// Choices: the rows of the command table. Their handlers are not built yet.
// def_sel*: n = {withNames, withNames}. select*: n = {shuffle, pictures}.
#include "script/command_table.h"
#include "script/script.h"

namespace {
const CommandEntry kChoiceRows[] = {
    {"def_sel", &CScript::CommandNotBuiltYet, {{0, 0}, {}}, 0},
    {"def_sel2", &CScript::CommandNotBuiltYet, {{1, 1}, {}}, 0},
    {"def_selmes", &CScript::CommandNotBuiltYet, {}, 0},
    {"def_selmes2", &CScript::CommandNotBuiltYet, {}, 0},
    {"select", &CScript::CommandNotBuiltYet, {{1, 0}, {}}, 0},
    {"select2", &CScript::CommandNotBuiltYet, {{0, 0}, {}}, 0},
    {"select3", &CScript::CommandNotBuiltYet, {{0, 1}, {}}, 0},
};
}  // namespace

KALENO_COMMAND_FAMILY(ChoiceCommands, kChoiceRows);
