/*
 * Checks CFile against real files in a temporary folder, then the text that ShowSystemError puts
 * in its message box. The CFile tests go from the values a closed object returns, through reading,
 * seeking and refused opens, to time stamps given as decimal date and time numbers. The time stamp
 * tests change the process-wide TZ variable and must put it back. The message box test replaces
 * the box with a hook that records what would be shown.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "files/file.h"
#include "files/system_error.h"
#include "fixtures/temp_dir.h"
#include "platform/boxes.h"
#include "platform/sjis.h"

namespace fs = std::filesystem;

class CFileTest : public ::testing::Test {
 protected:
  void SetUp() override { EnterAsProgramFolder(dir.Path()); }
  TempDir dir{"cfile"};
};

TEST_F(CFileTest, ClosedAndMissingFilesGiveTheFailureValues) {
  CFile f;
  EXPECT_FALSE(f.Open("missing.dat", GENERIC_READ));
  EXPECT_EQ(f.Size(), 0u);
  char buf[8];
  EXPECT_EQ(f.Read(buf, 8), 0u);
  EXPECT_EQ(f.Write("x", 1), 0u);
  EXPECT_FALSE(f.Seek(0, FILE_BEGIN));
  // Sixteen characters of "YYYY/MM/DD HH:MM" plus the terminating zero.
  char text[17] = "";
  EXPECT_FALSE(f.GetTimeText(text));
  EXPECT_STREQ(text, "Error");
  // Starting from 5 shows that a failed GetTimeStamp still writes zeros to both outputs.
  int32_t d = 5, t = 5;
  EXPECT_FALSE(f.GetTimeStamp(&d, &t));
  EXPECT_EQ(d, 0);
  EXPECT_EQ(t, 0);
  EXPECT_FALSE(f.SetTimeStamp(19990101, 0));
  EXPECT_EQ(f.Close(), 0);
  EXPECT_FALSE(CFile::Delete("missing.dat"));
}

TEST_F(CFileTest, WritesReadsAndShortReads) {
  CFile f;
  ASSERT_TRUE(f.Open("Save001.dat", GENERIC_WRITE));
  EXPECT_EQ(f.Write("0123456789", 10), 10u);
  f.Close();
  ASSERT_TRUE(f.Open("SAVE001.DAT", GENERIC_READ));  // any letter case, as on Windows
  EXPECT_EQ(f.Size(), 10u);
  // Zero-filled, so the six bytes read below end in a terminator and compare as a C string.
  char buf[16] = {};
  EXPECT_TRUE(f.Seek(4, FILE_BEGIN));
  EXPECT_EQ(f.Read(buf, 16), 6u);
  EXPECT_STREQ(buf, "456789");
  EXPECT_EQ(f.Read(buf, 16), 0u);
  // Three before the end of 10 bytes is position 7, which holds the digit 7.
  EXPECT_TRUE(f.Seek(-3, FILE_END));
  EXPECT_EQ(f.Read(buf, 1), 1u);
  EXPECT_EQ(buf[0], '7');
  EXPECT_FALSE(f.Seek(-100, FILE_BEGIN));
}

TEST_F(CFileTest, WriteOpenFailuresLeaveTheObjectClosed) {
  CFile f;
  ASSERT_TRUE(f.Open("a.dat", GENERIC_WRITE));
  // Reopening closes the first file, also when the new open fails.
  EXPECT_FALSE(f.Open("nofolder\\b.dat", GENERIC_WRITE));
  EXPECT_FALSE(f.IsOpen());
  std::ofstream("ro.dat") << "keep";
  chmod("ro.dat", 0444);
  // Root may write to a file whose mode is read-only, so this refusal can be checked only for
  // other users.
  if (geteuid() != 0) {
    EXPECT_FALSE(f.Open("ro.dat", GENERIC_WRITE));
    EXPECT_FALSE(f.IsOpen());
  }
  // A folder in place of the file fails for root too.
  fs::create_directory("folder.dat");
  EXPECT_FALSE(f.Open("folder.dat", GENERIC_WRITE));
  EXPECT_FALSE(f.IsOpen());
  // The refused open must not have removed or replaced the folder.
  EXPECT_TRUE(fs::is_directory("folder.dat"));
  // Outside the program folder nothing is written or deleted.
  EXPECT_FALSE(f.Open("..\\escape.dat", GENERIC_WRITE));
  EXPECT_FALSE(fs::exists(fs::path(dir.Path()).parent_path() / "escape.dat"));
  EXPECT_FALSE(f.Open("/tmp/kaleno-escape.dat", GENERIC_WRITE));
}

TEST_F(CFileTest, TimeStampsRoundTripInLocalTime) {
  // UTC hides a zone mix-up; Tokyo is ahead of it, New Zealand keeps summer time
  // in December.
  const char* oldTz = getenv("TZ");
  // A copy, because the setenv calls below may invalidate the pointer getenv returned.
  const std::string keep = oldTz ? oldTz : "";
  struct Zone {
    const char* tz;
    int64_t utcOffset;  // seconds east of UTC on both dates below
  } zones[] = {{"UTC0", 0}, {"JST-9", 9 * 3600}, {"NZST-12NZDT,M9.5.0,M4.1.0/3", 13 * 3600}};
  for (const Zone& z : zones) {
    SCOPED_TRACE(z.tz);
    setenv("TZ", z.tz, 1);
    tzset();
    CFile f;
    ASSERT_TRUE(f.Open("pic.bmp", GENERIC_READ | GENERIC_WRITE));
    ASSERT_TRUE(f.SetTimeStamp(19990101, 0));
    // The time starts at 1, so a result of 0 must have been written by GetTimeStamp.
    int32_t d = 0, t = 1;
    ASSERT_TRUE(f.GetTimeStamp(&d, &t));
    EXPECT_EQ(d, 19990101);
    EXPECT_EQ(t, 0);
    // 1999-01-01 00:00 local is 915148800 seconds after the epoch in UTC.
    struct stat st {};
    ASSERT_EQ(stat("pic.bmp", &st), 0);
    // For Tokyo this is 915148800 - 32400 = 915116400: local midnight comes earlier there than in
    // UTC.
    EXPECT_EQ(static_cast<int64_t>(st.st_mtime), 915148800 - z.utcOffset);
    ASSERT_TRUE(f.SetTimeStamp(20261217, 140709));
    ASSERT_TRUE(f.GetTimeStamp(&d, &t));
    EXPECT_EQ(d, 20261217);
    EXPECT_EQ(t, 14 * 10000 + 7 * 100 + 9);
    char text[17];
    ASSERT_TRUE(f.GetTimeText(text));
    EXPECT_STREQ(text, "2026/12/17 14:07");
    f.Close();
    // Deleting folds letter case as Open does, and it makes the next zone start without the file.
    EXPECT_TRUE(CFile::Delete("PIC.BMP"));
    EXPECT_FALSE(fs::exists("pic.bmp"));
  }
  if (oldTz)
    setenv("TZ", keep.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

// Moments that do not exist are refused and leave the file's times alone;
// the edges of the months, leap days and the clock's range are accepted.
TEST_F(CFileTest, ImpossibleTimeStampsAreRefused) {
  CFile f;
  ASSERT_TRUE(f.Open("pic.bmp", GENERIC_READ | GENERIC_WRITE));
  ASSERT_TRUE(f.SetTimeStamp(19990101, 0));
  struct Case {
    int32_t date, time;
    bool ok;
  } cases[] = {
      {19990230, 0, false}, {19990229, 0, false}, {20000229, 0, true},  {19000229, 0, false},
      {20240229, 0, true},  {19991131, 0, false}, {19991231, 235959, true}, {19990001, 0, false},
      {19991301, 0, false}, {19990100, 0, false}, {19990101, 240000, false}, {19990101, 6000, false},
      {19990101, 60, false}, {19990101, -1, false}, {-19990101, 0, false},  {16001231, 0, false},
  };
  // Times are HHMMSS without leading zeros, so 6000 means minute 60 and 60 means second 60. 1900
  // was no leap year, 2000 was one.
  for (const Case& c : cases) {
    EXPECT_EQ(f.SetTimeStamp(c.date, c.time), c.ok) << c.date << " " << c.time;
    // Put the base time back after an accepted case; otherwise the check behind the loop would
    // find 1999-12-31 23:59:59 from the table.
    if (c.ok) {
      ASSERT_TRUE(f.SetTimeStamp(19990101, 0));
    }
  }
  int32_t d = 0, t = 1;
  ASSERT_TRUE(f.GetTimeStamp(&d, &t));
  EXPECT_EQ(d, 19990101);
  EXPECT_EQ(t, 0);
}

TEST(ShowSystemError, ComposesTheTwoLinesAndCaption) {
  std::vector<BoxRecord> seen;
  // The hook holds a reference to seen, so it has to be removed before this test returns.
  SetBoxHook([&](const BoxRecord& r) {
    seen.push_back(r);
    return IDOK;
  });
  std::string file = "cg\\a.psd";
  ShowSystemError("SCRIPT", 623, SJ("サポートされない色数"), file.c_str());
  ShowSystemError("a\\b\\GRAPH", -5, "m", "");
  ShowSystemError("TAG\\", 1, "m", "d");
  std::string longDetail(1000, 'x');
  ShowSystemError("SCRIPT", 1, "m", longDetail.c_str());
  SetBoxHook(nullptr);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].caption, "System Error");
  EXPECT_EQ(seen[0].text, "SCRIPT (623)\nサポートされない色数 cg\\a.psd");
  EXPECT_EQ(seen[0].type, MB_OK);
  EXPECT_EQ(seen[0].owner, BoxOwner::None);
  // The part behind the last backslash names the source, and an empty detail still leaves the
  // space in front of it.
  EXPECT_EQ(seen[1].text, "GRAPH (-5)\nm ");
  EXPECT_EQ(seen[2].text, " (1)\nm d");
  EXPECT_EQ(seen[3].text.size(), std::string(" (1)\nm ").size() + 6 + 1000);  // never cut
}
