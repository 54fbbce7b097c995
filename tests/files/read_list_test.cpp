/*
 * Exercises CReadList, which remembers per script which messages were read and at which position
 * each message stands. Scripts are registered through BeginScript and Register, marked through
 * IsRead, and then saved and loaded again. The file holds paths and marks but no positions, so a
 * loaded registry answers positions only after the script has been registered again. The remaining
 * tests cover the limits of 1000 scripts and 4096 messages, damaged input, and saves that fail and
 * must keep the old file.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "files/read_list.h"
#include "fixtures/temp_dir.h"
#include "platform/sjis.h"

namespace fs = std::filesystem;

namespace {
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Loads a script of `n` voiced messages at positions 10, 20, 30, ...
void LoadScript(CReadList& list, const char* script, int n) {
  list.BeginScript(script);
  for (int i = 0; i < n; ++i) list.Register(script, i, 10 * (i + 1));
}
}  // namespace

class ReadListTest : public ::testing::Test {
 protected:
  void SetUp() override { EnterAsProgramFolder(dir.Path()); }
  TempDir dir{"read-list"};
  // The registry is large: keep it off the stack.
  std::unique_ptr<CReadList> list = std::make_unique<CReadList>();
};

TEST_F(ReadListTest, SavedFileHoldsPathZeroMarksAndEndMarkPerScript) {
  LoadScript(*list, "scr\\_Open.scr", 3);
  // IsRead answers with the state before the call; the last argument asks it to set the mark as
  // well. A first question is therefore false even when it marks.
  EXPECT_FALSE(list->IsRead("scr\\_Open.scr", 0, true));
  EXPECT_FALSE(list->IsRead("SCR\\_OPEN.SCR", 2, true));  // keys fold ASCII case
  LoadScript(*list, "scr\\b.scr", 0);
  LoadScript(*list, "scr\\c.scr", 2);
  EXPECT_FALSE(list->IsRead("scr\\c.scr", 1, true));
  ASSERT_TRUE(list->Save("SaveXXX.dat"));
  // Lengths are given because the bytes contain zeros. The first record is 13 path bytes, a zero,
  // three marks and FF, 18 in all; messages 0 and 2 were marked. The path keeps its first spelling
  // although a later question used capitals.
  EXPECT_EQ(ReadFile("SaveXXX.dat"), std::string("scr\\_Open.scr\0\x01\x00\x01\xff", 18) +
                                         std::string("scr\\b.scr\0\xff", 11) +
                                         std::string("scr\\c.scr\0\x00\x01\xff", 13));
  for (auto& e : fs::directory_iterator(dir.Path()))
    EXPECT_EQ(e.path().filename(), "SaveXXX.dat") << "no temporary file is left";

  auto again = std::make_unique<CReadList>();
  ASSERT_TRUE(again->Load("SaveXXX.dat"));
  EXPECT_EQ(again->Count(), 3);
  ASSERT_TRUE(again->Save("again.dat"));
  // Equal bytes after a load and a second save show that nothing stored was lost or reordered.
  EXPECT_EQ(ReadFile("again.dat"), ReadFile("SaveXXX.dat"));
}

TEST_F(ReadListTest, QuestionsAndMarks) {
  LoadScript(*list, "scr\\a.scr", 3);
  EXPECT_FALSE(list->IsRead("scr\\a.scr", 1, false));
  EXPECT_FALSE(list->IsRead("scr\\a.scr", 1, true));
  EXPECT_TRUE(list->IsRead("scr\\a.scr", 1, false));
  EXPECT_EQ(list->PositionOf("scr\\a.scr", 2), 30);
  EXPECT_EQ(list->PositionOf("scr\\a.scr", 3), 1) << "not registered";
  EXPECT_EQ(list->IndexOf("scr\\a.scr", 20), 1);
  // An unknown position gives 0 while the script has free slots; once all 4096 are taken it gives
  // -1.
  EXPECT_EQ(list->IndexOf("scr\\a.scr", 25), 0) << "unregistered slots follow";

  // Unknown scripts: positions answer the start, questions add the script.
  EXPECT_EQ(list->PositionOf("scr\\new.scr", 0), 1);
  // PositionOf did not add the unknown script, whereas Register and IsRead below do.
  EXPECT_EQ(list->Count(), 1);
  EXPECT_EQ(list->Register("scr\\new.scr", 0, 5), 0);
  EXPECT_EQ(list->IndexOf("scr\\new.scr", 5), 0);
  EXPECT_EQ(list->Count(), 2);
  EXPECT_FALSE(list->IsRead("scr\\other.scr", 0, true));
  EXPECT_FALSE(list->IsRead("scr\\other.scr", 0, true)) << "adding did not mark";
  // The first question only added the script, the second set the mark, so the third is the first
  // to see it.
  EXPECT_TRUE(list->IsRead("scr\\other.scr", 0, false));

  // Loading the script again keeps its marks, forgets its message count.
  EXPECT_EQ(list->BeginScript("Scr\\A.scr"), 1);
  EXPECT_EQ(list->Record("scr\\a.scr")->MessageCount, 0);
  EXPECT_TRUE(list->IsRead("scr\\a.scr", 1, false));
  EXPECT_EQ(list->BeginScript("scr\\fresh.scr"), 0);
}

TEST_F(ReadListTest, IndexesOutsideTheTablesAreUnregistered) {
  LoadScript(*list, "scr\\a.scr", 1);
  // 4096 is the first index past the table; the two extremes would expose arithmetic done on an
  // index before its range check.
  for (int32_t bad : {-1, 4096, INT_MIN, INT_MAX}) {
    EXPECT_EQ(list->Register("scr\\a.scr", bad, 99), 0) << bad;
    EXPECT_FALSE(list->IsRead("scr\\a.scr", bad, true)) << bad;
    EXPECT_FALSE(list->IsRead("scr\\a.scr", bad, false)) << bad;
    EXPECT_EQ(list->PositionOf("scr\\a.scr", bad), 1) << bad;
  }
  // None of the refused registrations raised the count.
  EXPECT_EQ(list->Record("scr\\a.scr")->MessageCount, 1);
  EXPECT_EQ(list->IndexOf("scr\\a.scr", 99), 0);
}

TEST_F(ReadListTest, FullScriptOf4096MessagesRoundTripsAndStopsRegistering) {
  const char* big = "scr\\big.scr";
  LoadScript(*list, big, 4096);
  // The refusal returns 0 and leaves slot 0 at position 10, which is why looking up position 7
  // finds nothing below.
  EXPECT_EQ(list->Register(big, 0, 7), 0) << "4096 already";
  EXPECT_FALSE(list->IsRead(big, 4095, true));
  EXPECT_EQ(list->IndexOf(big, 40960), 4095);
  EXPECT_EQ(list->IndexOf(big, 7), -1);
  LoadScript(*list, "scr\\next.scr", 1);
  EXPECT_FALSE(list->IsRead("scr\\next.scr", 0, true));
  ASSERT_TRUE(list->Save("SaveXXX.dat"));
  std::string file = ReadFile("SaveXXX.dat");
  // Big script: 11 path bytes and a zero, 4096 marks, FF. Next script: 12 path bytes and a zero,
  // one mark, FF. Together 4124 bytes.
  ASSERT_EQ(file.size(), 12u + 4096 + 1 + 13 + 1 + 1);
  // The mark of message 4095 is directly followed by the end mark, so a full table still gets its
  // terminator.
  EXPECT_EQ(file.substr(12 + 4095, 2), "\x01\xff");

  auto loaded = std::make_unique<CReadList>();
  ASSERT_TRUE(loaded->Load("SaveXXX.dat"));
  ASSERT_EQ(loaded->Count(), 2);
  // The count is recovered from the number of marks in the file.
  EXPECT_EQ(loaded->Record(big)->MessageCount, 4096);
  EXPECT_TRUE(loaded->IsRead(big, 4095, false));
  EXPECT_TRUE(loaded->IsRead("scr\\next.scr", 0, false));
  EXPECT_EQ(loaded->PositionOf("scr\\next.scr", 0), 1) << "positions wait for the script's load";

  // The voice limit message comes once per command family.
  bool voShown = false, selShown = false;
  const char* message = nullptr;
  EXPECT_EQ(list->VoiceReadId(big, 40960, voShown, &message), 4095);
  EXPECT_EQ(message, nullptr);
  // Position 7 is not registered and the table is full, so the answer falls back to 0 and the
  // message is set. The flag passed in remembers that it was shown; later calls with it reset the
  // pointer to null.
  EXPECT_EQ(list->VoiceReadId(big, 7, voShown, &message), 0);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(SjisToUtf8(message), "vo が１スクリプト中の制限 4096 を越えました\nファイルを分割して下さい");
  EXPECT_EQ(list->VoiceReadId(big, 7, voShown, &message), 0);
  EXPECT_EQ(message, nullptr);
  // A separate flag, so this family gets its own first message.
  EXPECT_EQ(list->VoiceReadId(big, 8, selShown, &message), 0);
  EXPECT_NE(message, nullptr);
}

TEST_F(ReadListTest, A1001stScriptIsRefusedAndAnswersAsUnregistered) {
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(list->Add(("scr\\" + std::to_string(i) + ".scr").c_str()));
  EXPECT_FALSE(list->Add("scr\\last.scr"));
  EXPECT_EQ(list->BeginScript("scr\\last.scr"), 0);
  EXPECT_EQ(list->Register("scr\\last.scr", 0, 50), 0);
  // The second round shows that asking with the mark set left nothing behind for a refused script.
  for (int round = 0; round < 2; ++round) {
    EXPECT_FALSE(list->IsRead("scr\\last.scr", 0, true));
    EXPECT_EQ(list->PositionOf("scr\\last.scr", 0), 1);
    EXPECT_EQ(list->IndexOf("scr\\last.scr", 50), 0);
  }
  EXPECT_EQ(list->Count(), 1000);
  EXPECT_EQ(list->Record("scr\\last.scr"), nullptr);
  // The scripts already known still answer.
  EXPECT_FALSE(list->IsRead("scr\\999.scr", 3, true));
  EXPECT_TRUE(list->IsRead("scr\\999.scr", 3, false));
}

TEST_F(ReadListTest, DamagedFilesLoadWhatComesBeforeTheDamage) {
  // The first record takes 9 bytes and the second 8. A cut at 7 leaves one mark of the first; a
  // cut at 12 leaves the path b.s without marks.
  const std::string full = std::string("a.scr\0\x01\x00\xff", 9) + std::string("b.scr\0\x01\xff", 8);
  std::string longPath(256, 'p');
  struct Case {
    const char* what;
    std::string bytes;
    std::string resaved;  // the file a save writes afterwards
  } cases[] = {
      {"whole", full, full},
      {"cut in the marks", full.substr(0, 7), std::string("a.scr\0\x01\xff", 8)},
      {"cut in a path", full.substr(0, 12), full.substr(0, 9) + std::string("b.s\0\xff", 5)},
      {"cut after a path", full.substr(0, 6), std::string("a.scr\0\xff", 7)},
      {"a zero where a path starts ends the file", full.substr(0, 9) + '\0' + full.substr(9), full.substr(0, 9)},
      {"over-long path ends the file", full.substr(0, 9) + longPath + std::string("\0\xff", 2), full.substr(0, 9)},
      {"255-byte path", longPath.substr(1) + std::string("\0\x01\xff", 3),
       longPath.substr(1) + std::string("\0\x01\xff", 3)},
  };
  for (auto& c : cases) {
    WriteFile("in.dat", c.bytes);
    auto l = std::make_unique<CReadList>();
    // Damage does not make Load fail. Saving afterwards shows what was kept, with the missing end
    // marks written out.
    ASSERT_TRUE(l->Load("in.dat")) << c.what;
    ASSERT_TRUE(l->Save("out.dat")) << c.what;
    EXPECT_EQ(ReadFile("out.dat"), c.resaved) << c.what;
  }
  EXPECT_FALSE(list->Load("missing.dat"));
  EXPECT_EQ(list->Count(), 0);
  // Loading again starts from an empty registry.
  WriteFile("in.dat", full);
  ASSERT_TRUE(list->Load("in.dat"));
  ASSERT_TRUE(list->Load("in.dat"));
  EXPECT_EQ(list->Count(), 2);
}

TEST_F(ReadListTest, SavingNeverDamagesTheOldFile) {
  const std::string old = std::string("old.scr\0\x01\xff", 10);
  WriteFile("SaveXXX.dat", old);
  // An empty registry writes nothing.
  EXPECT_TRUE(list->Save("SaveXXX.dat"));
  // Saving an empty registry counts as success, yet the file from before is still there.
  EXPECT_EQ(ReadFile("SaveXXX.dat"), old);
  // A record with an empty key cannot be stored: it would end the file early.
  LoadScript(*list, "", 2);
  LoadScript(*list, "scr\\a.scr", 1);
  ASSERT_TRUE(list->Save("SaveXXX.dat"));
  EXPECT_EQ(ReadFile("SaveXXX.dat"), std::string("scr\\a.scr\0\x00\xff", 12));
  // Outside the program folder nothing is written.
  EXPECT_FALSE(list->Save("..\\SaveXXX.dat"));
  EXPECT_FALSE(fs::exists(fs::path(dir.Path()).parent_path() / "SaveXXX.dat"));
  // A write that fails leaves the old file whole and no temporary behind.
  WriteFile("SaveXXX.dat", old);
  // Root is not held back by folder permissions, so the check runs for other users.
  if (geteuid() != 0) {
    // The old file stays writable itself; what fails is creating a new file in the folder. A save
    // that overwrote the old file in place would succeed here and be caught.
    fs::permissions(dir.Path(), fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_FALSE(list->Save("SaveXXX.dat"));
    // Write permission comes back before the steps below create files in this folder.
    fs::permissions(dir.Path(), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(ReadFile("SaveXXX.dat"), old);
  }
  {
    // A file-size limit stops the write half way, for root too.
    for (int i = 0; i < 8; ++i) LoadScript(*list, ("scr\\long-script-name-" + std::to_string(i) + ".scr").c_str(), 3);
    rlimit oldLimit{};
    getrlimit(RLIMIT_FSIZE, &oldLimit);
    // By default this signal ends the process; ignored, the write past the limit returns an error
    // that Save can report.
    signal(SIGXFSZ, SIG_IGN);
    rlimit small = oldLimit;
    // Only the soft limit is lowered, so a process without privileges can raise it again.
    small.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &small);
    // The result is kept until limit and signal are restored, so a failure report from the test is
    // not itself cut by the limit.
    const bool saved = list->Save("SaveXXX.dat");
    setrlimit(RLIMIT_FSIZE, &oldLimit);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadFile("SaveXXX.dat"), old);
  }
  // A folder standing under the target name makes the save fail at a point where file permissions
  // play no part.
  fs::create_directory("Blocked.dat");
  EXPECT_FALSE(list->Save("Blocked.dat"));
  EXPECT_TRUE(fs::is_directory("Blocked.dat"));
  // After all the failed saves, a leftover temporary file of any name would show up here.
  for (auto& e : fs::directory_iterator(dir.Path()))
    EXPECT_TRUE(e.path().filename() == "SaveXXX.dat" || e.path().filename() == "Blocked.dat") << e.path();
}
