// A whole-program run of the load screen: a slot whose file is damaged is
// erased through the erase switch and its question, with the real window's
// clicks; the right click then leaves the screen and the script goes on.
#include <gtest/gtest.h>

#include "fixtures/bmp_writer.h"
#include "fixtures/game_folder.h"
#include "fixtures/psd_writer.h"
#include "platform/sjis.h"

TEST(SlotScreenRun, ADamagedSlotIsErasedWithTheEraseSwitch) {
  GameFolder g("slot-screen-run");
  g.Write("scr/_Open.scr", "Nwindow 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\nload\r\ngoto nowhere\r\n");
  auto psd = [](int w, int h, uint32_t argb, int frames) {
    return MakePsd(LayeredPsd(std::vector<TestPicture>(frames, TestPicture(w, h, argb)), false));
  };
  g.Write("cg/_MLLoadBack.psd", psd(1024, 600, 0xFF203040, 1));
  g.Write("cg/_MLLoadSel.psd", psd(292, 53, 0xFFFFFF00, 1));
  g.Write("cg/_MLLoadBig.psd", psd(40, 20, 0xFF0000FF, 3));
  g.Write("cg/_MLLoadEraseOff.psd", psd(100, 40, 0xFF808080, 3));
  g.Write("cg/_MLLoadEraseOn.psd", psd(100, 40, 0xFFC0C0C0, 3));
  g.Write("Save001.dat", "not a save file");
  g.Write("Save001s.bmp", MakeBmp(TestPicture(150, 45, 0xFF00FF00), BmpKind::Rgb24));
  g.Write("Save001b.bmp", MakeBmp(TestPicture(300, 200, 0xFF00FF00), BmpKind::Rgb24));
  // The on switch, then place 0 of page 0, then leave. A click does not move
  // the pointer: the moves come first, as a player's would.
  auto r = g.Run({"OpenDebugMode"}, "yes", false, 30000,
                 {"KALENO_INPUT=3000:move@920:10,3400:click@920:10,4800:move@250:80,5200:click@250:80,7000:rclick@512:300"});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0);
  ASSERT_EQ(r.boxes.size(), 2u) << (r.boxes.empty() ? "" : r.boxes[0].text);
  EXPECT_EQ(r.boxes[0].text, "消去してよろしいですか？");
  EXPECT_NE(r.boxes[1].text.find("nowhere"), std::string::npos) << r.boxes[1].text;
  for (const char* name : {"Save001.dat", "Save001s.bmp", "Save001b.bmp"}) EXPECT_FALSE(g.Exists(name)) << name;
}
