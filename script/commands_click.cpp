// The click wait: the rows of the command table; the handler is in click_wait.cpp.
// n = {skipAllowed, endsPage}.
#include "script/command_table.h"
#include "script/script.h"

namespace {
const CommandEntry kClickRows[] = {
    {"ret", &CScript::CmdWaitClick, {{1, 1}, {}}, 0},
    {"ret_noskip", &CScript::CmdWaitClick, {{0, 1}, {}}, 0},
    {"key", &CScript::CmdWaitClick, {{1, 0}, {}}, 0},
};
}  // namespace

KALENO_COMMAND_FAMILY(ClickCommands, kClickRows);
