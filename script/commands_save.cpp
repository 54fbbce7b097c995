// The flag file and the save and load screen: the rows of the command table.
// Their handlers are not built yet.
// flag_update: n = {1}. load, save: n = {load mode}.
#include "script/command_table.h"
#include "script/script.h"

namespace {
const CommandEntry kSaveRows[] = {
    {"flag_update", &CScript::CommandNotBuiltYet, {{1}, {}}, 0},
    {"load", &CScript::CommandNotBuiltYet, {{1}, {}}, 0},
    {"save", &CScript::CommandNotBuiltYet, {{0}, {}}, 0},
};
}  // namespace

KALENO_COMMAND_FAMILY(SaveCommands, kSaveRows);
