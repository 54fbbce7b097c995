/*
 * Exercises loading a script and what is derived from it: the bytes in memory, the voice offsets,
 * the errors raised, define lookup and the archive fallback. Tests write scripts into the
 * fixture's folder or pack them into scr.dat, load them through the shared interpreter object,
 * then compare its buffer, position and recorded errors. Offsets count from the marker byte, which
 * sits at 0, so script text begins at 1. Loads overwrite the interpreter's state, so anything
 * needed from an earlier load has to be copied out first.
 */
#include <cstring>
#include <fstream>

#include "files/arc_file.h"
#include "files/arc_writer.h"
#include "files/list.h"
#include "files/read_list.h"
#include "platform/sjis.h"
#include "script/debug_flags.h"
#include "script/script_fixture.h"
#include "script/voice_index.h"

namespace {
// Collects tokens from the current position to the end. The loop itself moves Position on by the
// token's length after each read, so the script has to be loaded again before it can be read from
// the start.
std::vector<std::string> Tokens(CScript* s) {
  std::vector<std::string> out;
  char buf[TOKEN_SIZE];
  while (s->ReadToken(buf, TOKEN_SIZE)) {
    out.emplace_back(buf);
    s->Position += static_cast<int>(std::strlen(buf));
  }
  return out;
}
}  // namespace

class LoaderTest : public ScriptTest {};

TEST_F(LoaderTest, PlainScriptIsUsedUnchangedAndExecutionStartsAtByteOne) {
  WriteScript("plain", "bg one\r\n", 'Q');
  ASSERT_TRUE(script->LoadScript("scr\\PLAIN.SCR", &SaveData, true));
  // One marker byte plus the eight bytes of "bg one" and its CR LF; the zero tail checked below
  // lies beyond Size.
  EXPECT_EQ(script->Size, 9);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(script->Data), 9), "Qbg one\r\n");
  for (int i = 0; i < SCRIPT_TAIL; ++i) EXPECT_EQ(script->Data[script->Size + i], 0);
  EXPECT_EQ(script->Position, 1);
  EXPECT_EQ(script->Line, 1);
  EXPECT_STREQ(script->ScriptPath, "scr\\PLAIN.SCR");
  EXPECT_EQ(script->TopScript, 1);
  EXPECT_STREQ(SaveData.ScriptName, "_Open");  // the caller names the script
}

TEST_F(LoaderTest, ScrambledScriptAndItsPlainTwinGiveTheSameTokensAndVoiceIndex) {
  const std::string text =
      "; voices\r\nvo a01\r\n\"quoted vo b\" \r\n\tvox\tc02\r\nvo_sel 2 d e f\r\n\x82\xa0vo x\r\nend\r\n";
  WriteScript("twin", text);
  WriteScript("mark", Scrambled(text), 'X');
  ASSERT_TRUE(script->LoadScript("scr\\twin.scr", &SaveData, true));
  // Copied out because the second load replaces Data.
  std::string plainBytes(reinterpret_cast<char*>(script->Data), script->Size);
  auto plainIndex = BuildVoiceIndex(script->Data, script->Size);
  auto plainTokens = Tokens(script);

  ASSERT_TRUE(script->LoadScript("scr\\mark.scr", &SaveData, true));
  EXPECT_EQ(script->Data[0], 'N');
  EXPECT_EQ(std::string(reinterpret_cast<char*>(script->Data), script->Size), plainBytes);
  EXPECT_EQ(BuildVoiceIndex(script->Data, script->Size), plainIndex);
  EXPECT_EQ(Tokens(script), plainTokens);
  // vo a01, the vo inside the quotes and vox give one each, and vo_sel 2 gives three; the vo glued
  // to the two-byte character and the comment line give none.
  EXPECT_EQ(plainIndex.size(), 6u);
}

