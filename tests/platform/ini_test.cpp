#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "fixtures/temp_dir.h"
#include "platform/ini.h"

TEST(Ini, IntegersAreReadFromTheWholeValue) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  } cases[] = {
      {"0", true, 0},
      {"-7", true, -7},
      {"+12", true, 12},
      {"0x1", true, 1},
      {"0X1f", true, 31},
      {"$10", true, 16},
      {"-$10", true, -16},
      {"-0x10", true, -16},
      {"$FFFFFFFF", true, -1},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},
      {"$100000000", false, 0},
      {"12abc", false, 0},
      {"1 2", false, 0},
      {"1.5", false, 0},
      {"0x", false, 0},
      {"$", false, 0},
      {"-", false, 0},
      {"", false, 0},
      {"x10", false, 0},
      {"0xG", false, 0},
      {"ten", false, 0},
  };
  for (auto& c : cases) {
    int32_t v = 0;
    EXPECT_EQ(ParseProfileInteger(c.text, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(Ini, ReadingRules) {
  CIniFile ini;
  ini.Parse(
      "Page=9\r\n"  // before any section: belongs to none
      "[display]\r\n"
      "  page =  3  \r\n"
      "PAGE=4\r\n"  // a repeated key: the first wins
      "Time=0x1\r\n"
      "Date=$A\r\n"
      "TimeTop=12abc\r\n"
      "DrawWait=\r\n"
      "VoicePan\r\n"  // no '=': not a key
      ";Refresh=5\r\n"
      "Quoted=\"  a b \"\r\n"
      "Single='x'\r\n"
      "Mixed=\"x'\r\n"
      "Lone=\"\r\n"
      "Inner=a\"b\"c\r\n"
      "QuotedNumber=\"20\"\r\n"
      "[ Display ]\r\n"  // a repeated section: the first wins
      "FullType=2\n"
      "[Font]\n"
      "Name = ＭＳ 明朝\n"
      "Rim=1");
  struct Case {
    const char *section, *key;
    int32_t integer;  // default -99
    const char* text;  // default "def"
  } cases[] = {
      {"Display", "Page", 3, "3"},
      {"DISPLAY", "page", 3, "3"},
      {" Display ", " Page ", 3, "3"},
      {"Display", "Time", 1, "0x1"},
      {"Display", "Date", 10, "$A"},
      {"Display", "TimeTop", -99, "12abc"},
      {"Display", "DrawWait", -99, ""},
      {"Display", "VoicePan", -99, "def"},
      {"Display", "Refresh", -99, "def"},
      {"Display", "FullType", -99, "def"},
      {"Display", "Quoted", -99, "  a b "},
      {"Display", "Single", -99, "x"},
      {"Display", "Mixed", -99, "\"x'"},
      {"Display", "Lone", -99, "\""},
      {"Display", "Inner", -99, "a\"b\"c"},
      {"Display", "QuotedNumber", 20, "20"},
      {"Font", "Rim", 1, "1"},
      {"Font", "Name", -99, "ＭＳ 明朝"},
      {"Nothing", "Page", -99, "def"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(ini.ReadInteger(c.section, c.key, -99), c.integer) << c.section << "/" << c.key;
    EXPECT_EQ(ini.ReadString(c.section, c.key, "def"), c.text) << c.section << "/" << c.key;
  }
  EXPECT_TRUE(ini.ReadBool("Display", "Date", false));
  EXPECT_FALSE(ini.ReadBool("Display", "Refresh", false));
  EXPECT_TRUE(ini.ReadBool("Display", "Refresh", true));
}

TEST(Ini, WritesKeepEveryOtherLine) {
  CIniFile ini;
  ini.Parse(
      "; hand-written\r\n"
      "[Display]\r\n"
      "Page = 3\r\n"
      "Mine=keep me\n"
      "\r\n"
      "[Koukando]\r\n"
      "Alpha=200");
  ini.WriteInteger("display", "PAGE", -5);     // replaced in place, spelled as in the file
  ini.WriteBool("Display", "Window", true);    // added after the section's last line
  ini.WriteString("Koukando", "Other", "x");   // the last line gets its line end
  ini.WriteBool("New", "Flag", false);         // a new section at the end
  ini.WriteString("New", "Text", "ａｂ");
  EXPECT_EQ(ini.Text(),
            "; hand-written\r\n"
            "[Display]\r\n"
            "Page=-5\r\n"
            "Mine=keep me\n"
            "Window=1\r\n"
            "\r\n"
            "[Koukando]\r\n"
            "Alpha=200\r\n"
            "Other=x\r\n"
            "[New]\r\n"
            "Flag=0\r\n"
            "Text=ａｂ\r\n");
  EXPECT_EQ(ini.ReadInteger("Display", "Page", 0), -5);
}

TEST(Ini, AFileIsReplacedWholeAndAMissingOneReadsEmpty) {
  TempDir dir("ini-file");
  EnterAsProgramFolder(dir.Path());
  std::string path = dir.Path() + "/a.ini";
  CIniFile ini;
  EXPECT_TRUE(ini.Load(path));
  EXPECT_EQ(ini.Text(), "");
  ini.WriteInteger("S", "K", 1);
  ASSERT_TRUE(ini.Save(path));
  CIniFile again;
  ASSERT_TRUE(again.Load(path));
  EXPECT_EQ(again.Text(), "[S]\r\nK=1\r\n");
  // A directory in the file's place cannot be read.
  EXPECT_FALSE(again.Load(dir.Path()));
}

// A file larger than any settings file is not read (its size in memory would
// end the program): it counts as unreadable. Sizes at the limit still load.
TEST(Ini, AFileLargerThanTheLimitIsUnreadable) {
  TempDir dir("ini-huge");
  const std::string path = dir.Path() + "/a.ini";
  struct Case {
    off_t size;
    bool loads;
  } cases[] = {
      {off_t{INI_MAX_FILE}, true},
      {off_t{INI_MAX_FILE} + 1, false},
      {off_t{200} << 30, false},  // sparse: costs no disk
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::ofstream(path, std::ios::binary) << "[S]\r\nK=1\r\n";
    ASSERT_EQ(truncate(path.c_str(), c.size), 0);
    CIniFile ini;
    errno = 0;
    EXPECT_EQ(ini.Load(path), c.loads);
    EXPECT_EQ(ini.ReadInteger("S", "K", 0), c.loads ? 1 : 0);
    if (!c.loads) {
      EXPECT_EQ(errno, EFBIG);
    }
  }
}

TEST(Ini, LongValuesAreCutOnACharacterBoundary) {
  // 0x82 0xA0 is one character; 0xA0 alone is a lead byte too in the engine's rule.
  EXPECT_EQ(CutSjisText("ab\x82\xA0", 3), "ab");
  EXPECT_EQ(CutSjisText("ab\x82\xA0", 4), "ab\x82\xA0");
  EXPECT_EQ(CutSjisText("a\xA0\x40z", 2), "a");
  EXPECT_EQ(CutSjisText("a\xB0\x40z", 2), "a\xB0");  // half-width kana: one byte
  EXPECT_EQ(CutSjisText("a\xE0\x40z", 2), "a");

  CIniFile ini;
  std::string value = "x" + std::string(1200, '\x88');  // "x" then 600 two-byte characters
  value += std::string(2000, 'y');
  ini.Parse("[S]\r\nK=" + value + "\r\n");
  std::string read = ini.ReadString("S", "K", "");
  EXPECT_EQ(read.size(), INI_MAX_VALUE);
  EXPECT_EQ(read, value.substr(0, INI_MAX_VALUE));
  ini.Parse("[S]\r\nK=" + std::string(2400, '\x88') + "\r\n");
  EXPECT_EQ(ini.ReadString("S", "K", "").size(), INI_MAX_VALUE - 1) << "never half a character";
}
