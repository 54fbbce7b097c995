/*
 * Writes script text to a file in a temporary folder, loads it into a fresh interpreter and steps
 * it statement by statement. Errors arrive through a hook in one global list, which outlives each
 * test and so is emptied in SetUp.
 */
#include "script/script_fixture.h"

#include <filesystem>
#include <fstream>

#include "fixtures/qt_app.h"
#include "platform/sjis.h"

std::vector<ScriptErrorRecord> g_scriptErrors;

namespace {
void RecordError(const ScriptErrorRecord& r) { g_scriptErrors.push_back(r); }
}  // namespace

void ScriptTest::SetUp() {
  EnsureQtApp();
  SetScriptErrorHook(RecordError);
  g_scriptErrors.clear();
  EnterAsProgramFolder(dir.Path());
  std::filesystem::create_directories(dir.Path() + "/scr");
  SaveData.Reset();
  EndOfScriptNotice = 1;
  script = new CScript;
  Script = script;
}

void ScriptTest::TearDown() {
  // Cleared before the delete so that the global never points to a freed interpreter.
  Script = nullptr;
  delete script;
  SetScriptErrorHook(nullptr);
}

void ScriptTest::WriteScript(const std::string& name, const std::string& text, char marker) {
  // The temporary stream closes at the end of this statement, so the file is complete before Load
  // reads it.
  std::ofstream(dir.Path() + "/scr/" + name + ".scr", std::ios::binary) << marker << text;
}

bool ScriptTest::Load(const std::string& text) {
  WriteScript("test", text);
  return script->LoadScript("scr\\test.scr", &SaveData, true);
}

int ScriptTest::Run(int maxStatements) {
  EndOfScriptNotice = 1;
  int result = 1;
  for (int i = 0; i < maxStatements && result; ++i) {
    result = script->ExecuteStatement();
    // Zero here means the end was reached; Run sets the flag again each time, so a second script
    // can be run in one test.
    if (!EndOfScriptNotice) {
      if (!g_scriptErrors.empty() && g_scriptErrors.back().message == "最後まで実行しました ")
        g_scriptErrors.pop_back();
      break;
    }
  }
  return result;
}

int ScriptTest::RunText(const std::string& text) {
  // -1 marks a failed load; no statement is run.
  if (!Load(text)) return -1;
  return Run();
}

std::vector<std::string> ScriptTest::Messages() const {
  std::vector<std::string> out;
  for (auto& e : g_scriptErrors) out.push_back(e.message);
  return out;
}
