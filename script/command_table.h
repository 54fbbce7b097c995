// The table of command words. Each family of commands keeps its rows in the file
// of its handlers; the dispatcher looks a statement's word up in all of them.
#pragma once
#include <cstddef>
#include <cstdint>

class CScript;

// Fixed arguments of a word, in the handler's parameter order: its numbers in n,
// its texts in text (null where the statement gives the text). Each family's
// file says how its handlers read them.
struct CommandArgs {
  int32_t n[8];
  const char* text[2];
};

using CommandHandler = int (CScript::*)(const CommandArgs&);

struct CommandEntry {
  const char* word;
  CommandHandler handler;
  CommandArgs args;
  uint8_t window;  // the message window is put up first
};

struct CommandFamily {
  const CommandEntry* entries;
  size_t count;
};

#define KALENO_COMMAND_FAMILY(name, rows) const CommandFamily name{rows, sizeof(rows) / sizeof(rows[0])}

extern const CommandFamily ControlCommands;     // goto, change, define, wait, ... (commands_control.cpp)
extern const CommandFamily MessageCommands;     // msg, window, moji, ... (commands_message.cpp)
extern const CommandFamily SceneCommands;       // bg, ev, sp (commands_scene.cpp)
extern const CommandFamily TintCommands;        // set_rgb*, sp1..sp4_ groups (commands_tint.cpp)
extern const CommandFamily MotionCommands;      // fades, positions, alpha, moves (commands_motion.cpp)
extern const CommandFamily TransformCommands;   // zoom, rotate, mosaic, rain, slides (commands_transform.cpp)
extern const CommandFamily EffectCommands;      // shake, flash, rule transitions (commands_effects.cpp)
extern const CommandFamily SoundCommands;       // bgm, se, vo (commands_sound.cpp)
extern const CommandFamily MovieCommands;       // movie, midi (commands_movie.cpp)
extern const CommandFamily ClickCommands;       // ret, key (commands_click.cpp)
extern const CommandFamily ChoiceCommands;      // def_sel, select (commands_choice.cpp)
extern const CommandFamily SaveCommands;        // flag_update, load, save (commands_save.cpp)
extern const CommandFamily TitleCommands;       // menu, meter, extra (commands_title.cpp)

// The entry of a word (exact, case-sensitive), or null.
const CommandEntry* FindCommand(const char* word);
// Rows in all families, and distinct words among them.
size_t CommandRowCount();
size_t CommandWordCount();
