// Fades, positions, alpha and moves: the rows of the command table. Their
// handlers are not built yet.
// Scene fades: n = {withBackground, readTransition, divisor}, text =
// {transition}. posi: n = {given, position, x, y}. move_xyset*: n = {given,
// position, x, y, frames, brightnessStep, alphaStep, withOrbit}. move_xywait:
// n = {given, position}. set_alpha*: n = {faded}. all_wait: n = {0}.
#include "script/command_table.h"
#include "script/script.h"

namespace {
const CommandEntry kMotionRows[] = {
    {"sp_fade", &CScript::CommandNotBuiltYet, {{0, 1, 1}, {nullptr}}, 0},
    {"sp_fade_out", &CScript::CommandNotBuiltYet, {{0, 0, 1}, {"FADE_OUT"}}, 1},
    {"sp_fade_in", &CScript::CommandNotBuiltYet, {{0, 0, 1}, {"FADE_IN"}}, 0},
    {"sp_fo", &CScript::CommandNotBuiltYet, {{0, 0, 1}, {"FADE_OUT"}}, 1},
    {"fade", &CScript::CommandNotBuiltYet, {{1, 1, 1}, {nullptr}}, 0},
    {"fade_out", &CScript::CommandNotBuiltYet, {{1, 0, 1}, {"FADE_OUT"}}, 1},
    {"fade_in", &CScript::CommandNotBuiltYet, {{1, 0, 1}, {"FADE_IN"}}, 0},
    {"fo", &CScript::CommandNotBuiltYet, {{1, 0, 1}, {"FADE_OUT"}}, 1},
    {"fo2", &CScript::CommandNotBuiltYet, {{1, 0, 2}, {"FADE_OUT"}}, 1},
    {"fi", &CScript::CommandNotBuiltYet, {{1, 0, 1}, {"FADE_IN"}}, 0},
    {"fi2", &CScript::CommandNotBuiltYet, {{1, 0, 2}, {"FADE_IN"}}, 0},
    {"mono", &CScript::CommandNotBuiltYet, {}, 1},
    {"mask", &CScript::CommandNotBuiltYet, {}, 0},
    {"move_yposi", &CScript::CommandNotBuiltYet, {}, 1},
    {"move_xyposi", &CScript::CommandNotBuiltYet, {}, 1},
    {"set_all_fade", &CScript::CommandNotBuiltYet, {}, 0},
    {"set_fade", &CScript::CommandNotBuiltYet, {}, 0},
    {"scroll", &CScript::CommandNotBuiltYet, {}, 1},
    {"posi", &CScript::CommandNotBuiltYet, {{0, 0, 0, 0}, {}}, 0},
    {"move_xyset", &CScript::CommandNotBuiltYet, {{0, 0, 0, 0, 0, 0, 0, 0}, {}}, 0},
    {"move_xyset2", &CScript::CommandNotBuiltYet, {{0, 0, 0, 0, 0, 0, 0, 1}, {}}, 0},
    {"move_xywait", &CScript::CommandNotBuiltYet, {{0, 0}, {}}, 1},
    {"set_alpha", &CScript::CommandNotBuiltYet, {{0}, {}}, 0},
    {"set_alpha2", &CScript::CommandNotBuiltYet, {{1}, {}}, 1},
    {"all_wait", &CScript::CommandNotBuiltYet, {{0}, {}}, 0},
};
}  // namespace

KALENO_COMMAND_FAMILY(MotionCommands, kMotionRows);
