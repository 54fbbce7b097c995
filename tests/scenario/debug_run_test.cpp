// Whole-program runs of the author's tools: "分岐無視" chosen from the right-click
// menu takes the choices by itself, and turning it off again leaves the
// automatic choice on.
#include <gtest/gtest.h>

#include <sstream>

#include "files/arc_writer.h"
#include "fixtures/game_folder.h"
#include "fixtures/psd_writer.h"
#include "platform/sjis.h"

namespace {
// The menus of the log, one a line; each as its entries.
std::vector<std::vector<std::string>> Menus(const std::string& log) {
  std::vector<std::vector<std::string>> menus;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    menus.emplace_back();
    std::istringstream entries(line);
    std::string entry;
    while (std::getline(entries, entry, '|')) menus.back().push_back(entry);
  }
  return menus;
}

bool Has(const std::vector<std::string>& menu, const std::string& entry) {
  return std::find(menu.begin(), menu.end(), entry) != menu.end();
}
}  // namespace

// The script comes from the script archive, which "分岐無視" needs beside the
// program. No click ever lands on a choice: each is taken by itself, and the
// unknown command after it shows in the debug window that it went on.
TEST(DebugRun, IgnoringBranchesTurnsAutomaticChoiceOnAndItStaysOn) {
  GameFolder g("debug-branches");
  const std::string script = Utf8ToSjis(
      "window 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\n"
      "window_sel 1 300 0 0 0 212 10 0 0 0 0 sel 0 -4\r\n"
      "「一」\r\nret\r\n"
      "def_sel A\r\ndef_sel B\r\nselect2 1\r\nafter_first_choice\r\n"
      "「二」\r\nret\r\n"
      "def_sel C\r\ndef_sel D\r\nselect2 1\r\n[S=1]{\r\nfirst_of_second_choice\r\n}\r\n"
      "「三」\r\nret\r\n");
  ArchiveWriter().AddScript("_Open.scr", "N" + script).Write(g.Path() + "/scr.dat", true);
  for (const char* name : {"_Ret", "sel", "sel_S", "_WinSelL", "_WinSelR", "_WinSelL_S", "_WinSelR_S"})
    g.Write(std::string("cg/") + name + ".psd", MakePsd(LayeredPsd({TestPicture(16, 16, 0xFFFFFFFF)}, false)));
  const std::string log = g.Path() + "/menus.txt";
  // Right click at each wait, a click on from the first two, X at the third.
  auto r = g.Run({"OpenDebugMode"}, "yes", false, 40000,
                 {"KALENO_INPUT=2000:rclick@512:300,4000:click@512:300,6000:rclick@512:300,8000:click@512:300,"
                  "10000:rclick@512:300,12000:key@X",
                  "KALENO_MENU_LOG=" + log, "KALENO_MENU_ANSWERS=分岐無視(&R),分岐無視(&R)"});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0);
  std::string boxes;
  for (const BoxLine& b : r.boxes) boxes += b.caption + ": " + b.text + "\n";
  EXPECT_EQ(boxes,
            "Debug: _Open(8)\\n未定義のコマンド after_first_choice\\nafter_first_choice\n"
            "Debug: _Open(15)\\n未定義のコマンド first_of_second_choice\\nfirst_of_second_choice\n"
            "確認: 本当に終了してもよろしいですか？\n");

  const auto menus = Menus(g.Read("menus.txt"));
  ASSERT_EQ(menus.size(), 3u) << g.Read("menus.txt");
  EXPECT_TRUE(Has(menus[0], "分岐無視(&R)"));
  EXPECT_TRUE(Has(menus[0], "選択肢を自動で選択(&L)"));
  EXPECT_TRUE(Has(menus[1], "分岐無視(&R)(checked)")) << "on";
  EXPECT_TRUE(Has(menus[1], "選択肢を自動で選択(&L)(checked)")) << "and with it the automatic choice";
  EXPECT_TRUE(Has(menus[2], "分岐無視(&R)")) << "off again";
  EXPECT_TRUE(Has(menus[2], "選択肢を自動で選択(&L)(checked)")) << "the automatic choice stays on";
}
