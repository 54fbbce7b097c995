/*
 * Builds small archives in a temporary folder and reads them back through CArcFile, checking
 * lookup, patching, walking the index and the refusal of malformed files. The usual path is Open,
 * then Find or Select to set a current entry, then EntrySize, Read and EndRead on that entry. A
 * failed Find or Select leaves no current entry, which shows as size 0. The regular archives come
 * from ArchiveWriter; the damaged ones and the one scrambled by hand are put together here as
 * plain strings.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "files/arc_file.h"
#include "files/scramble.h"
#include "fixtures/archive_writer.h"
#include "fixtures/temp_dir.h"

namespace {
// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file, so an Open that follows sees all the bytes.
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Reads the current entry the way every reader does.
std::string ReadCurrent(CArcFile& arc) {
  std::string s(arc.EntrySize(), '\0');
  // Read may deliver fewer bytes than EntrySize promises, so the string shrinks to the returned
  // count: an entry claiming 100 bytes with 4 in the file gives a 4-byte string.
  s.resize(arc.Read(s.data(), static_cast<uint32_t>(s.size())));
  arc.EndRead();
  return s;
}

// The marker keeps a name that is not found apart from an entry that is found but reads as empty.
std::string FindAndRead(CArcFile& arc, const char* path) { return arc.Find(path) ? ReadCurrent(arc) : "<none>"; }
}  // namespace

class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override { EnterAsProgramFolder(dir.Path()); }
  TempDir dir{"archive"};
};

TEST_F(ArchiveTest, LookupFoldsAsciiCaseAndUsesThePartBehindTheFirstBackslash) {
  ArchiveWriter()
      .Add("bg01.bmp", "first")
      .Add("BG01.BMP", "second")  // a later duplicate never wins
      .Add("sub\\a.scr", "nested")
      .Add("\x82" "a.bmp", "two-byte")  // 0x61 here is a second byte, folded all the same
      .Write("cg.dat", true);
  CArcFile arc;
  ASSERT_TRUE(arc.Open("cg.dat", true));
  // The duplicate is counted too: it has its own index record, although a lookup by name stops at
  // the one before it.
  EXPECT_EQ(arc.EntryCount(), 4);
  EXPECT_EQ(arc.CurrentEntry(), -1);
  EXPECT_EQ(FindAndRead(arc, "CG\\BG01.BMP"), "first");
  EXPECT_EQ(arc.CurrentEntry(), 0);
  // The cut is at the first backslash, so SUB\A.SCR is looked up, and a stored name may itself
  // hold a backslash.
  EXPECT_EQ(FindAndRead(arc, "scr\\SUB\\A.SCR"), "nested");
  EXPECT_EQ(FindAndRead(arc, "cg\\\x82" "A.BMP"), "two-byte");
  EXPECT_EQ(FindAndRead(arc, "bg01.bmp"), "<none>") << "no backslash: the empty name";
  // The failed lookup cleared the entry selected before it, so size and reads give 0 instead of
  // the previous entry's data.
  EXPECT_EQ(arc.CurrentEntry(), -1);
  EXPECT_EQ(arc.EntrySize(), 0u);
  char buf[4];
  EXPECT_EQ(arc.Read(buf, 4), 0u);
  EXPECT_FALSE(arc.Find(nullptr));
  EXPECT_STREQ(arc.EntryName(2), "sub\\a.scr");
}

TEST_F(ArchiveTest, TheIndexIsOnlyReadableWithTheRightScrambling) {
  ArchiveWriter w;
  w.Add("a.wav", "RIFF");
  w.Write("plain.dat", false);
  w.Write("scrambled.dat", true);
  CArcFile arc;
  ASSERT_TRUE(arc.Open("plain.dat", false));
  EXPECT_EQ(FindAndRead(arc, "wav\\a.wav"), "RIFF");
  // Open still succeeds because the entry count in the header is stored unscrambled; the wrong
  // flag shows only when a name is looked up.
  ASSERT_TRUE(arc.Open("scrambled.dat", false));  // wrong: names match nothing
  EXPECT_FALSE(arc.Find("wav\\a.wav"));
  ASSERT_TRUE(arc.Open("scrambled.dat", true));
  EXPECT_EQ(FindAndRead(arc, "wav\\a.wav"), "RIFF");
}

TEST_F(ArchiveTest, PatchIsSearchedFirstButOnlyWhileTheMainArchiveIsOpen) {
  ArchiveWriter().Add("both.scr", "main").Add("main.scr", "main only").Write("scr.dat", true);
  ArchiveWriter().Add("Both.scr", "patched").Add("patch.scr", "patch only").Write("scr2.dat", true);
  CArcFile arc;
  ASSERT_TRUE(arc.Open("scr.dat", true));
  ASSERT_TRUE(arc.OpenPatch("scr2.dat", true));
  EXPECT_EQ(FindAndRead(arc, "scr\\both.scr"), "patched");
  // -2 says the current entry lies in the patch; an entry of the main archive gives its index, as
  // the 1 below does.
  EXPECT_EQ(arc.CurrentEntry(), -2);
  EXPECT_EQ(FindAndRead(arc, "scr\\main.scr"), "main only");
  EXPECT_EQ(arc.CurrentEntry(), 1);
  EXPECT_EQ(FindAndRead(arc, "scr\\patch.scr"), "patch only");

  // A missing patch is no error; the main archive answers alone.
  EXPECT_FALSE(arc.OpenPatch("missing2.dat", true));
  // The failed OpenPatch also dropped the patch that was open before it.
  EXPECT_EQ(FindAndRead(arc, "scr\\both.scr"), "main");
  EXPECT_EQ(FindAndRead(arc, "scr\\patch.scr"), "<none>");

  // A missing main archive makes its patch inert.
  CArcFile lone;
  EXPECT_FALSE(lone.Open("missing.dat", true));
  // OpenPatch reports on the patch file alone, so it succeeds even without a main archive.
  EXPECT_TRUE(lone.OpenPatch("scr2.dat", true));
  EXPECT_FALSE(lone.Find("scr\\patch.scr"));
  EXPECT_EQ(lone.EntrySize(), 0u);

  // Reopening drops the patch.
  ASSERT_TRUE(arc.OpenPatch("scr2.dat", true));
  ASSERT_TRUE(arc.Open("scr.dat", true));
  EXPECT_EQ(FindAndRead(arc, "scr\\both.scr"), "main");
}

TEST_F(ArchiveTest, SelectWalksTheIndexAndCloseForgetsTheCurrentEntry) {
  ArchiveWriter().Add("A.scr", "aaa").Add("_Open.scr", "o").Add("B.scr", "bb").Write("scr.dat", true);
  ArchiveWriter().Add("A.scr", "patched").Write("scr2.dat", true);
  CArcFile arc;
  ASSERT_TRUE(arc.Open("scr.dat", true));
  ASSERT_TRUE(arc.OpenPatch("scr2.dat", true));
  std::string walk;
  for (int32_t i = 0; i < arc.EntryCount(); ++i) {
    ASSERT_TRUE(arc.Select(i));
    walk += std::string(arc.EntryName(i)) + "=" + ReadCurrent(arc) + ";";
  }
  EXPECT_EQ(walk, "A.scr=aaa;_Open.scr=o;B.scr=bb;") << "Select reads the main archive's entries";
  // -2 is what CurrentEntry gives for a patch entry, yet it cannot be selected; 3 is one past the
  // last of three entries.
  for (int32_t bad : {-2, -1, 3, 1000}) {
    // A valid selection comes first, so the size of 0 afterwards shows that the failed Select
    // cleared it.
    ASSERT_TRUE(arc.Select(0));
    EXPECT_FALSE(arc.Select(bad)) << bad;
    EXPECT_EQ(arc.EntrySize(), 0u) << bad;
    EXPECT_EQ(arc.EntryName(bad), nullptr) << bad;
  }
  ASSERT_TRUE(arc.Find("scr\\A.scr"));
  arc.Close();
  EXPECT_FALSE(arc.IsOpen());
  EXPECT_EQ(arc.CurrentEntry(), -1);
  EXPECT_EQ(arc.EntryCount(), 0);
  EXPECT_EQ(arc.EntrySize(), 0u);
  char buf[4];
  EXPECT_EQ(arc.Read(buf, 4), 0u);
  EXPECT_FALSE(arc.Select(0));
  EXPECT_FALSE(arc.Find("scr\\A.scr")) << "the patch went with the archive";
}

TEST_F(ArchiveTest, BrokenArchivesAreRefusedCleanly) {
  // Makes the 16-byte header: the entry count in the first four bytes, the rest zero. Records of
  // 32 bytes follow, so data behind one record starts at 48 and behind three at 112.
  auto count = [](uint32_t n) {
    std::string h(16, '\0');
    memcpy(h.data(), &n, 4);
    return h;
  };
  struct Case {
    const char* what;
    std::string bytes;
  } refused[] = {
      {"empty file", ""},
      {"header cut short", std::string(15, '\0')},
      {"count beyond the file", count(2) + ArcIndexRecord(48, 0, "a")},
      {"huge count", count(0xFFFFFFFF) + ArcIndexRecord(48, 0, "a")},
      {"index cut in its last record", count(1) + ArcIndexRecord(48, 0, "a").substr(0, 31)},
  };
  for (auto& c : refused) {
    WriteFile("bad.dat", c.bytes);
    CArcFile arc;
    EXPECT_FALSE(arc.Open("bad.dat", false)) << c.what;
    EXPECT_FALSE(arc.IsOpen()) << c.what;
    EXPECT_EQ(arc.EntryCount(), 0) << c.what;
    EXPECT_FALSE(arc.Find("x\\a")) << c.what;
  }

  // No entries: opens and finds nothing.
  WriteFile("none.dat", count(0));
  CArcFile arc;
  EXPECT_TRUE(arc.Open("none.dat", false));
  EXPECT_EQ(arc.EntryCount(), 0);
  EXPECT_FALSE(arc.Find("x\\a"));

  // A full 24-byte name field without its terminator counts 23 bytes; entries
  // pointing past the end are found but read short.
  std::string name24 = "abcdefghijklmnopqrstuvwx";
  WriteFile("odd.dat", count(3) + ArcIndexRecord(112, 4, name24) + ArcIndexRecord(112, 100, "long") +
                           ArcIndexRecord(0xFFFFFFF0u, 8, "far") + "data");
  // The file ends at 112 + 4 = 116. The first entry fits exactly, the second claims bytes up to
  // 212, and the third starts far past the end.
  ASSERT_TRUE(arc.Open("odd.dat", false));
  EXPECT_STREQ(arc.EntryName(0), name24.substr(0, 23).c_str());
  ASSERT_TRUE(arc.Find(("x\\" + name24.substr(0, 23)).c_str()));
  EXPECT_TRUE(arc.EntryWithinFile());
  EXPECT_EQ(ReadCurrent(arc), "data");
  EXPECT_FALSE(arc.Find(("x\\" + name24).c_str()));
  // The lookup with all 24 characters failed, and without a current entry the answer is false as
  // well.
  EXPECT_FALSE(arc.EntryWithinFile());
  ASSERT_TRUE(arc.Find("x\\long"));
  EXPECT_EQ(arc.EntrySize(), 100u);
  EXPECT_FALSE(arc.EntryWithinFile());
  EXPECT_EQ(ReadCurrent(arc), "data");
  ASSERT_TRUE(arc.Find("x\\far"));
  EXPECT_FALSE(arc.EntryWithinFile());
  EXPECT_EQ(ReadCurrent(arc), "");
}

// Worked by hand from the archive format and the default data key "KALENO!"
// (4B 41 4C 45 4E 4F 21): one entry at 48, 5 bytes, named "a.scr", its index
// exclusive-or'ed with the key from the index's first byte; a marked script with
// the key from its second byte. Every other fixture is made by the engine's own
// scrambler, so only this catches a wrong key schedule.
TEST_F(ArchiveTest, TheDefaultKeyReadsBytesScrambledByHand) {
  if (std::string(KALENO_SCRAMBLE_KEY_HEX) != "4B414C454E4F21") GTEST_SKIP() << "built with another data key";
  const unsigned char index[32] = {0x7B, 0x41, 0x4C, 0x45, 0x4B, 0x4F, 0x21, 0x4B, 0x20, 0x62, 0x36,
                                   0x2D, 0x3D, 0x21, 0x4B, 0x41, 0x4C, 0x45, 0x4E, 0x4F, 0x21, 0x4B,
                                   0x41, 0x4C, 0x45, 0x4E, 0x4F, 0x21, 0x4B, 0x41, 0x4C, 0x45};
  // The explicit length keeps the zero bytes, at which the literal would otherwise end. Count, 12
  // zero bytes and the 32-byte index add up to 48, where the data begins.
  std::string archive("\x01\0\0\0", 4);
  archive += std::string(12, '\0');
  archive += std::string(reinterpret_cast<const char*>(index), sizeof index);
  archive += "hello";
  WriteFile("hand.dat", archive);
  CArcFile arc;
  ASSERT_TRUE(arc.Open("hand.dat", true));
  EXPECT_EQ(FindAndRead(arc, "scr\\A.SCR"), "hello");

  // "Xab": 'a' ^ 4B, 'b' ^ 41.
  uint8_t script[] = {'X', 0x2A, 0x23};
  // The mark itself is not combined with the key: X is replaced by N.
  DescrambleScript(script, sizeof script);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(script), sizeof script), "Nab");
}
