// A whole-program run of the option dialog over looping music: O opens it at a
// click wait, the music slider is moved with a player's click and keys, and
// the mix recorded by SDL's disk driver follows the slider while the dialog
// is still up; OK writes the new level to the settings file.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "fixtures/bmp_writer.h"
#include "fixtures/game_folder.h"
#include "fixtures/ini_value.h"
#include "fixtures/psd_writer.h"
#include "fixtures/screenshot.h"
#include "fixtures/wave_writer.h"
#include "platform/sjis.h"
#include "sound/ds.h"

namespace {
// Runs of windows whose level falls in the same band, with how many windows
// each run holds.
struct LevelRun {
  int band;
  size_t windows;
  double meanRms;
};
std::vector<LevelRun> LevelRuns(const std::vector<int16_t>& mix, size_t window, const std::vector<double>& edges) {
  std::vector<LevelRun> runs;
  for (size_t w = 0; (w + window) * 2 <= mix.size(); w += window) {
    const double rms = Rms(&mix[2 * w], 2 * window);
    int band = 0;
    while (band < int(edges.size()) && rms >= edges[band]) ++band;
    if (runs.empty() || runs.back().band != band) runs.push_back({band, 0, 0});
    LevelRun& r = runs.back();
    r.meanRms = (r.meanRms * double(r.windows) + rms) / double(r.windows + 1);
    ++r.windows;
  }
  return runs;
}
}  // namespace

