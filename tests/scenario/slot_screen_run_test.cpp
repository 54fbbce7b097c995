// Whole-program runs of the slot screen. The load screen: a slot whose file is
// damaged is erased through the erase switch and its question, with the real
// window's clicks; the right click then leaves the screen and the script goes
// on. The save screen's two questions, shown as real boxes and answered with
// Enter where the keyboard focus is, after the mouse and after the keys.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "fixtures/bmp_writer.h"
#include "fixtures/game_folder.h"
#include "fixtures/psd_writer.h"
#include "platform/sjis.h"
#include "script/save_data.h"

TEST(SlotScreenRun, ADamagedSlotIsErasedWithTheEraseSwitch) {
  GameFolder g("slot-screen-run");
  g.Write("scr/_Open.scr", "Nwindow 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\nload\r\ngoto nowhere\r\n");
  g.Write("cg/_MLLoadBack.psd", SolidPsd(1024, 600, 0xFF203040, 1));
  g.Write("cg/_MLLoadSel.psd", SolidPsd(292, 53, 0xFFFFFF00, 1));
  g.Write("cg/_MLLoadBig.psd", SolidPsd(40, 20, 0xFF0000FF, 3));
  g.Write("cg/_MLLoadEraseOff.psd", SolidPsd(100, 40, 0xFF808080, 3));
  g.Write("cg/_MLLoadEraseOn.psd", SolidPsd(100, 40, 0xFFC0C0C0, 3));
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

namespace {
struct QuestionCase {
  const char* name;
  const char* input;  // from the save screen's first frame to its end
  bool written;       // Enter wrote the save (else the old file is kept)
};
void PrintTo(const QuestionCase& c, std::ostream* os) { *os << c.name; }
class SlotQuestionEnter : public ::testing::TestWithParam<QuestionCase> {};

}  // namespace

// Slot 1 holds a save. Overwriting it is asked with Yes preselected, so Enter
// writes the save; erasing it with No preselected, so Enter keeps it. The
// boxes are the real ones (no answers given), and Enter goes to the control
// that has the keyboard focus in the box in front.
TEST_P(SlotQuestionEnter, EnterTakesThePreselectedAnswer) {
  const QuestionCase& c = GetParam();
  GameFolder g(std::string("slot-question-") + c.name);
  g.Write("cg/_Ret.psd", SolidPsd(16, 16, 0xFFFFFFFF, 1));
  g.Write("cg/_MLSaveBack.psd", SolidPsd(1024, 600, 0xFF203040, 1));
  g.Write("cg/_MLSaveSel.psd", SolidPsd(292, 53, 0xFFFFFF00, 1));
  g.Write("cg/_MLSaveEraseOff.psd", SolidPsd(100, 40, 0xFF808080, 3));
  g.Write("cg/_MLSaveEraseOn.psd", SolidPsd(100, 40, 0xFFC0C0C0, 3));
  const std::string old = "an older save";
  g.Write("Save001.dat", old);
  // Enter at the first click wait opens the screen, however long the start
  // took; the flag file written after the screen tells that the script went on.
  g.Write("scr/_Open.scr", "Nwindow 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\nvo \"\"\r\n" +
                               Utf8ToSjis("「ここで保存」") + "\r\nret\r\nsave\r\nF1100=1\r\nflag_update\r\nvo \"\"\r\n" +
                               Utf8ToSjis("「おわり」") + "\r\nret\r\n");
  const int pid = g.Start({"OpenDebugMode"}, "", false,
                          {"KALENO_BOX_LOG=", "KALENO_MODAL_LOG=" + g.Path() + "/modal.log",
                           std::string("KALENO_INPUT=0:wait@,200:key@Return,") + c.input});
  const bool wentOn =
      g.WaitForByte("Save000.dat", sizeof(tagSAVE_DATA), offsetof(tagSAVE_DATA, Flags) + 1100, 1, 30000);
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitProgram(pid, 10000), 0);
  EXPECT_TRUE(wentOn) << "the screen was not left";
  const std::string modal = g.Read("modal.log");
  EXPECT_NE(modal.find("QMessageBox\tver 3.60"), std::string::npos) << "the question was not a real box: " << modal;
  const std::string save = g.Read("Save001.dat");
  if (c.written)
    EXPECT_EQ(save.size(), sizeof(tagSAVE_DATA)) << "the save was not written";
  else
    EXPECT_EQ(save, old) << "the save was not kept";
}

// Place 0 of the first page (slot 1) lies under (250, 80), the erase switch
// under (920, 10). Times count from the Enter that opens the screen and are
// generous: the comment dialog and the box open in between.
INSTANTIATE_TEST_SUITE_P(
    SaveScreen, SlotQuestionEnter,
    ::testing::Values(
        // A click on the slot, a click on the comment dialog's OK, Enter.
        QuestionCase{"OverwriteAfterClicks",
                     "1500:move@250:80,1900:click@250:80,3500:click@BtOk,5000:key@Return,6500:rclick@512:300", true},
        // Down points at place 0, Enter chooses it, Enter is the comment's OK, Enter.
        QuestionCase{"OverwriteAfterKeys", "1500:key@Down,1900:key@Return,3500:key@Return,5000:key@Return,6500:rclick@512:300",
                     true},
        // The erase switch and the slot clicked, Enter.
        QuestionCase{"EraseAfterClicks",
                     "1500:move@920:10,1900:click@920:10,2900:move@250:80,3300:click@250:80,4800:key@Return,"
                     "6300:rclick@512:300",
                     false},
        // The erase switch clicked, then the slot chosen with the keys, Enter.
        QuestionCase{"EraseAfterKeys",
                     "1500:move@920:10,1900:click@920:10,2900:move@0:599,3300:key@Down,3700:key@Return,5200:key@Return,"
                     "6700:rclick@512:300",
                     false}),
    [](const auto& info) { return std::string(info.param.name); });
