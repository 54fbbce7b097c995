// The flag file and the save and load screen: the rows of the command table.
// flag_update is in save_slots.cpp, load and save in slot_screen.cpp.
// flag_update: n = {1}. load, save: n = {load mode}.
#include "script/command_table.h"
#include "script/script.h"

namespace {
const CommandEntry kSaveRows[] = {
    {"flag_update", &CScript::CmdFlagUpdate, {{1}, {}}, 0},
    {"load", &CScript::CmdLoadSave, {{1}, {}}, 0},
    {"save", &CScript::CmdLoadSave, {{0}, {}}, 0},
};
}  // namespace

KALENO_COMMAND_FAMILY(SaveCommands, kSaveRows);
