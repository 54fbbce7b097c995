// The message window and its text: the rows of the command table. The handlers
// are in message_window.cpp and message_text.cpp.
// window_off/on: n = {0, on}. auto_ret_*: n = {argument; AutoReturn becomes its
// negation}. *_on/_off switches: n = {on}. moji: n = {fromRecord, value}.
// def_sp_*: n = {flag cell (i16) that receives the default x}. date_disp*: n =
// {wait for a click}. novel_*: n = {on, 0}. def_indent/def_kinsoku: n = {opening}.
#include "script/command_table.h"
#include "script/script.h"

namespace {
const CommandEntry kMessageRows[] = {
    {"msg", &CScript::CmdText, {}, 0},
    {"msg2", &CScript::CmdSpeakerName, {}, 0},
    {"msg3", &CScript::CmdSpeakerFace, {}, 0},
    {"window", &CScript::CmdWindow, {}, 0},
    {"window0_set", &CScript::CmdWindow0Set, {}, 0},
    {"window_sel", &CScript::CmdWindowSel, {}, 0},
    {"cls", &CScript::CmdClearPage, {}, 0},
    {"def_indent", &CScript::CmdBrackets, {{1}, {}}, 0},
    {"def_kinsoku", &CScript::CmdBrackets, {{0}, {}}, 0},
    {"window_off", &CScript::CmdWindowSwitch, {{0, 0}, {}}, 0},
    {"window_on", &CScript::CmdWindowSwitch, {{0, 1}, {}}, 0},
    {"auto_ret_on", &CScript::CmdAutoReturn, {{0}, {}}, 0},
    {"auto_ret_off", &CScript::CmdAutoReturn, {{1}, {}}, 0},
    {"select_center_on", &CScript::CmdChoiceCentred, {{1}, {}}, 0},
    {"select_center_off", &CScript::CmdChoiceCentred, {{0}, {}}, 0},
    {"name_center_on", &CScript::CmdNameCentred, {{1}, {}}, 0},
    {"name_center_off", &CScript::CmdNameCentred, {{0}, {}}, 0},
    {"font_rim_on", &CScript::CmdFontRim, {{1}, {}}, 0},
    {"font_rim_off", &CScript::CmdFontRim, {{0}, {}}, 0},
    {"moji", &CScript::CmdTextSize, {{0, 1}, {}}, 0},
    {"def_sp_left", &CScript::CmdDefaultX, {{2024}, {}}, 0},
    {"def_sp_center", &CScript::CmdDefaultX, {{2026}, {}}, 0},
    {"def_sp_right", &CScript::CmdDefaultX, {{2028}, {}}, 0},
    {"def_sp_left3", &CScript::CmdDefaultX, {{2030}, {}}, 0},
    {"def_sp_right3", &CScript::CmdDefaultX, {{2032}, {}}, 0},
    {"date_disp", &CScript::CmdDateDisplay, {{1}, {}}, 1},
    {"date_disp2", &CScript::CmdDateDisplay, {{0}, {}}, 1},
    {"novel_on", &CScript::CmdNovel, {{1, 0}, {}}, 0},
    {"novel_off", &CScript::CmdNovel, {{0, 0}, {}}, 0},
};
}  // namespace

KALENO_COMMAND_FAMILY(MessageCommands, kMessageRows);
