// A whole-program run of the right-click menu: a right click at a click wait
// opens the menu with the items of a shown message window, and its quit command
// goes through the quit question.
#include <gtest/gtest.h>

#include "fixtures/game_folder.h"
#include "fixtures/psd_writer.h"
#include "platform/sjis.h"

TEST(MenuRun, ARightClickAtAClickWaitOpensTheMenuAndItsQuitAsks) {
  GameFolder g("menu-run");
  g.Write("scr/_Open.scr", "Nwindow 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\n" + Utf8ToSjis("「こんにちは」") +
                               "\r\nret\r\nA=1\r\n");
  g.Write("cg/_Ret.psd", MakePsd(LayeredPsd({TestPicture(16, 16, 0xFFFFFFFF)}, false)));
  const std::string log = g.Path() + "/menus.txt";
  auto r = g.Run({"OpenDebugMode"}, "yes", false, 20000,
                 {"KALENO_MENU_LOG=" + log, "KALENO_MENU_ANSWERS=" + std::string("ゲームの終了(&X)"),
                  "KALENO_INPUT=1500:rclick@512:300"});
  const std::string menus = g.Read("menus.txt");
  ASSERT_FALSE(r.timedOut) << menus;
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(menus.substr(0, menus.find('|', menus.find("ウィンドウ"))), "キャンセル(&A)|ウィンドウを隠す(&H)");
  EXPECT_NE(menus.find("クイックセーブ(&2)"), std::string::npos);
  EXPECT_NE(menus.find("ゲームの終了(&X)"), std::string::npos);
  ASSERT_EQ(r.boxes.size(), 1u);
  EXPECT_EQ(r.boxes[0].text, "本当に終了してもよろしいですか？");
}
