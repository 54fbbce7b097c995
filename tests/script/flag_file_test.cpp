// The flag file: flag_update keeps the live record in "Save000.dat" for the next
// run; a write that fails is told to the player once.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <cstring>
#include "platform/boxes.h"
#include "script/script_fixture.h"

class FlagFileTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    SetBoxHook([this](const BoxRecord& r) {
      boxes.push_back(r.caption + ": " + r.text);
      return IDOK;
    });
  }
  void TearDown() override {
    SetBoxHook(nullptr);
    ScriptTest::TearDown();
  }
  std::string ReadFile(const std::string& rel) {
    std::ifstream in(dir.Path() + "/" + rel, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::vector<std::string> boxes;
};

TEST_F(FlagFileTest, FlagUpdateKeepsThePersistentFlagsForTheNextRun) {
  EXPECT_EQ(RunText("F1100=1\r\nF5=1\r\nflag_update\r\nA=7\r\n"), 1);
  EXPECT_EQ(Var('A'), 7) << "the statement reads on";
  const std::string file = ReadFile("Save000.dat");
  ASSERT_EQ(file.size(), sizeof(tagSAVE_DATA));
  auto written = std::make_unique<tagSAVE_DATA>();
  std::memcpy(static_cast<void*>(written.get()), file.data(), file.size());
  EXPECT_EQ(written->Checksum, written->ComputeChecksum());
  EXPECT_EQ(written->Flags[1100], 1);

  // The next run: a fresh record takes the flags back with flag_load 0.
  SaveData.Reset();
  EXPECT_EQ(RunText("flag_load 0\r\n"), 1);
  EXPECT_EQ(SaveData.Flags[1100], 1);
  EXPECT_EQ(SaveData.Flags[5], 0);
  EXPECT_TRUE(g_scriptErrors.empty());
  EXPECT_TRUE(boxes.empty());
}

// A folder in place of the file makes the write fail also for root. Neither
// flag_update nor a gallery picture stops the game; the player hears of it once.
TEST_F(FlagFileTest, AFailedWriteIsReportedOnceAndTheGameGoesOn) {
  std::filesystem::create_directories(dir.Path() + "/Save000.dat/x");
  EXPECT_EQ(RunText("def_cg flagfile_hall F1101\r\nF1100=1\r\nflag_update\r\nflag_update\r\nA=3\r\n"), 1);
  EXPECT_EQ(Var('A'), 3);
  script->MarkImageSeen("flagfile_hall");
  EXPECT_EQ(SaveData.Flags[1101], 1);
  EXPECT_EQ(boxes, (std::vector<std::string>{"System Error: SCRIPT (10138)\nセーブできませんでした "}));
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path() + "/Save000.dat/x"));
  EXPECT_TRUE(g_scriptErrors.empty());
}
