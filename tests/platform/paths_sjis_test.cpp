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

// A game folder reached through a link is still the game folder; a link inside
// it that leads out (or nowhere) is not.
TEST(Paths, WritesInsideAFolderReachedThroughALink) {
  TempDir dir("linked");
  const std::string real = dir.Path() + "/real", link = dir.Path() + "/link";
  fs::create_directories(real + "/cg");
  fs::create_directories(dir.Path() + "/elsewhere");
  fs::create_directory_symlink(real, link);
  fs::create_directory_symlink(dir.Path() + "/elsewhere", real + "/out");
  fs::create_directory_symlink(real + "/cg", real + "/pictures");
  fs::create_symlink(dir.Path() + "/elsewhere/x.dat", real + "/Save002.dat");
  fs::create_symlink(dir.Path() + "/missing/x.dat", real + "/Save003.dat");
  SetProgramPath((link + "/kaleno").c_str());
  fs::current_path(link);  // the kernel gives the real folder back
  EXPECT_EQ(ProgramFolder(), link);
  struct Case {
    std::string path;
    bool inside;
  } cases[] = {
      {"Save001.dat", true},
      {"cg/a.bmp", true},
      {"new/../Save001.dat", true},
      {link + "/Save001.dat", true},
      {real + "/Save001.dat", true},
      {"pictures/a.bmp", true},
      {"pictures/../Save001.dat", true},
      {"../x.dat", false},
      {"out/x.dat", false},
      {"out/../Save001.dat", false},  // the link's parent, not the game's
      {"Save002.dat", false},
      {"Save003.dat", false},
      {"new/../../x.dat", false},
      {link, false},
      {dir.Path() + "/elsewhere/x.dat", false},
  };
  for (auto& c : cases) EXPECT_EQ(PathInsideProgramFolder(c.path), c.inside) << c.path;
}
