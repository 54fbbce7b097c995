// The interpreter as a game's author could drive it: statements made of the
// command table's words with hostile arguments (numbers at the ends of their
// range, long tokens, names that climb out of the folder, unclosed quotes and
// brackets), run headless in a game folder of their own with a budget of
// statements and frames. No crash, no statement that outlives the budget, and
// nothing written outside the game folder.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "settings/settings.h"
#include "fuzz_interpreter.h"
#include "graphics/sprite.h"
#include "platform/boxes.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "script/command_table.h"
#include "script/input_words.h"
#include "script/save_data.h"
#include "script/script.h"

namespace fs = std::filesystem;

namespace {
constexpr int kStatementBudget = 300;
// Frames (clock sleeps) a run may take before the program is told to end; after
// that every wait must give up at once.
constexpr int kFrameBudget = 3000;
constexpr int kFramesAfterEnd = 200;
// The name every escaping argument ends in: found anywhere but inside the game
// folder, something was written where it must not be.
constexpr const char* kEscape = "kaleno_fuzz_escape";


fs::path g_root;  // holds the game folder and nothing else

std::vector<const char*> Words() {
  std::vector<const char*> words;
  for (const CommandFamily* f : {&ControlCommands, &MessageCommands, &SceneCommands, &TintCommands, &MotionCommands,
                                 &TransformCommands, &EffectCommands, &SoundCommands, &MovieCommands, &ClickCommands,
                                 &ChoiceCommands, &SaveCommands, &TitleCommands})
    for (size_t i = 0; i < f->count; ++i) words.push_back(f->entries[i].word);
  // What the dispatcher reads without the table.
  for (const char* w : {"A=", "B+=", "F1=", "F-5=", "[", "]", "{", "}", "@", ";", "$", "\x82\xA0", "\x82"})
    words.push_back(w);
  return words;
}

std::string Hostile(FuzzedDataProvider& in) {
  static const std::string escape = kEscape;
  static const std::vector<std::string> pool = {
      "0", "1", "-1", "2147483647", "-2147483647-1", "99999999999", "-99999999999", "2147483647*2147483647",
      "1/0", "1%0", "A", "Z*Z", "F1", "F0", "F99999", "F-1", "A=-2147483647-1", "..", "..\\..\\" + escape,
      "..\\" + escape, "../../" + escape, "/tmp/" + escape, "C:\\" + escape, "scr\\..\\..\\" + escape,
      "cg\\..\\..\\" + escape, "a:b", "\\\\server\\" + escape, "\"", "\"unclosed", "\"" + escape, "[", "[A", "]",
      "(", "{", "}", "NULL", "%s%n%x", std::string(300, 'x'), std::string(300, '9'), std::string(300, '-'),
      "\x82\xA0\x82\xA2", "\x82", "$", "@", std::string(2000, 'A')};
  if (in.ConsumeBool()) return pool[in.ConsumeIntegralInRange<size_t>(0, pool.size() - 1)];
  if (in.ConsumeBool()) return std::to_string(in.ConsumeIntegral<int32_t>());
  std::string s = in.ConsumeRandomLengthString(40);
  for (char& c : s)
    if (c == '\r' || c == '\n' || c == 0) c = ' ';
  return s;
}

// The game folder, made once; the interpreter is started in it.
CScript& Interpreter() {
  static CScript* s = [] {
    char tmpl[] = "/tmp/kaleno-fuzz-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    g_root = tmpl;
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(g_root, ec);
    });
    fs::create_directories(g_root / "game" / "scr");
    SetProgramPath((g_root / "game" / "kaleno").c_str());
    fs::current_path(g_root / "game");
    CScript* script = &FuzzInterpreter();
    SetBoxHook([](const BoxRecord& r) { return DefaultBoxAnswer(r.type); });
    FuzzFrames::budget = kFrameBudget;
    FuzzFrames::grace = kFramesAfterEnd;
    SetClockHook(FuzzFrames::Now, FuzzFrames::Sleep);
    SystemNoActive = 1;
    MainForm = new TMainForm(1, nullptr, false);
    CreateSprites();
    Script = script;
    return script;
  }();
  return *s;
}

void ExpectNothingOutside() {
  for (const fs::path& dir : {g_root, g_root.parent_path()}) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
      const std::string name = e.path().filename().string();
      if (dir == g_root && name != "game") std::abort();
      if (name.find(kEscape) != std::string::npos) std::abort();
    }
  }
  if (fs::current_path() != g_root / "game") std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  CScript& s = Interpreter();
  static const std::vector<const char*> words = Words();
  FuzzedDataProvider in(data, size);
  std::string text = "N";
  for (int n = 0; n < 40 && in.remaining_bytes(); ++n) {
    text += words[in.ConsumeIntegralInRange<size_t>(0, words.size() - 1)];
    for (int k = in.ConsumeIntegralInRange(0, 6); k > 0; --k) text += " " + Hostile(in);
    text += in.ConsumeIntegralInRange(0, 7) ? "\r\n" : "\n";
  }
  std::ofstream(g_root / "game" / "scr" / "fuzz.scr", std::ios::binary) << text;

  FuzzFrames::frames = 0;
  MainForm->Terminating = 0;
  SaveData.Reset();
  EndOfScriptNotice = 1;
  InputPressedMask = InputHeldMask = 0;
  if (s.LoadScript("scr\\fuzz.scr", &SaveData, true)) {
    FuzzFrames::Run(s, kStatementBudget);
  }
  ExpectNothingOutside();
  return 0;
}
