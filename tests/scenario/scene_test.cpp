// Whole-program runs of scene commands: the frame as the window shows it is
// captured by the script's own frame capture and read back.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "fixtures/bmp_writer.h"
#include "fixtures/game_folder.h"
#include "fixtures/screenshot.h"

// A background faded in with a character on it: the captured frame (Direct3D
// draws it) shows the character over the background, the old one gone.
TEST(Scene, ABackgroundAndACharacterReachTheWindow) {
  GameFolder g("scene");
  g.Write("cg/room.bmp", MakeBmp(TestPicture(1024, 600, 0xFF204060), BmpKind::Rgb24));
  g.Write("cg/hall.bmp", MakeBmp(TestPicture(1024, 600, 0xFF80A0C0), BmpKind::Rgb24));
  g.Write("cg/chara.bmp", MakeBmp(TestPicture(64, 300, 0xFFC08040), BmpKind::Rgb24));
  g.Write("scr/_Open.scr",
          "Nbg1 hall\r\nbg1_fi room\r\nsp 2 chara FADE_IN\r\nexchg 2 3\r\n"
          "capture_start\r\nwait 0.1\r\ncapture_end\r\n");
  int pid = g.Start({"OpenDebugMode"});
  bool ended = WaitForBox(g, "最後まで実行しました");
  kill(pid, SIGKILL);
  WaitProgram(pid, 10000);
  ASSERT_TRUE(ended);
  for (const BoxLine& b : g.Boxes())  // no script error but the end
    EXPECT_NE(b.text.find("最後まで実行しました"), std::string::npos) << b.caption << ": " << b.text;
  ASSERT_TRUE(g.Exists("0000_00.bmp"));
  std::string frame = g.Read("0000_00.bmp");
  EXPECT_EQ(ShotPixel(frame, 500, 300), 0x204060u);
  EXPECT_EQ(ShotPixel(frame, 10, 200), 0xC08040u);
}
