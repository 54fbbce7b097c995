// Script text shown in the message window, from anywhere: the text statement
// with its joined lines, names with placeholders, sizes, novel mode and the
// switches, laid out into real sprites; also date formats and placeholder
// expansion on the raw bytes. Everything must stay inside its buffers.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "fuzz_interpreter.h"
#include "graphics/sprite.h"
#include "platform/boxes.h"
#include "platform/clock.h"
#include "script/command_table.h"
#include "script/message.h"
#include "script/save_data.h"
#include "script/script.h"
#include "settings/settings.h"

namespace {
int64_t g_now = 0;
int64_t Now() { return g_now; }
void Sleep(int64_t ms) {
  if (ms > 0) g_now += ms;
}

// The shared interpreter, with the sprites, a fake clock (novel mode fades the
// scene over frames) and every box answered.
CScript& Interpreter() {
  static CScript* s = [] {
    CScript* script = &FuzzInterpreter();
    SetBoxHook([](const BoxRecord& r) { return DefaultBoxAnswer(r.type); });
    SetClockHook(Now, Sleep);
    CreateSprites();
    return script;
  }();
  Script = s;
  return *s;
}

// The words that take no time beyond a fade of the scene (waits need a player).
bool Allowed(const char* word) {
  static const char* const kWords[] = {"msg", "msg2", "msg3", "window", "window0_set", "window_sel", "cls",
                                       "def_indent", "def_kinsoku", "window_off", "window_on", "moji",
                                       "date_disp2", "novel_on", "novel_off", "name_center_on", "auto_ret_on"};
  for (const char* w : kWords)
    if (std::strcmp(word, w) == 0) return true;
  return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 16)) return 0;
  CScript& s = Interpreter();
  const std::string script = std::string("Nwindow 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\n") +
                             "window 2 10 -40 0 8 4 6 0 1 NULL 0 0\r\nwindow 3 0 0 0 500 20 10 30 10 NULL 0 0\r\n" +
                             std::string(reinterpret_cast<const char*>(data), size);
  s.Reset();
  SaveData.Reset();
  s.Record = &SaveData;
  s.Data = new uint8_t[script.size() + SCRIPT_TAIL];
  std::memcpy(s.Data, script.data(), script.size());
  std::memset(s.Data + script.size(), 0, SCRIPT_TAIL);
  s.Size = static_cast<int32_t>(script.size());
  SetCell(UserName, sizeof UserName, "\x91\xBE\x98\x59\x91\xBE\x98\x59\x91\xBE\x98\x59");

  for (int guard = 0; guard < 2000; ++guard) {
    s.ReadToken(s.Token, TOKEN_SIZE);
    s.CopySourceLine();
    if (!s.Token[0]) break;
    const int before = s.Position;
    const auto first = static_cast<uint8_t>(s.Token[0]);
    const bool text = first == '$' || CScript::IsLeadByte(first);
    const CommandEntry* e = text ? FindCommand("msg") : (Allowed(s.Token) ? FindCommand(s.Token) : nullptr);
    if (!e) {
      while (s.Position < s.Size && s.Data[s.Position] != '\r' && s.Data[s.Position] != '\n') ++s.Position;
      if (s.Position == before) ++s.Position;
      continue;
    }
    if (e->window) s.ShowMessageWindow(1);
    if (!(s.*e->handler)(e->args)) break;
    if (s.Position <= before) std::abort();
    if (s.PageText && std::strlen(s.PageText) >= PAGE_TEXT_SIZE) std::abort();
    if (s.SpeakerName && std::strlen(s.SpeakerName) >= s.SpeakerNameSize) std::abort();
  }
  if (s.Position > s.Size + 2) std::abort();

  std::string raw(reinterpret_cast<const char*>(data), size);
  std::tm when{};
  char out[64];
  if (FormatDateLabel(raw.c_str(), when, out, sizeof out) != std::strlen(out)) std::abort();
  if (s.ExpandNamePlaceholders(out, sizeof out, raw.c_str()) >= sizeof out) std::abort();
  AutoReturn = 0;
  return 0;
}
