// Whole-program runs of what the game's character table names besides the
// voices: the title greeting of each character and the affection meter's tags;
// and the meter panel, which lets the scene show through in both programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "fixtures/bmp_writer.h"
#include "fixtures/game_folder.h"
#include "fixtures/psd_writer.h"
#include "fixtures/screenshot.h"
#include "fixtures/wave_writer.h"
#include "platform/sjis.h"

namespace {
std::string Psd(const TestPicture& p, int frames = 1) {
  return MakePsd(LayeredPsd(std::vector<TestPicture>(frames, p), false));
}

// The one screenshot the run took.
std::string Screenshot(const GameFolder& g) {
  for (const auto& e : std::filesystem::directory_iterator(g.Path()))
    if (e.path().extension() == ".bmp" && e.path().filename().string()[0] == '2') return g.Read(e.path().filename());
  return "";
}
}  // namespace

// The greeting the title menu plays is the one the table names for the
// character, heard in the mix; nothing of the engine's own naming is asked for.
TEST(GameDataRun, TheTitleGreetingIsTheOneTheTableNames) {
  GameFolder g("title-greeting");
  // Whichever of the first four characters the menu picks greets with it.
  std::string table;
  for (const char* name : {"あかり", "みずき", "先生", "その他"}) table += std::string(name) + ",,,title=hello\r\n";
  g.Write("CharaVoice.txt", Utf8ToSjis(table));
  g.Write("wav/hello.wav", PcmWave(Sine(441, 1.0, 22050, 2, 44100), 2, 44100));
  for (const char* name : {"_MnBack", "_MnStart", "_MnLoad", "_MnOmake", "_MnOption", "_MnEnd"})
    g.Write(std::string("cg/") + name + ".psd", Psd(TestPicture(8, 8, 0xFFFFFFFF), 3));
  g.Write("scr/_Open.scr", "Nmenu\r\n");
  const std::string mixPath = g.Path() + "/mix.raw";
  auto r = g.Run({"OpenDebugMode"}, "yes", false, 30000,
                 {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + mixPath, "SDL_DISKAUDIODELAY=2",
                  "KALENO_INPUT=3000:key@X"});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0);
  ASSERT_EQ(r.boxes.size(), 1u) << r.boxes[0].text;
  EXPECT_EQ(r.boxes[0].text, "本当に終了してもよろしいですか？");
  size_t loud = 0;
  for (int16_t v : Samples16(ReadBytes(mixPath)))
    if (std::abs(int(v)) > 1000) ++loud;
  EXPECT_GT(loud, 22050u) << "the greeting, both sides";
}

// The meter's tags are the pictures the table names (no box asks for others),
// and its 800 x 40 panel is clear: the background shows through it in the
// frame of either program.
TEST(GameDataRun, TheMeterTakesItsTagsFromTheTableAndItsPanelIsClear) {
  for (bool gdi : {false, true}) {
    SCOPED_TRACE(gdi ? "kaleno_gdi" : "kaleno");
    GameFolder g(gdi ? "meter-gdi" : "meter");
    g.Write("CharaVoice.txt", Utf8ToSjis("あかり,,,v_a,tag=tag_a\r\nみずき,,,v_b,tag=tag_b\r\n先生,,,v_c\r\n"
                                         "その他,tag=tag_z\r\n"));
    for (const char* tag : {"tag_a", "tag_b", "tag_z"})
      g.Write(std::string("cg/") + tag + ".psd", Psd(TestPicture(90, 30, 0xFF00FF00), 4));
    TestPicture close(800, 40, 0);
    for (int y = 10; y < 30; ++y)
      for (int x = 770; x < 790; ++x) close.At(x, y) = 0xFFFFFFFF;
    g.Write("cg/_KoClose.psd", Psd(close));
    g.Write("cg/_Ret.psd", Psd(TestPicture(16, 16, 0xFFFFFFFF)));
    g.Write("cg/room.bmp", MakeBmp(TestPicture(1024, 600, 0xFF204060), BmpKind::Rgb24));
    g.Write("scr/_Open.scr", "Nwindow 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\nbg room FADE_SET\r\nF100=1\r\n"
                             "koukando_disp 0\r\nvo \"\"\r\n" + Utf8ToSjis("「メーター」") + "\r\nret\r\n");
    auto r = g.Run({"OpenDebugMode"}, "yes", gdi, 30000, {"KALENO_INPUT=4000:key@S,5000:key@X"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.boxes.size(), 1u) << r.boxes[0].text;
    EXPECT_EQ(r.boxes[0].text, "本当に終了してもよろしいですか？");
    const std::string shot = Screenshot(g);
    ASSERT_EQ(shot.size(), 54u + 1024 * 600 * 3);
    EXPECT_EQ(ShotPixel(shot, 400, 20), 0x204060u) << "under the panel";
    EXPECT_GT(ShotPixel(shot, 780, 20) >> 16, 0x80u) << "the close picture, half through";
  }
}
