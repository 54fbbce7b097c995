// Whole-program runs of quick save and quick load: Shift+F2 at the first
// message, a click on to a new scene, Shift+F1 back; the screenshots of the
// saved moment and of the moment after the load are the same picture. A load
// whose script then runs off its end leaves no click-wait mark on the screen.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>

#include "fixtures/bmp_writer.h"
#include "fixtures/game_folder.h"
#include "fixtures/psd_writer.h"
#include "fixtures/screenshot.h"
#include "fixtures/wait_until.h"
#include "platform/sjis.h"

TEST(QuickSaveRun, QuickLoadShowsTheSavedMomentAgain) {
  GameFolder g("quick-save-run");
  g.Write("cg/room.bmp", MakeBmp(TestPicture(1024, 600, 0xFF204060), BmpKind::Rgb24));
  g.Write("cg/hall.bmp", MakeBmp(TestPicture(1024, 600, 0xFF80A0C0), BmpKind::Rgb24));
  g.Write("cg/_Ret.psd", MakePsd(LayeredPsd({TestPicture(16, 16, 0xFFFFFFFF)}, false)));
  // Read text in its own grey would tell the two moments apart.
  g.Write("kaleno.ini", "[Message]\r\nReaded=0\r\n");
  g.Write("scr/_Open.scr", "Nwindow 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\n"
                           "bg room FADE_SET\r\nvo \"\"\r\n" + Utf8ToSjis("「ここで保存」") + "\r\nret\r\n"
                           "bg hall FADE_SET\r\nvo \"\"\r\n" + Utf8ToSjis("「別の場面」") + "\r\nret\r\n");
  // Screenshots are named by the second: the two are taken seconds apart.
  const std::string input =
      "KALENO_INPUT=1500:key@S,2000:key@Shift+F2,4000:click@512:300,5000:key@Shift+F1,7500:key@S,8500:key@X";
  auto r = g.Run({"OpenDebugMode"}, "yes", false, 20000, {input});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0);
  ASSERT_EQ(r.boxes.size(), 1u);
  EXPECT_EQ(r.boxes[0].text, "本当に終了してもよろしいですか？");
  EXPECT_TRUE(g.Exists("Save800.dat"));
  std::vector<std::string> shots;
  for (const auto& e : std::filesystem::directory_iterator(g.Path()))
    if (e.path().extension() == ".bmp") shots.push_back(e.path().filename().string());
  std::sort(shots.begin(), shots.end());
  ASSERT_EQ(shots.size(), 2u);
  const std::string saved = g.Read(shots[0]), loaded = g.Read(shots[1]);
  ASSERT_EQ(saved.size(), 54u + 1024 * 600 * 3);
  // Debug mode's frame-rate label in the top rows changes; the rest is the game.
  const size_t rows = 600 - 30;
  EXPECT_TRUE(saved.compare(54, rows * 1024 * 3, loaded, 54, rows * 1024 * 3) == 0)
      << "the moment after the quick load is the saved one";
  // The room, not the hall: the load went back.
  const size_t middle = 54 + (size_t(600 - 1 - 100) * 1024 + 500) * 3;
  EXPECT_EQ(uint8_t(loaded[middle + 2]), 0x20);
}

// The second message waits with its mark when Shift+F1 loads the first one
// back; a flag that a load keeps now leads the first message past its wait to
// the script's end. Under the box that says so nothing waits any more, and no
// mark is left.
TEST(QuickSaveRun, NoMarkIsLeftWhenTheLoadedScriptRunsOffItsEnd) {
  GameFolder g("quick-load-to-end");
  g.Write("cg/_Ret.psd", MakePsd(LayeredPsd({TestPicture(16, 16, 0xFFFFFFFF)}, false)));
  g.Write("scr/_Open.scr", "Nwindow 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\n"
                           "vo \"\"\r\n" + Utf8ToSjis("「ここで保存」") + "\r\n[F1100=0]{\r\nret\r\nF1100=1\r\n"
                           "vo \"\"\r\n" + Utf8ToSjis("「ここで読み込み」") + "\r\nret\r\n}\r\n");
  const std::string input =
      "KALENO_INPUT=0:wait@,500:key@Shift+F2,1000:click@512:300,0:wait@,1000:key@S,1000:key@Shift+F1,"
      "0:after@boxes.log,1500:key@S";
  const int pid = g.Start({"OpenDebugMode"}, "", false, {input});
  std::vector<std::string> shots;
  WaitUntil(
      [&] {
        shots = Screenshots(g.Path());
        return shots.size() == 2 && g.Read(shots[1]).size() == 54u + 1024 * 600 * 3;
      },
      60000, 50);
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitProgram(pid, 30000), 0);
  const std::vector<std::string> debug = BoxTexts(g.Boxes(), "Debug");
  ASSERT_EQ(debug.size(), 1u);
  EXPECT_NE(debug[0].find("最後まで実行しました"), std::string::npos) << debug[0];
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_NE(FindMark(g.Read(shots[0]), 12, 420, 1012, 590), std::make_pair(-1, -1)) << "the wait shows its mark";
  EXPECT_EQ(FindMark(g.Read(shots[1]), 12, 420, 1012, 590), std::make_pair(-1, -1)) << "a mark under the box";
}
