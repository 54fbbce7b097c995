// Zoom, rotation, mosaic, wave, slide, rain and back layers: the rows of the
// command table. Their handlers are not built yet.
// slide_*: n = {to the left}.
#include "script/command_table.h"
#include "script/script.h"

namespace {
const CommandEntry kTransformRows[] = {
    {"mosaic", &CScript::CommandNotBuiltYet, {}, 1},
    {"zoom", &CScript::CommandNotBuiltYet, {}, 1},
    {"zoom2", &CScript::CommandNotBuiltYet, {}, 1},
    {"zoom_set", &CScript::CommandNotBuiltYet, {}, 0},
    {"zoom_wait", &CScript::CommandNotBuiltYet, {}, 1},
    {"rotate", &CScript::CommandNotBuiltYet, {}, 1},
    {"rotate_set", &CScript::CommandNotBuiltYet, {}, 0},
    {"rotate_wait", &CScript::CommandNotBuiltYet, {}, 1},
    {"set_effect", &CScript::CommandNotBuiltYet, {}, 0},
    {"rain", &CScript::CommandNotBuiltYet, {}, 0},
    {"sin_cos", &CScript::CommandNotBuiltYet, {}, 0},
    {"sin_cos_start", &CScript::CommandNotBuiltYet, {}, 0},
    {"loop_change", &CScript::CommandNotBuiltYet, {}, 0},
    {"alpha", &CScript::CommandNotBuiltYet, {}, 0},
    {"alpha_wait", &CScript::CommandNotBuiltYet, {}, 0},
    {"back_load", &CScript::CommandNotBuiltYet, {}, 0},
    {"back_disp", &CScript::CommandNotBuiltYet, {}, 0},
    {"high_contrast", &CScript::CommandNotBuiltYet, {}, 0},
    {"slide_left4", &CScript::CommandNotBuiltYet, {{1}, {}}, 0},
    {"slide_right4", &CScript::CommandNotBuiltYet, {{0}, {}}, 0},
};
}  // namespace

KALENO_COMMAND_FAMILY(TransformCommands, kTransformRows);
