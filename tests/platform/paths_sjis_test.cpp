#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fixtures/temp_dir.h"
#include "platform/paths.h"
#include "platform/sjis.h"

namespace fs = std::filesystem;

TEST(Sjis, RoundTripsJapaneseAndKeepsYenAsBackslash) {
  std::string utf8 = "本当に終了してもよろしいですか？";
  std::string sjis = Utf8ToSjis(utf8);
  EXPECT_EQ(sjis.size(), 32u);
  EXPECT_EQ(SjisToUtf8(sjis), utf8);
  // CP932, not SHIFT_JIS: 0x5C stays a backslash and 0x7E a tilde.
  EXPECT_EQ(SjisToUtf8("a\\b~"), "a\\b~");
  // "ソ" ends in 0x5C; it must not be taken for a separator.
  EXPECT_EQ(Utf8ToSjis("ソ"), "\x83\x5C");
}

TEST(Sjis, BrokenBytesDoNotStopTheConversion) {
  std::string s = SjisToUtf8(std::string("A\x81", 2));
  EXPECT_EQ(s.substr(0, 1), "A");
  EXPECT_GT(s.size(), 1u);
  EXPECT_EQ(SjisToUtf8(""), "");
}

TEST(Paths, ResolvesWindowsPathsCaseInsensitively) {
  TempDir dir("paths");
  fs::create_directories(dir.Path() + "/Scr");
  std::ofstream(dir.Path() + "/Scr/_Open.SCR") << "x";
  // "ソ" holds 0x5C as its second byte: decoded before separators are split.
  std::ofstream(dir.Path() + "/Scr/ソ.scr") << "y";
  fs::current_path(dir.Path());
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"scr\\_open.scr", "Scr/_Open.SCR"},
      {"SCR/_OPEN.scr", "Scr/_Open.SCR"},
      {"scr\\\x83\x5C.scr", "Scr/ソ.scr"},
      {"scr\\new.dat", "Scr/new.dat"},
      {"missing\\Any.Bmp", "missing/Any.Bmp"},
  };
  for (auto& c : cases) EXPECT_EQ(ResolvePath(c.in), c.out) << c.in;
}

TEST(Paths, WritesStayInsideTheProgramFolder) {
  TempDir dir("inside");
  SetProgramPath((dir.Path() + "/kaleno").c_str());
  fs::current_path(dir.Path());
  EXPECT_EQ(ProgramFolder(), dir.Path());
  EXPECT_EQ(ProgramBaseName(), "kaleno");
  EXPECT_TRUE(PathInsideProgramFolder("Save001.dat"));
  EXPECT_TRUE(PathInsideProgramFolder("cg/a.bmp"));
  EXPECT_FALSE(PathInsideProgramFolder("../x.dat"));
  EXPECT_FALSE(PathInsideProgramFolder("cg/../../x.dat"));
  EXPECT_FALSE(PathInsideProgramFolder("/etc/passwd"));
  EXPECT_FALSE(PathInsideProgramFolder(dir.Path()));
}
