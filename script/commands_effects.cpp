// Screen effects: the rows of the command table. Their handlers are not built
// yet.
// fade_all_*: n = {kind}. flash*: n = {white, count}. effect, ef2: n = {kind},
// text = {transition, level}. bg_effect*: n = {given, on}. trans_sp4, fade_sp4:
// n = {0}.
#include "script/command_table.h"
#include "script/script.h"

namespace {
const CommandEntry kEffectRows[] = {
    {"shake", &CScript::CommandNotBuiltYet, {}, 1},
    {"shake2", &CScript::CommandNotBuiltYet, {}, 1},
    {"shake3", &CScript::CommandNotBuiltYet, {}, 1},
    {"fade_all_out", &CScript::CommandNotBuiltYet, {{0}, {}}, 1},
    {"fade_all_in", &CScript::CommandNotBuiltYet, {{1}, {}}, 1},
    {"fade_all_white_out", &CScript::CommandNotBuiltYet, {{2}, {}}, 1},
    {"fade_all_white_in", &CScript::CommandNotBuiltYet, {{3}, {}}, 1},
    {"flash", &CScript::CommandNotBuiltYet, {{0, 0}, {}}, 0},
    {"flash1", &CScript::CommandNotBuiltYet, {{1, 1}, {}}, 0},
    {"flash2", &CScript::CommandNotBuiltYet, {{1, 2}, {}}, 0},
    {"flash3", &CScript::CommandNotBuiltYet, {{1, 3}, {}}, 0},
    {"effect", &CScript::CommandNotBuiltYet, {{0}, {"FADE_IN", "255"}}, 0},
    {"ef2", &CScript::CommandNotBuiltYet, {{1}, {"FADE_IN", "255"}}, 1},
    {"bg_effect_on", &CScript::CommandNotBuiltYet, {{1, 1}, {}}, 0},
    {"bg_effect_off", &CScript::CommandNotBuiltYet, {{1, 0}, {}}, 0},
    {"bg_effect", &CScript::CommandNotBuiltYet, {{0, 0}, {}}, 0},
    {"trans_sp4", &CScript::CommandNotBuiltYet, {{0}, {}}, 0},
    {"fade_sp4", &CScript::CommandNotBuiltYet, {{0}, {}}, 1},
    {"blue_sky", &CScript::CommandNotBuiltYet, {}, 0},
};
}  // namespace

KALENO_COMMAND_FAMILY(EffectCommands, kEffectRows);
