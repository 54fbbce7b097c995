// A whole-program run of the title menu played with keys: down to the config
// button, into the config screen and out with the right button (which writes
// the settings file), up to start, and on into a new game.
#include <gtest/gtest.h>

#include "fixtures/game_folder.h"
#include "fixtures/psd_writer.h"
#include "platform/sjis.h"

TEST(TitleRun, KeysReachTheConfigScreenAndStartANewGame) {
  GameFolder g("title-run");
  // A new game goes on after the word; the missing label then ends the run.
  g.Write("scr/_Open.scr", "Nmenu\r\nA=1\r\ngoto nowhere\r\n");
  for (const char* name : {"_MnBack", "_MnStart", "_MnLoad", "_MnOmake", "_MnOption", "_MnEnd", "_Op1Back",
                           "_Op_Ok", "_Op_Page1", "_Op_Page2", "_Op1Option", "_Op1Title", "_Op1End", "_Op_Check",
                           "_Op_Slide"})
    g.Write(std::string("cg/") + name + ".psd", MakePsd(LayeredPsd({TestPicture(8, 8, 0xFFFFFFFF)}, false)));
  g.Write("Save700.dat", "x");
  // Wide gaps for a slow machine; a menu opened by a right click that came too
  // early is logged and left, never left waiting.
  auto r = g.Run({"OpenDebugMode"}, "", false, 30000,
                 {"KALENO_INPUT=2500:key@Down,3500:key@Down,4500:key@Return,7000:rclick@512:300,"
                  "9000:key@Up,10000:key@Return",
                  "KALENO_MENU_LOG=" + g.Path() + "/menus.txt"});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0);
  ASSERT_EQ(r.boxes.size(), 1u);
  EXPECT_EQ(r.boxes[0].text, "_Open(4)\\nラベルが見つからない nowhere\\ngoto nowhere");
  EXPECT_NE(g.Read("kaleno.ini").find("[Message]"), std::string::npos);
  EXPECT_FALSE(g.Exists("Save700.dat"));
}
