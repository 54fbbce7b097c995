// In-process interpreter runs: a QApplication (offscreen), a hook recording
// every script error, a program folder with scr/, and a fresh
// interpreter on the live record.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/temp_dir.h"
#include "script/save_data.h"
#include "script/script.h"
#include "settings/host.h"

// Script errors seen since the fixture started: "message detail" (UTF-8).
extern std::vector<ScriptErrorRecord> g_scriptErrors;

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes scr/<name>.scr: the marker byte 'N', then the text (bytes as given).
  void WriteScript(const std::string& name, const std::string& text, char marker = 'N');
  // Writes and loads scr/test.scr.
  bool Load(const std::string& text);
  // Runs statements until the end of the script is reached (its message is then
  // dropped from the error list) or a statement ends the program; the last result.
  int Run(int maxStatements = 100000);
  // Load, then Run.
  int RunText(const std::string& text);
  // Messages of the errors seen, UTF-8.
  std::vector<std::string> Messages() const;
  int32_t Var(char letter) const { return SaveData.Vars[letter - 'A']; }

  TempDir dir{"script"};
  CScript* script = nullptr;
};
