// Music, effects and voices: the rows of the command table. Handlers in
// commands_sound_music.cpp and commands_sound_voice.cpp.
// Music: n = {parameters read (0 none, 1 NAME, 2 NAME MODE, 3 NAME START), loop
// table}, text = {mode; null: the MODE parameter}. Effects: n = {parameters
// read, channel, wait for the end}, text = {mode}. Sound waits: n = {channel,
// clickable, 0}. Voices: n = {records the message, pan offset in units of
// VolumePan (-1 minus it, 1 plus it, 0 none; not used), pans, the parameter is a
// pan value}.
#include "script/command_table.h"
#include "script/script.h"

namespace {
const CommandEntry kSoundRows[] = {
    {"bgm", &CScript::CmdMusic, {{2, 0}, {nullptr}}, 0},
    {"bgm1", &CScript::CmdMusic, {{1, 0}, {"LOOP"}}, 0},
    {"bgm2", &CScript::CmdMusic, {{1, 0}, {"LOOP_NONE"}}, 0},
    {"bgm3", &CScript::CmdMusic, {{1, 1}, {"LOOP"}}, 0},
    {"bgm_stop", &CScript::CmdMusic, {{0, 0}, {"LOOP_NONE"}}, 0},
    {"bgm_fo", &CScript::CmdMusic, {{0, 0}, {"FADE_OUT"}}, 0},
    {"bgm1_ex", &CScript::CmdMusic, {{3, 0}, {"LOOP"}}, 0},
    {"bgm2_ex", &CScript::CmdMusic, {{3, 0}, {"LOOP_NONE"}}, 0},
    {"bgm_loop_set", &CScript::CmdBgmLoopSet, {}, 0},
    {"pan_wait", &CScript::CmdPanWait, {}, 0},
    {"set_pan", &CScript::CmdSetPan, {}, 0},
    {"calc_pan", &CScript::CmdCalcPan, {}, 0},
    {"vo_sel", &CScript::CmdVoSel, {}, 0},
    {"se", &CScript::CmdEffect, {{2, 1, 0}, {nullptr}}, 0},
    {"se1", &CScript::CmdEffect, {{1, 1, 0}, {"LOOP"}}, 0},
    {"se2", &CScript::CmdEffect, {{1, 1, 0}, {"LOOP_NONE"}}, 0},
    {"se3", &CScript::CmdEffect, {{1, 1, 1}, {"LOOP_NONE"}}, 0},
    {"se_bgm1", &CScript::CmdEffect, {{1, 3, 0}, {"LOOP"}}, 0},
    {"se_bgm2", &CScript::CmdEffect, {{1, 3, 0}, {"LOOP_NONE"}}, 0},
    {"sex", &CScript::CmdEffect, {{1, 4, 0}, {"LOOP"}}, 0},
    {"se_stop", &CScript::CmdEffect, {{0, 1, 0}, {"LOOP_NONE"}}, 0},
    {"se_fo", &CScript::CmdEffect, {{0, 1, 0}, {"FADE_OUT"}}, 0},
    {"se_wait", &CScript::CmdSoundWait, {{1, 0, 0}, {}}, 0},
    {"vo_wait", &CScript::CmdSoundWait, {{5, 1, 0}, {}}, 0},
    {"bgm_wait", &CScript::CmdSoundWait, {{0, 1, 0}, {}}, 0},
    {"vo", &CScript::CmdVoice, {{1, 0, 0, 0}, {}}, 0},
    {"vox", &CScript::CmdVoice, {{1, 0, 1, 0}, {}}, 0},
    {"pan", &CScript::CmdVoice, {{0, 0, 1, 1}, {}}, 0},
    {"vol", &CScript::CmdVoice, {{1, -1, 0, 0}, {}}, 0},
    {"vor", &CScript::CmdVoice, {{1, 1, 0, 0}, {}}, 0},
    {"vo2", &CScript::CmdVoice, {{0, 0, 0, 0}, {}}, 0},
};
}  // namespace

KALENO_COMMAND_FAMILY(SoundCommands, kSoundRows);
