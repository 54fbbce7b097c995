// Tints and sprite groups: the rows of the command table. Their handlers are not
// built yet.
// set_rgb*: n = {kind, index}. sp1..sp4_ groups: n = {count, slot}, text =
// {transition}.
#include "script/command_table.h"
#include "script/script.h"

namespace {
const CommandEntry kTintRows[] = {
    {"set_hsv", &CScript::CommandNotBuiltYet, {}, 0},
    {"spx_", &CScript::CommandNotBuiltYet, {}, 0},
    {"sp1_mode", &CScript::CommandNotBuiltYet, {}, 0},
    {"set_rgb2", &CScript::CommandNotBuiltYet, {{1, 0}, {}}, 0},
    {"set_rgb_ex1", &CScript::CommandNotBuiltYet, {{1, 1}, {}}, 0},
    {"set_rgb_ex2", &CScript::CommandNotBuiltYet, {{1, 2}, {}}, 0},
    {"set_rgb_ex3", &CScript::CommandNotBuiltYet, {{1, 3}, {}}, 0},
    {"set_rgb4", &CScript::CommandNotBuiltYet, {{0, 0}, {}}, 0},
    {"sp4_", &CScript::CommandNotBuiltYet, {{1, 4}, {"FADE_SET"}}, 0},
    {"sp1", &CScript::CommandNotBuiltYet, {{1, -1}, {"FADE_NONE"}}, 1},
    {"sp1_fi", &CScript::CommandNotBuiltYet, {{1, -1}, {"FADE_IN"}}, 1},
    {"sp1_cf", &CScript::CommandNotBuiltYet, {{1, -1}, {"FADE_CROSS"}}, 1},
    {"sp1_", &CScript::CommandNotBuiltYet, {{1, -1}, {"FADE_SET"}}, 0},
    {"sp2", &CScript::CommandNotBuiltYet, {{2, -1}, {"FADE_NONE"}}, 1},
    {"sp2_fi", &CScript::CommandNotBuiltYet, {{2, -1}, {"FADE_IN"}}, 1},
    {"sp2_cf", &CScript::CommandNotBuiltYet, {{2, -1}, {"FADE_CROSS"}}, 1},
    {"sp2_", &CScript::CommandNotBuiltYet, {{2, -1}, {"FADE_SET"}}, 0},
    {"sp3", &CScript::CommandNotBuiltYet, {{3, -1}, {"FADE_NONE"}}, 0},
    {"sp3_cf", &CScript::CommandNotBuiltYet, {{3, -1}, {"FADE_CROSS"}}, 1},
    {"sp3_", &CScript::CommandNotBuiltYet, {{3, -1}, {"FADE_SET"}}, 0},
};
}  // namespace

KALENO_COMMAND_FAMILY(TintCommands, kTintRows);
