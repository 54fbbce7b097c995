// The debug voice-file check: which files a voice list names, the player's
// "-2" recordings, and what a missing one does to skip mode.
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/sjis.h"
#include "script/debug_flags.h"
#include "script/script_fixture.h"
#include "script/sound_commands.h"
#include "settings/settings.h"

namespace {
// Puts empty-looking voice files in a scratch wav folder, runs CheckVoiceFiles on lists, then
// reads its return value, g_scriptErrors and skip mode. UserName outlives each test, so it is
// saved and put back.
class VoiceCheck : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    // An ofstream creates no folders, so without this Touch would fail silently.
    std::filesystem::create_directories(dir.Path() + "/wav");
    std::memcpy(keptName, UserName, sizeof keptName);
  }
  void TearDown() override {
    std::memcpy(UserName, keptName, sizeof keptName);
    ScriptTest::TearDown();
  }
  void Touch(const std::string& name) { std::ofstream(dir.Path() + "/wav/" + name + ".wav") << "RIFF"; }
  std::vector<std::string> Details() const {
    std::vector<std::string> out;
    for (const auto& e : g_scriptErrors) out.push_back(e.message);
    return out;
  }
  char keptName[sizeof UserName];
};

TEST_F(VoiceCheck, EachNameOfAPlainListIsCheckedWithItsPlayersRecording) {
  Touch("a");
  Touch("b-2");
  // With a name entered, b passes through b-2.wav, while a, which has no such recording, passes
  // under its plain name.
  std::strcpy(UserName, Utf8ToSjis("太郎").c_str());
  script->SetSkipMode(true);
  EXPECT_EQ(CheckVoiceFiles("a:b"), 1);
  EXPECT_TRUE(g_scriptErrors.empty()) << "b is found as b-2";
  EXPECT_TRUE(script->IsSkipMode());

  // The empty name between the colons counts as a name, hence "wav\.wav".
  EXPECT_EQ(CheckVoiceFiles("a::c"), 1);
  EXPECT_EQ(Details(), (std::vector<std::string>{"ファイルが存在しない wav\\.wav", "ファイルが存在しない wav\\c.wav"}));
  EXPECT_FALSE(script->IsSkipMode());

  // Errors pile up across calls. Neither x nor y has a file, so an empty list shows that no lookup
  // was reported.
  g_scriptErrors.clear();
  EXPECT_EQ(CheckVoiceFiles(""), 0);
  EXPECT_EQ(CheckVoiceFiles("x y"), 1);
  EXPECT_EQ(CheckVoiceFiles("x+y"), 1);
  EXPECT_TRUE(g_scriptErrors.empty()) << "lists with a blank or a '+' are not tested";
}
}  // namespace