TEST_F(LoaderTest, VoiceIndexCases) {
  struct Case {
    const char* name;
    std::string text;  // after the marker byte
    // A vo or vox gives the offset of its v. A vo_sel gives its own offset for the question, then
    // the offset of its number once per choice: in "N\nvox a\nvo_sel 3" the command is at 8 and
    // the digit at 15, hence 8, 15, 15, 15. In the two-byte case the lead byte at 2 takes the v at
    // 3 with it, so only the vo at 10 is left.
    std::vector<int32_t> offsets;
  } cases[] = {
      {"line start and after a TAB", "\r\nvo a\r\n\tvo\tb", {3, 10}},
      {"glued to a letter gets none", "\nxvo a\nxvox b\nyvo_sel 3", {}},
      {"vox counts, vo_sel adds its number", "\nvox a\nvo_sel 3 x y z", {2, 8, 15, 15, 15}},
      {"no number: only the question", "\nvo_sel abc", {2}},
      {"negative count is none", "\nvo_sel -5", {2}},
      {"comment to the line end", "\n;vo a\nvo b", {8}},
      {"two-byte characters are stepped whole", "\n\x82vo a \x82 vo b", {10}},
      {"the marker byte is not a separator", "vo a", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string data = "N" + c.text + std::string(SCRIPT_TAIL, '\0');
    // The length counts the marker byte but not the zero tail.
    EXPECT_EQ(BuildVoiceIndex(reinterpret_cast<const uint8_t*>(data.data()), static_cast<int32_t>(c.text.size() + 1)),
              c.offsets);
  }
}

// The count is too big for 32 bits. The index fills up with the number's offset, 14, so the last
// entry is still 14 and the closing vo b gets no id.
TEST_F(LoaderTest, HugeVoSelCountStopsAtTheIdLimit) {
  std::string data = "N\nvo a\nvo_sel 99999999999\nvo b" + std::string(SCRIPT_TAIL, '\0');
  auto ids = BuildVoiceIndex(reinterpret_cast<const uint8_t*>(data.data()), static_cast<int32_t>(data.size() - SCRIPT_TAIL));
  ASSERT_EQ(ids.size(), static_cast<size_t>(VOICE_ID_LIMIT));
  EXPECT_EQ(ids[0], 2);
  EXPECT_EQ(ids[1], 7);
  EXPECT_EQ(ids[2], 14);
  EXPECT_EQ(ids[VOICE_ID_LIMIT - 1], 14);
}

TEST_F(LoaderTest, LoadFailuresNameTheLoaderAndItsPlaceNumber) {
  {
    // The temporary stream closes at the end of the statement, leaving a file of zero bytes, which
    // must fail differently from a missing one.
    std::ofstream(dir.Path() + "/scr/empty.scr", std::ios::binary);
  }
  EXPECT_FALSE(script->LoadScript("scr\\empty.scr", &SaveData, true));
  EXPECT_FALSE(script->LoadScript("scr\\missing.scr", &SaveData, true));
  ASSERT_EQ(g_scriptErrors.size(), 2u);
  EXPECT_EQ(g_scriptErrors[0].script, "SCRIPT");
  // For load errors this field holds a fixed number that tells the two failures apart, not a line
  // of the script, and the source field holds the path.
  EXPECT_EQ(g_scriptErrors[0].line, 632);
  EXPECT_EQ(g_scriptErrors[0].message, "サイズがおかしい ");
  EXPECT_EQ(g_scriptErrors[0].source, "scr\\empty.scr");
  EXPECT_EQ(g_scriptErrors[1].line, 625);
  EXPECT_EQ(g_scriptErrors[1].message, "オープンできません ");
  EXPECT_EQ(script->Data, nullptr);
  EXPECT_FALSE(script->PumpFrame());  // no script: the pump says so
}

// A quiet miss changes nothing, while a reported one also switches off auto and skip mode. The
// final check finds the loaded script under different letter case.
TEST_F(LoaderTest, MissingDataFileIsReportedUnlessQuietAndEndsThePlayModes) {
  ASSERT_TRUE(Load("x"));
  script->SetAutoMode(true);
  script->SetSkipMode(true);
  EXPECT_FALSE(script->DataFileExists("wav\\none.wav", true));
  EXPECT_TRUE(g_scriptErrors.empty());
  EXPECT_TRUE(script->IsAutoMode());
  EXPECT_FALSE(script->DataFileExists("wav\\none.wav", false));
  EXPECT_EQ(Messages(), (std::vector<std::string>{"ファイルが存在しない wav\\none.wav"}));
  EXPECT_FALSE(script->IsAutoMode());
  EXPECT_FALSE(script->IsSkipMode());
  EXPECT_TRUE(script->DataFileExists("SCR\\Test.Scr", false));
}

TEST_F(LoaderTest, ScriptErrorShowsScriptNameLineMessageDetailAndSourceLine) {
  std::strcpy(SaveData.ScriptName, "a01");
  ASSERT_TRUE(Load("\r\n\r\nbad line here\r\n"));
  char buf[64];
  script->ReadToken(buf, 64);
  // The source line is captured before the error is raised; it is the whole line, although only
  // its first token was read.
  script->CopySourceLine();
  script->ScriptError(SJ("未定義のコマンド"), buf);
  ASSERT_EQ(g_scriptErrors.size(), 1u);
  EXPECT_EQ(g_scriptErrors[0].script, "a01");
  EXPECT_EQ(g_scriptErrors[0].line, 3);
  EXPECT_EQ(g_scriptErrors[0].message, "未定義のコマンド bad");
  EXPECT_EQ(g_scriptErrors[0].source, "bad line here");
  EXPECT_EQ(script->ReportBadParameter("zz"), 0);
  EXPECT_EQ(g_scriptErrors[1].message, "パラメータが不正 zz");
}

TEST_F(LoaderTest, DefineResolvesOnlyTwoByteKeysAndStaysInTheBuffer) {
  // 63 characters and the terminator exactly fill the 64-byte token; the 8-byte one keeps seven.
  // The key "plain" is defined too, yet stays unresolved because it does not start with a two-byte
  // character.
  ASSERT_TRUE(Defines.Set("\x82\xa0", std::string(63, 'v').c_str()));
  ASSERT_TRUE(Defines.Set("plain", "no"));
  char token[64] = "\x82\xa0";
  script->ResolveDefine(token, 64);
  EXPECT_EQ(std::string(token), std::string(63, 'v'));
  char small[8] = "\x82\xa0";
  script->ResolveDefine(small, 8);
  EXPECT_STREQ(small, "vvvvvvv");
  char plain[16] = "plain";
  script->ResolveDefine(plain, 16);
  EXPECT_STREQ(plain, "plain");
}

TEST_F(LoaderTest, VoiceIndexGoesToTheReadRegistryUnlessReadMarksAreOff) {
  ASSERT_TRUE(Load("\r\nvo a\r\nvo_sel 2\r\n"));
  // Ids are indexes into the voice index: vo a lies at 3, the vo_sel question at 9, and both
  // choices share the number's offset, 16.
  EXPECT_EQ(ReadList.PositionOf("scr\\test.scr", 0), 3);
  EXPECT_EQ(ReadList.PositionOf("scr\\test.scr", 1), 9);
  EXPECT_EQ(ReadList.PositionOf("scr\\test.scr", 2), 16);
  EXPECT_EQ(ReadList.PositionOf("scr\\test.scr", 3), 16);
  // Set before the load, since it is loading that registers the script.
  SaveData.Flags[FLAG_READ_MARKS_OFF] = 1;
  WriteScript("unmarked", "\r\nvo a\r\n");
  ASSERT_TRUE(script->LoadScript("scr\\unmarked.scr", &SaveData, true));
  EXPECT_EQ(ReadList.Record("scr\\unmarked.scr"), nullptr);
}

// Adds an archive behind the global ScriptArc. TearDown deletes and clears it, along with the
// branch switch, so neither reaches the next test; deleting is harmless when no archive was
// opened.
class ArchiveLoaderTest : public LoaderTest {
 protected:
  void TearDown() override {
    delete ScriptArc;
    ScriptArc = nullptr;
    DebugIgnoreBranches = 0;
    LoaderTest::TearDown();
  }
  void OpenArchive(const ArchiveWriter& w) {
    w.Write(dir.Path() + "/scr.dat", true);
    ScriptArc = new CArcFile;
    // A failed assertion here leaves only this helper, not the calling test. ScriptArc is already
    // assigned, so TearDown still frees it.
    ASSERT_TRUE(ScriptArc->Open("scr.dat", true));
  }
};

TEST_F(ArchiveLoaderTest, ScriptsComeFromTheArchiveWhenNotLoose) {
  // The text of inside.scr is given without a marker byte, yet loads with N in front; plain.scr is
  // given with its own.
  OpenArchive(ArchiveWriter().AddScript("inside.scr", "B=7\r\n", true).AddScript("plain.scr", "NC=1\r\n"));
  EXPECT_TRUE(script->DataFileExists("scr\\INSIDE.scr", false));
  EXPECT_FALSE(script->DataFileExists("scr\\outside.scr", true));
  ASSERT_TRUE(script->LoadScript("scr\\inside.scr", &SaveData, true));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(script->Data), script->Size), "NB=7\r\n");
  // A loose file wins over the archive.
  WriteScript("plain", "C=2\r\n");
  EXPECT_EQ(RunText("change plain"), 1);
  // The archive's copy would have set C to 1.
  EXPECT_EQ(Var('C'), 2);
}