TEST(OptionRun, TheMusicSliderIsHeardWhileTheDialogIsOpen) {
  GameFolder g("option-run");
  // A one-second tone (whole periods, so the loop has no seam) at half scale.
  const double amplitude = 0.5;
  g.Write("wav/theme.wav", PcmWave(Sine(441, amplitude, 44100, 2, 44100), 2, 44100, true));
  g.Write("cg/_Ret.psd", MakePsd(LayeredPsd({TestPicture(16, 16, 0xFFFFFFFF)}, false)));
  g.Write("kaleno.ini", "[Volume]\r\nBgm=255\r\n");
  g.Write("scr/_Open.scr", "Nwindow 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\nbgm theme LOOP\r\nvo \"\"\r\n" +
                               Utf8ToSjis("「音楽が流れている」") + "\r\nret\r\n");
  const std::string mixPath = g.Path() + "/mix.raw";
  // Seconds apart, so each level is heard for long even on a loaded machine:
  // O, the sound page, a click on the music slider (focus and one page down),
  // Home to silence, Page Up to 16, OK.
  const std::string input =
      "KALENO_INPUT=3000:key@O,4500:click@TsSound,5500:click@TbBgm,7000:key@Home,9500:key@PgUp,"
      "12000:click@BtOk";
  const int pid = g.Start({"OpenDebugMode"}, "", false,
                          {input, "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + mixPath});

  // Quitting writes the settings too: the run is ended only once OK has.
  bool written = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!written && std::chrono::steady_clock::now() < end) {
    written = IniValue(g.Read("kaleno.ini"), "Volume", "Bgm") == "16";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitProgram(pid, 30000), 0);
  ASSERT_TRUE(written) << g.Read("kaleno.ini");
  EXPECT_TRUE(g.Boxes().empty()) << g.Boxes()[0].text;

  // The tone's RMS at a level: full, 239 after the click's page step, 16.
  auto rmsAt = [&](int level) {
    return 32767 * amplitude / std::sqrt(2.0) * std::pow(10.0, VolumeTable[level] / 2000.0);
  };
  // Bands: silent, the quiet level, loud (both levels before Home).
  const std::vector<double> edges = {rmsAt(16) / 4, rmsAt(16) * 2};
  std::vector<LevelRun> runs = LevelRuns(Samples16(ReadBytes(mixPath)), 2048, edges);
  // Leading silence and the odd window that straddles a change are not steps.
  std::vector<LevelRun> steps;
  for (const LevelRun& r : runs) {
    if (r.windows < 3 || (steps.empty() && r.band == 0)) continue;
    if (steps.empty() || steps.back().band != r.band) {
      steps.push_back(r);
      continue;
    }
    LevelRun& s = steps.back();
    s.meanRms = (s.meanRms * double(s.windows) + r.meanRms * double(r.windows)) / double(s.windows + r.windows);
    s.windows += r.windows;
  }
  std::string seen;
  for (const LevelRun& r : runs) seen += std::to_string(r.band) + "x" + std::to_string(r.windows) + " ";
  // Loud music, then silence from Home, then the quiet level from Page Up: two
  // changes OK could not make, so both were heard while the dialog was up.
  ASSERT_EQ(steps.size(), 3u) << seen;
  EXPECT_EQ(steps[0].band, 2) << seen;
  EXPECT_EQ(steps[1].band, 0) << seen;
  EXPECT_EQ(steps[2].band, 1) << seen;
  EXPECT_GE(steps[1].windows, 5u) << seen;
  EXPECT_LT(steps[1].meanRms, 1.0) << seen;
  EXPECT_NEAR(steps[2].meanRms, rmsAt(16), rmsAt(16) * 0.05) << seen;
  EXPECT_GT(steps[0].meanRms, rmsAt(239) * 0.95) << seen;
}

// OK in a game whose window and name plate are BMP pictures, with the screen
// panned toward a speaker: OK reads the pictures again as the message window
// reads them (the test changes the files while the dialog waits, so the new
// colours show that they were read again and that the frame is a new one),
// pans the screen back, and leaves the click-wait mark where it was.
TEST(OptionRun, OkReloadsBmpWindowPicturesRecentresThePanAndKeepsTheMark) {
  GameFolder g("option-ok");
  constexpr uint32_t kStripe = 0xFFE0E040, kWindowBefore = 0xFF203080, kWindowAfter = 0xFF802030;
  constexpr uint32_t kPlateBefore = 0xFF30A030, kPlateAfter = 0xFFA0A0F0;
  TestPicture room(1024, 600, 0xFF000000);
  for (int y = 0; y < 600; ++y)
    for (int x = 500; x < 520; ++x) room.At(x, y) = kStripe;
  g.Write("cg/room.bmp", MakeBmp(room, BmpKind::Rgb24));
  g.Write("cg/win.bmp", MakeBmp(TestPicture(1000, 170, kWindowBefore), BmpKind::Rgb24));
  g.Write("cg/plate.bmp", MakeBmp(TestPicture(200, 40, kPlateBefore), BmpKind::Rgb24));
  g.Write("cg/_Ret.psd", MakePsd(LayeredPsd({TestPicture(16, 16, 0xFFFFFFFF)}, false)));
  g.Write("kaleno.ini", "[Window]\r\nAlpha=255\r\n");
  // The plate stands 50 pixels above the window: (12, 370) to (212, 410).
  g.Write("scr/_Open.scr", "Nwindow 0 12 420 1000 170 40 20 30 3 win 0 0\r\n"
                           "window 2 0 -50 0 0 10 5 10 1 plate 0 0\r\n"
                           "bg room FADE_SET\r\npan 300\r\nvo \"\"\r\nmsg2 " + Utf8ToSjis("花子") + "\r\n" +
                           Utf8ToSjis("「ここで待つ」") + "\r\nret\r\n");
  // Screenshots are named by the second: the two are taken seconds apart.
  const std::string input =
      "KALENO_INPUT=2000:key@S,6000:key@O,8000:click@BtOk,11000:key@S,12500:key@X";
  const int pid = g.Start({"OpenDebugMode"}, "yes", false, {input});
  bool first = false;
  for (int i = 0; i < 1000 && !first; ++i) {
    first = !Screenshots(g.Path()).empty();
    if (!first) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (first) {
    g.Write("cg/win.bmp", MakeBmp(TestPicture(1000, 170, kWindowAfter), BmpKind::Rgb24));
    g.Write("cg/plate.bmp", MakeBmp(TestPicture(200, 40, kPlateAfter), BmpKind::Rgb24));
  }
  EXPECT_EQ(WaitProgram(pid, 40000), 0);
  ASSERT_TRUE(first);
  std::string boxes;
  for (const BoxLine& b : g.Boxes()) boxes += b.caption + ": " + b.text + "\n";
  EXPECT_EQ(boxes, "確認: 本当に終了してもよろしいですか？\n") << "no missing-picture boxes";

  const std::vector<std::string> shots = Screenshots(g.Path());
  ASSERT_EQ(shots.size(), 2u);
  const std::string before = g.Read(shots[0]), after = g.Read(shots[1]);
  // The background moves at a third of the pan: 100 pixels.
  EXPECT_EQ(ShotPixel(before, 610, 100), kStripe & 0xFFFFFF) << "panned";
  EXPECT_EQ(ShotPixel(before, 510, 100), 0u);
  EXPECT_EQ(ShotPixel(after, 510, 100), kStripe & 0xFFFFFF) << "centred again";
  EXPECT_EQ(ShotPixel(after, 610, 100), 0u);
  EXPECT_EQ(ShotPixel(before, 700, 520), kWindowBefore & 0xFFFFFF);
  EXPECT_EQ(ShotPixel(after, 700, 520), kWindowAfter & 0xFFFFFF) << "the window picture read again";
  EXPECT_EQ(ShotPixel(before, 180, 385), kPlateBefore & 0xFFFFFF);
  EXPECT_EQ(ShotPixel(after, 180, 385), kPlateAfter & 0xFFFFFF) << "the plate picture read again";
  const std::pair<int, int> mark = FindMark(before, 12, 420, 1012, 590);
  EXPECT_EQ(mark, std::make_pair(12 + 961, 420 + 137)) << "at the window's lower right";
  EXPECT_EQ(FindMark(after, 12, 420, 1012, 590), mark) << "where it was";
}
