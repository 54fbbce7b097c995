// Screen effects: the rows of the command table (their handlers are not built
// yet) and the whole-screen black fade.
// fade_all_*: n = {kind}. flash*: n = {white, count}. effect, ef2: n = {kind},
// text = {transition, level}. bg_effect*: n = {given, on}. trans_sp4, fade_sp4:
// n = {0}.
#include "settings/host.h"
#include "graphics/sprite.h"
#include "script/command_table.h"
#include "script/input.h"
#include "script/layers.h"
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

// The black dip over the whole screen: an opaque black overlay whose alpha
// rises (out) or falls (in) by the transition step. Ctrl or a click ends it at
// once; the click is used up, and neither play mode ends.
bool CScript::FadeAllBlack(bool in) {
  auto terminating = [] { return MainForm && MainForm->Terminating; };
  if (terminating()) return true;
  CDIBSprite* cover = Sprites[OBJ_OVERLAY];
  if (!cover || !cover->CreateBox(SCREEN_WIDTH, SCREEN_HEIGHT, 1, true, false)) return true;
  const int32_t step = TransitionStep();
  for (int32_t level = in ? 255 : 0; in ? level > 0 : level < 255; level += in ? -step : step) {
    cover->SetAlpha(level);
    PumpFrame();
    if (terminating()) return true;
    PresentFrame();
    if (InputHeldMask & INPUT_CTRL) break;
    if (InputPressedMask & INPUT_DECIDE) {
      InputPressedMask &= ~INPUT_DECIDE;
      break;
    }
  }
  cover->SetAlpha(in ? 0 : 255);
  PresentFrame();
  cover->Release();
  return true;
}