TEST_F(ArchiveLoaderTest, IgnoringBranchesTheEndOfAScriptLoadsTheNextInTheArchive) {
  OpenArchive(ArchiveWriter()
                  .AddScript("A.scr", "NA=1\r\n")
                  .AddScript("_Open.scr", "NO=1\r\n")
                  .AddScript("B.scr", "NB=1\r\n"));
  // With this set, reaching the end of a script moves on to the following archive entry. _Open
  // stands between A and B to show that it is passed over.
  DebugIgnoreBranches = 1;
  // The current script is matched to its archive entry by this name, in spite of the different
  // case.
  std::strcpy(SaveData.ScriptName, "a");
  ASSERT_TRUE(script->LoadScript("scr\\A.scr", &SaveData, true));
  EndOfScriptNotice = 1;
  // Four passes are enough to run both assignments and the change from A to B.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(script->ExecuteStatement(), 1);
  EXPECT_STREQ(SaveData.ScriptName, "B");
  EXPECT_STREQ(script->ScriptPath, "scr\\B.scr");
  EXPECT_EQ(Var('A'), 1);
  EXPECT_EQ(Var('O'), 0);
  EXPECT_EQ(Var('B'), 1);
  // The last script: nothing is loaded and the notice stays for the next pass.
  EXPECT_EQ(script->ExecuteStatement(), 1);
  EXPECT_EQ(EndOfScriptNotice, 1);
  EXPECT_TRUE(g_scriptErrors.empty());
}
