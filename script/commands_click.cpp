// The click wait: the rows of the command table. Its handler is not built yet.
// n = {skipAllowed, endsPage}.
#include "script/command_table.h"
#include "script/script.h"

namespace {
const CommandEntry kClickRows[] = {
    {"ret", &CScript::CommandNotBuiltYet, {{1, 1}, {}}, 0},
    {"ret_noskip", &CScript::CommandNotBuiltYet, {{0, 1}, {}}, 0},
    {"key", &CScript::CommandNotBuiltYet, {{1, 0}, {}}, 0},
};
}  // namespace

KALENO_COMMAND_FAMILY(ClickCommands, kClickRows);
