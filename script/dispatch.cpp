// The statement dispatcher: reads the next statement and runs it.
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "platform/clock.h"
#include "platform/sjis.h"
#include "script/command_table.h"
#include "script/debug_flags.h"
#include "script/save_data.h"
#include "script/script.h"
#include "settings/host.h"

// One-shot latch. The end of a script is reached again on each further statement call, so the
// first arrival reports and clears it, and later ones just sleep and poll. PollWaitFrame sets it
// again on a return to the title.
uint8_t EndOfScriptNotice = 1;

namespace {
// emplace keeps the first entry for a word, so on a duplicate the earlier family wins; reordering
// this list can change which handler runs.
const CommandFamily* const kFamilies[] = {
    &ControlCommands, &MessageCommands, &SceneCommands,  &TintCommands,   &MotionCommands,
    &TransformCommands, &EffectCommands, &SoundCommands, &MovieCommands, &ClickCommands,
    &ChoiceCommands,  &SaveCommands,    &TitleCommands,
};

const std::unordered_map<std::string_view, const CommandEntry*>& Words() {
  // Built on the first lookup, not at start-up, so it does not depend on the order in which other
  // files initialise their tables. The keys point into those tables.
  static const auto words = [] {
    std::unordered_map<std::string_view, const CommandEntry*> m;
    for (const CommandFamily* f : kFamilies)
      for (size_t i = 0; i < f->count; ++i) m.emplace(f->entries[i].word, &f->entries[i]);
    return m;
  }();
  return words;
}
}  // namespace

const CommandEntry* FindCommand(const char* word) {
  auto it = Words().find(word);
  return it == Words().end() ? nullptr : it->second;
}

size_t CommandRowCount() {
  size_t n = 0;
  for (const CommandFamily* f : kFamilies) n += f->count;
  return n;
}

// Smaller than CommandRowCount when a word is listed twice.
size_t CommandWordCount() { return Words().size(); }

int CScript::ExecuteStatement() {
  ReadToken(Token, TOKEN_SIZE);
  CopySourceLine();
  if (DebugMode && MainForm && Record) {
    char caption[64 + LINE_TEXT_SIZE + 32];
    std::snprintf(caption, sizeof caption, "%s (%d) : %s", Record->ScriptName, Line, LineText);
    MainForm->SetCaption(caption);
  }
  if (!Token[0]) return EndOfDataAfterEmptyToken() ? EndOfScript() : 1;

  const auto first = static_cast<uint8_t>(Token[0]);
  if (first == ';') return SkipComment();
  if (first == '}') return SkipToken(0);
  if (first == '[') return RunCondition();
  // Tested before the lookup, so a token that holds an assignment does not reach the command
  // table.
  if (HasAssignment(Token)) return AssignVariable();
  const CommandEntry* entry = nullptr;
  if (first == '$' || IsLeadByte(first))
    entry = FindCommand("msg");
  else
    entry = FindCommand(Token);
  if (entry) {
    if (entry->window) ShowMessageWindow(1);
    return (this->*entry->handler)(entry->args);
  }
  if (first == '@') return SkipToken(1);
  return UnknownCommand(Token);
}

int CScript::EndOfScript() {
  // A run ahead that found no stop shows where it ended.
  RebuildSceneFromState();
  if (EndOfScriptNotice) {
    char next[SCRIPT_PATH_SIZE];
    // The latch stays set on this path, so the end of the next script chains onward too.
    if (DebugIgnoreBranches) {
      if (Record && NextScriptInArchive(Record->ScriptName, next, sizeof next)) {
        char path[SCRIPT_PATH_SIZE + 16];
        std::snprintf(path, sizeof path, "scr\\%s.scr", next);
        SetCell(Record->ScriptName, sizeof Record->ScriptName, next);
        LoadScript(path, Record, TopScript);
        return 1;
      }
    } else {
      ScriptError(SJ("最後まで実行しました"));
      EndOfScriptNotice = 0;
    }
  } else {
    SleepMs(100);
  }
  PollWaitFrame(false, true);
  return 1;
}

int CScript::SkipToken(int whole) {
  Position += whole ? static_cast<int>(std::strlen(Token)) : 1;
  return 1;
}

int CScript::UnknownCommand(const char* token) {
  ScriptError(SJ("未定義のコマンド"), token);
  // Steps over the word, or the next call would read it again.
  return SkipToken(1);
}

void CScript::RecallHook(const char*) {}
