// Music, effects and voices: the rows of the command table. Their handlers are
// not built yet.
// Music: n = {parameters read (0 none, 1 NAME, 2 NAME MODE, 3 NAME START), loop
// table}, text = {mode; null: the MODE parameter}. Effects: n = {parameters
// read, channel, wait for the end}, text = {mode}. Sound waits: n = {channel,
// clickable, 0}. Voices: n = {records the message, pan offset in units of
// VolumePan (-1 minus it, 1 plus it, 0 none), pans, the parameter is a pan value}.
#include "script/command_table.h"
#include "script/script.h"

namespace {
const CommandEntry kSoundRows[] = {
    {"bgm", &CScript::CommandNotBuiltYet, {{2, 0}, {nullptr}}, 0},
    {"bgm1", &CScript::CommandNotBuiltYet, {{1, 0}, {"LOOP"}}, 0},
    {"bgm2", &CScript::CommandNotBuiltYet, {{1, 0}, {"LOOP_NONE"}}, 0},
    {"bgm3", &CScript::CommandNotBuiltYet, {{1, 1}, {"LOOP"}}, 0},
    {"bgm_stop", &CScript::CommandNotBuiltYet, {{0, 0}, {"LOOP_NONE"}}, 0},
    {"bgm_fo", &CScript::CommandNotBuiltYet, {{0, 0}, {"FADE_OUT"}}, 0},
    {"bgm1_ex", &CScript::CommandNotBuiltYet, {{3, 0}, {"LOOP"}}, 0},
    {"bgm2_ex", &CScript::CommandNotBuiltYet, {{3, 0}, {"LOOP_NONE"}}, 0},
    {"bgm_loop_set", &CScript::CommandNotBuiltYet, {}, 0},
    {"pan_wait", &CScript::CommandNotBuiltYet, {}, 0},
    {"set_pan", &CScript::CommandNotBuiltYet, {}, 0},
    {"calc_pan", &CScript::CommandNotBuiltYet, {}, 0},
    {"vo_sel", &CScript::CommandNotBuiltYet, {}, 0},
    {"se", &CScript::CommandNotBuiltYet, {{2, 1, 0}, {nullptr}}, 0},
    {"se1", &CScript::CommandNotBuiltYet, {{1, 1, 0}, {"LOOP"}}, 0},
    {"se2", &CScript::CommandNotBuiltYet, {{1, 1, 0}, {"LOOP_NONE"}}, 0},
    {"se3", &CScript::CommandNotBuiltYet, {{1, 1, 1}, {"LOOP_NONE"}}, 0},
    {"se_bgm1", &CScript::CommandNotBuiltYet, {{1, 3, 0}, {"LOOP"}}, 0},
    {"se_bgm2", &CScript::CommandNotBuiltYet, {{1, 3, 0}, {"LOOP_NONE"}}, 0},
    {"sex", &CScript::CommandNotBuiltYet, {{1, 4, 0}, {"LOOP"}}, 0},
    {"se_stop", &CScript::CommandNotBuiltYet, {{0, 1, 0}, {"LOOP_NONE"}}, 0},
    {"se_fo", &CScript::CommandNotBuiltYet, {{0, 1, 0}, {"FADE_OUT"}}, 0},
    {"se_wait", &CScript::CommandNotBuiltYet, {{1, 0, 0}, {}}, 0},
    {"vo_wait", &CScript::CommandNotBuiltYet, {{5, 1, 0}, {}}, 0},
    {"bgm_wait", &CScript::CommandNotBuiltYet, {{0, 1, 0}, {}}, 0},
    {"vo", &CScript::CommandNotBuiltYet, {{1, 0, 0, 0}, {}}, 0},
    {"vox", &CScript::CommandNotBuiltYet, {{1, 0, 1, 0}, {}}, 0},
    {"pan", &CScript::CommandNotBuiltYet, {{0, 0, 1, 1}, {}}, 0},
    {"vol", &CScript::CommandNotBuiltYet, {{1, -1, 0, 0}, {}}, 0},
    {"vor", &CScript::CommandNotBuiltYet, {{1, 1, 0, 0}, {}}, 0},
    {"vo2", &CScript::CommandNotBuiltYet, {{0, 0, 0, 0}, {}}, 0},
};
}  // namespace

KALENO_COMMAND_FAMILY(SoundCommands, kSoundRows);
