// Backgrounds, event pictures and characters: the rows of the command table.
// Their handlers are not built yet.
// bg*: n = {count}, text = {transition}. ev*: text = {transition}; ev has none.
// exchg: n = {given, positionA, positionB}. sp, spl, spr: n = {flag cell (i16)
// holding the default x, given, position, picture, transition}.
#include "script/command_table.h"
#include "script/script.h"

namespace {
const CommandEntry kSceneRows[] = {
    {"bg", &CScript::CommandNotBuiltYet, {}, 0},
    {"bg1", &CScript::CommandNotBuiltYet, {{1}, {"FADE_NONE"}}, 1},
    {"bg1_fi", &CScript::CommandNotBuiltYet, {{1}, {"FADE_IN"}}, 1},
    {"bg1_cf", &CScript::CommandNotBuiltYet, {{1}, {"FADE_CROSS"}}, 1},
    {"bg1_mi", &CScript::CommandNotBuiltYet, {{1}, {"MOSAIC_IN"}}, 1},
    {"bg1_", &CScript::CommandNotBuiltYet, {{1}, {"FADE_SET"}}, 0},
    {"bg2", &CScript::CommandNotBuiltYet, {{2}, {"FADE_NONE"}}, 1},
    {"bg2_fi", &CScript::CommandNotBuiltYet, {{2}, {"FADE_IN"}}, 1},
    {"bg3", &CScript::CommandNotBuiltYet, {{3}, {"FADE_NONE"}}, 1},
    {"bg3_fi", &CScript::CommandNotBuiltYet, {{3}, {"FADE_IN"}}, 1},
    {"bg4_fi", &CScript::CommandNotBuiltYet, {{4}, {"FADE_IN"}}, 1},
    {"ev", &CScript::CommandNotBuiltYet, {}, 0},
    {"ev1", &CScript::CommandNotBuiltYet, {{}, {"FADE_NONE"}}, 1},
    {"ev1_fi", &CScript::CommandNotBuiltYet, {{}, {"FADE_IN"}}, 1},
    {"ev1_cf", &CScript::CommandNotBuiltYet, {{}, {"FADE_CROSS"}}, 1},
    {"ev1_", &CScript::CommandNotBuiltYet, {{}, {"FADE_SET"}}, 0},
    {"exchg", &CScript::CommandNotBuiltYet, {{0, 0, 0}, {}}, 0},
    {"sp", &CScript::CommandNotBuiltYet, {{2026, 0, 0, 0, 0}, {}}, 0},
    {"spl", &CScript::CommandNotBuiltYet, {{2024, 0, 0, 0, 0}, {}}, 0},
    {"spr", &CScript::CommandNotBuiltYet, {{2028, 0, 0, 0, 0}, {}}, 0},
    {"sp_loop", &CScript::CommandNotBuiltYet, {}, 0},
    {"sp_wait", &CScript::CommandNotBuiltYet, {}, 1},
};
}  // namespace

KALENO_COMMAND_FAMILY(SceneCommands, kSceneRows);
