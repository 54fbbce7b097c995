// Movies and MIDI: the rows of the command table. Their handlers are not built
// yet.
#include "script/command_table.h"
#include "script/script.h"

namespace {
const CommandEntry kMovieRows[] = {
    {"movie", &CScript::CommandNotBuiltYet, {}, 0},
    {"midi", &CScript::CommandNotBuiltYet, {}, 0},
};
}  // namespace

KALENO_COMMAND_FAMILY(MovieCommands, kMovieRows);
