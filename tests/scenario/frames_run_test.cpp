// Whole-program runs of a picture with two frames, red then blue, as a
// character: the live scene shows it on its last frame, and so does every way
// of bringing a scene back (quick load, a slot load through the slot screens,
// the run ahead to the next choice, the backlog's jump back), in both programs.
// Each run takes a screenshot of the live scene and one after the restore.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "fixtures/bmp_writer.h"
#include "fixtures/game_folder.h"
#include "fixtures/psd_writer.h"
#include "fixtures/screenshot.h"
#include "fixtures/wait_until.h"
#include "platform/sjis.h"

namespace {
std::string Psd(int w, int h, uint32_t argb, int frames = 1) { return SolidPsd(w, h, argb, frames); }

// A screenshot pixel by the colour it is nearest to.
std::string ColourName(uint32_t rgb) {
  const int r = int(rgb >> 16 & 0xFF), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
  if (r > 200 && g < 60 && b < 60) return "red";
  if (b > 200 && r < 60 && g < 60) return "blue";
  char hex[16];
  std::snprintf(hex, sizeof hex, "%06x", unsigned(rgb));
  return hex;
}

std::string Message(const char* utf8) { return "vo \"\"\r\n" + Utf8ToSjis(utf8) + "\r\nret\r\n"; }

struct RestorePath {
  const char* name;
  std::string script;  // after the window and the scene with the picture
  std::string input;   // from the first click wait on; S takes a screenshot
};
void PrintTo(const RestorePath& p, std::ostream* os) { *os << p.name; }

const std::vector<RestorePath>& Paths() {
  static const std::vector<RestorePath> paths = {
      // Shift+F2 at the first message, on to a scene without the picture,
      // Shift+F1 back.
      {"QuickLoad", Message("「一」") + "sp 1 xtest FADE_OUT\r\n" + Message("「二」"),
       "1000:key@S,2000:key@Shift+F2,4500:click@512:300,0:wait@,500:key@Shift+F1,0:wait@,1500:key@S"},
      // The script's save screen takes slot 1 (Down, Return, the comment's OK)
      // after the first message; its load screen brings it back after the
      // second. The persistent flag keeps the way round to one lap.
      {"SlotLoad",
       Message("「一」") + "[F1100=0]{\r\nF1100=1\r\nsave\r\nsp 1 xtest FADE_OUT\r\n" + Message("「二」") +
           "load\r\n}\r\n" + Message("「三」"),
       "1000:key@S,1500:click@512:300,3000:key@Down,3500:key@Return,5000:key@Return,0:after@Save001.dat,"
       "1000:rclick@512:300,0:wait@,500:click@512:300,2500:key@Down,3000:key@Return,0:wait@,1500:key@S"},
      // Shift+Down runs ahead past a message to the choice, where the scene is
      // built again from the record.
      {"NextChoice", Message("「一」") + Message("「二」") + "def_sel A\r\ndef_sel B\r\nselect2 1\r\n",
       "1000:key@S,1500:key@Shift+Down,0:wait@,1500:key@S"},
      // Page Up at the second message, Up to the first, End jumps back to it.
      {"BacklogJumpBack", Message("「一」") + "sp 1 xtest FADE_OUT\r\n" + Message("「二」"),
       "1000:key@S,1500:click@512:300,0:wait@,500:key@PgUp,2000:key@Up,3000:key@End,0:wait@,1500:key@S"},
  };
  return paths;
}

class FramesRun : public ::testing::TestWithParam<std::tuple<RestorePath, bool>> {};
}  // namespace

TEST_P(FramesRun, APictureKeepsItsFrameWhenTheSceneComesBack) {
  const RestorePath& path = std::get<0>(GetParam());
  const bool gdi = std::get<1>(GetParam());
  GameFolder g(std::string("frames-") + path.name + (gdi ? "-gdi" : ""));
  g.Write("cg/room.bmp", MakeBmp(TestPicture(1024, 600, 0xFF204060), BmpKind::Rgb24));
  // Frame 0 red, frame 1 blue: a character at (0, 0).
  g.Write("cg/xtest.psd",
          MakePsd(LayeredPsd({TestPicture(200, 200, 0xFFFF0000), TestPicture(200, 200, 0xFF0000FF)}, true)));
  g.Write("cg/_Ret.psd", Psd(16, 16, 0xFFFFFFFF));
  g.Write("cg/_iLog.psd", Psd(20, 2, 0xFFFFFFFF));  // Page Up opens the backlog through it
  g.Write("cg/_WinLog.psd", Psd(1024, 201, 0xFF101010));
  for (const char* name : {"_lVo", "_lCont", "_lPrev", "_lNext", "_lTop", "_lBottom"})
    g.Write(std::string("cg/") + name + ".psd", Psd(20, 20, 0xFF808080));
  for (const char* mode : {"Save", "Load"}) {
    const std::string m = std::string("cg/_ML") + mode;
    g.Write(m + "Back.psd", Psd(1024, 600, 0xFF203040));
    g.Write(m + "Sel.psd", Psd(292, 53, 0xFFFFFF00));
    g.Write(m + "EraseOff.psd", Psd(100, 40, 0xFF808080, 3));
    g.Write(m + "EraseOn.psd", Psd(100, 40, 0xFFC0C0C0, 3));
  }
  g.Write("cg/sel.psd", Psd(700, 40, 0xFF402040));
  g.Write("cg/sel_S.psd", Psd(700, 40, 0xFF80A0C0));
  for (const char* end : {"_WinSelL", "_WinSelR", "_WinSelL_S", "_WinSelR_S"})
    g.Write(std::string("cg/") + end + ".psd", Psd(20, 40, 0xFF402040));
  // The run ahead would stop at the unread second message.
  g.Write("kaleno.ini", "[Select]\r\nUnread=0\r\n");
  g.Write("scr/_Open.scr", "Nwindow 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\n"
                           "window_sel 1 300 0 0 0 212 10 0 0 0 0 sel 0 -4\r\n"
                           "bg room FADE_SET\r\nsp 1 xtest FADE_IN\r\n" +
                               path.script);
  // Every question (the run ahead's) is answered Yes.
  const int pid = g.Start({"OpenDebugMode"}, "yes,yes,yes", gdi, {"KALENO_INPUT=0:wait@," + path.input});
  const size_t whole = 54u + 1024 * 600 * 3;
  const bool shot = WaitUntil(
      [&] {
        const std::vector<std::string> shots = Screenshots(g.Path());
        return shots.size() >= 2 && g.Read(shots.back()).size() == whole;
      },
      90000, 50);
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitProgram(pid, 30000), 0);
  for (const BoxLine& b : g.Boxes()) EXPECT_EQ(b.text, "選択肢ジャンプしますか？") << b.caption;
  ASSERT_TRUE(shot) << "the second screenshot was not taken";
  const std::vector<std::string> shots = Screenshots(g.Path());
  const std::string live = g.Read(shots.front()), restored = g.Read(shots.back());
  EXPECT_EQ(ColourName(ShotPixel(live, 100, 150)), "blue") << "the live scene shows the last frame";
  EXPECT_EQ(ColourName(ShotPixel(restored, 100, 150)), "blue") << "the restored scene shows it too";
}

INSTANTIATE_TEST_SUITE_P(EveryRestore, FramesRun,
                         ::testing::Combine(::testing::ValuesIn(Paths()), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "Gdi" : "Direct3D");
                         });
