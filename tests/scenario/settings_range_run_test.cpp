// A settings file with a value no screen of the program would write: the real
// program opens the option dialog over it with the O key, closes it, quits,
// and leaves a file that the next run can open again.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/game_folder.h"
#include "fixtures/ini_value.h"
#include "fixtures/psd_writer.h"
#include "platform/sjis.h"

TEST(SettingsRangeRun, TheSlowestPossibleEffectSpeedOpensTheOptionDialogAndIsWrittenBackHeld) {
  GameFolder g("effect-speed-min");
  g.Write("cg/_Ret.psd", SolidPsd(16, 16, 0xFFFFFFFF, 1));
  g.Write("kaleno.ini", "[Effect]\r\nSpeed=-2147483648\r\n[Volume]\r\nBgm=2147483647\r\n");
  g.Write("scr/_Open.scr", "Nwindow 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\nvo \"\"\r\n" +
                               Utf8ToSjis("「待っている」") + "\r\nret\r\n");
  // Loose game files (the author's mode). At the click wait: O, then OK, then X
  // and Yes to the quit question.
  const GameFolder::Result r =
      g.Run({"OpenDebugMode"}, "yes", false, 60000, {"KALENO_INPUT=0:wait@,500:key@O,2000:click@BtOk,1500:key@X"});
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0);
  std::string boxes;
  for (const BoxLine& b : r.boxes) boxes += b.caption + ": " + b.text + "\n";
  EXPECT_EQ(boxes, "確認: 本当に終了してもよろしいですか？\n");

  // The slowest speed there is, and the loudest music.
  const std::string ini = g.Read("kaleno.ini");
  EXPECT_EQ(IniValue(ini, "Effect", "Speed"), "-11") << ini;
  EXPECT_EQ(IniValue(ini, "Volume", "Bgm"), "255") << ini;
}
