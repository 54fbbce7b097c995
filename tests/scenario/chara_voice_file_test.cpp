// The character voice table comes with the game: a file beside the program. Its
// records decide how many per-character keys the settings file keeps; a damaged
// file is reported once at start and the one record for everyone is used.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "fixtures/game_folder.h"
#include "platform/sjis.h"

namespace {
// Runs the game until its script is under way, ends the session, and gives the
// [CharaVoice] section of the settings it wrote.
std::string RunAndReadVoiceKeys(const GameFolder& g) {
  g.Write("scr/_Open.scr", "N\r\nflag_update\r\nwait 10\r\n");
  int pid = g.Start({"OpenDebugMode"});
  EXPECT_TRUE(g.WaitForFile("Save000.dat"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitProgram(pid, 10000), 0);
  std::string ini = g.Read("kaleno.ini");
  size_t from = ini.find("[CharaVoice]"), to = ini.find("[CharaVolume]");
  if (from == std::string::npos || to == std::string::npos) return "(missing)";
  return ini.substr(from, to - from);
}
}  // namespace

TEST(CharaVoiceFile, TheGamesTableDecidesTheVoiceKeys) {
  GameFolder g("chara-voice-file");
  // Any letter case, as the game's other files.
  g.Write("charavoice.txt", Utf8ToSjis("; 表\r\nあかり,v_a0001,v_a0002,v_a\r\n先生,,,v_c,v_t\r\nその他\r\n"));
  EXPECT_EQ(RunAndReadVoiceKeys(g), "[CharaVoice]\r\n0=1\r\n1=1\r\n2=1\r\n");
  EXPECT_TRUE(g.Boxes().empty());
}

TEST(CharaVoiceFile, ADamagedTableIsReportedOnceAndEveryoneIsOneRecord) {
  GameFolder g("chara-voice-damaged");
  g.Write("CharaVoice.txt", Utf8ToSjis("あかり,v_a0001,v_a0002,v_a\r\nみずき,,,v_bbb\r\n"));
  EXPECT_EQ(RunAndReadVoiceKeys(g), "[CharaVoice]\r\n0=1\r\n");
  auto boxes = g.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "ver 3.60");
  EXPECT_EQ(boxes[0].text, "キャラクター音声表が読めません\\nCharaVoice.txt 2行目");
}
