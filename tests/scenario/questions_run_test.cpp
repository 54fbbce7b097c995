// Every question the program asks a player, in one whole-program run: its
// caption and its buttons, and which of them is preselected (the one Enter
// takes). Overwriting a save is the one question that offers Yes first.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "fixtures/game_folder.h"
#include "fixtures/psd_writer.h"
#include "platform/sjis.h"
#include "platform/winconst.h"


TEST(Questions, EachHasItsCaptionAndItsPreselectedButton) {
  GameFolder g("questions");
  g.Write("cg/_Ret.psd", SolidPsd(16, 16, 0xFFFFFFFF, 1));
  g.Write("cg/_MLSaveBack.psd", SolidPsd(1024, 600, 0xFF203040, 1));
  g.Write("cg/_MLSaveSel.psd", SolidPsd(292, 53, 0xFFFFFF00, 1));
  g.Write("cg/_MLSaveEraseOff.psd", SolidPsd(100, 40, 0xFF808080, 3));
  g.Write("cg/_MLSaveEraseOn.psd", SolidPsd(100, 40, 0xFFC0C0C0, 3));
  g.Write("Save001.dat", "an older save");
  g.Write("Save600.dat", "the way back before a jump");  // offers the return
  g.Write("scr/_Open.scr", "Nwindow 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\nvo \"\"\r\n" +
                               Utf8ToSjis("「保存へ」") + "\r\nret\r\nsave\r\nvo \"\"\r\n" + Utf8ToSjis("「待つ」") +
                               "\r\nret\r\n");
  // Enter at the first click wait opens the save screen: slot 1 (under 250,
  // 80) with the comment's OK, then the erase switch (under 920, 10) and slot
  // 1 again; the right click leaves. At the next click wait: the quit, title,
  // next-choice and return keys.
  const std::string input =
      "0:wait@,200:key@Return,1500:move@250:80,1900:click@250:80,3500:key@Return,4500:move@920:10,"
      "4900:click@920:10,5700:move@250:80,6100:click@250:80,7300:rclick@512:300,"
      "0:wait@,500:key@X,1500:key@T,2500:key@Shift+Down,3500:key@R";
  const int pid = g.Start({"OpenDebugMode"}, "no,no,no,no,no,no", false, {"KALENO_INPUT=" + input});
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       g.Boxes().size() < 6 && std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(std::chrono::milliseconds(50)))
    ;
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitProgram(pid, 10000), 0);

  struct Question {
    std::string text, caption;
    unsigned type;
  };
  const unsigned yesFirst = MB_YESNO | MB_ICONQUESTION, noFirst = yesFirst | MB_DEFBUTTON2;
  const Question expected[] = {
      {"上書きしてよろしいですか？", "ver 3.60", yesFirst},
      {"消去してよろしいですか？", "ver 3.60", noFirst},
      {"本当に終了してもよろしいですか？", "確認", noFirst},
      {"タイトル画面に戻りますか？", "確認", noFirst},
      {"選択肢ジャンプしますか？", "ver 3.60", noFirst},
      {"選択肢ジャンプ前に戻りますか？", "ver 3.60", noFirst},
  };
  const std::vector<BoxLine> boxes = g.Boxes();
  ASSERT_EQ(boxes.size(), std::size(expected)) << (boxes.empty() ? "" : boxes.back().text);
  for (size_t i = 0; i < boxes.size(); ++i) {
    SCOPED_TRACE(expected[i].text);
    EXPECT_EQ(boxes[i].text, expected[i].text);
    EXPECT_EQ(boxes[i].caption, expected[i].caption);
    EXPECT_EQ(boxes[i].type, expected[i].type);
  }
  EXPECT_EQ(g.Read("Save001.dat"), "an older save") << "No to both questions keeps the save";
}
