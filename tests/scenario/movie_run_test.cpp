// The program plays a generated movie (captured frame by frame), reports an
// undecodable one in the second movie behaviour, and starts MIDI music; a movie
// plays on under the right-click menu. The mix is recorded by SDL's disk driver.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <thread>

#include "fixtures/game_folder.h"
#include "fixtures/bmp_writer.h"
#include "fixtures/midi_writer.h"
#include "fixtures/wave_writer.h"
#include "tools/moviegen/movie_writer.h"

namespace {
// The middle pixel of a captured 1024x600 24-bit BMP, as 0xRRGGBB.
uint32_t MiddlePixel(const std::string& file) {
  const size_t at = 54 + size_t(299) * 1024 * 3 + 512 * 3;
  if (file.size() < at + 3) return 0xFFFFFFFF;
  auto b = [&](size_t i) { return uint32_t(uint8_t(file[at + i])); };
  return b(2) << 16 | b(1) << 8 | b(0);
}

}  // namespace

TEST(MovieRun, TheMovieIsCapturedAndABrokenOneIsReported) {
  GameFolder g("movie-run");
  MovieRecipe clip = FlatColourMovie({0xFF0000, 0x0000FF}, 25);
  clip.toneHz = 440;
  std::string error;
  ASSERT_TRUE(WriteMpegMovie(g.Path() + "/clip.mpg", clip, &error)) << error;
  std::mt19937 random(11);
  std::string noise(2048, '\0');
  for (char& c : noise) c = char(random());
  g.Write("broken.mpg", noise);
  g.Write("song.mid", OneNoteMidi());
  g.Write("kaleno.ini", "[Movie]\r\nPlay=2\r\n");
  // The modules are those of the build, never files of these names that the
  // game folder holds.
  g.Write("kaleno_video.so", "planted");
  g.Write("kaleno_midi.so", "planted");
  g.Write("scr/_Open.scr",
          "N\r\ncapture_start\r\nmovie clip\r\ncapture_end\r\nmovie broken\r\nmidi song\r\nwait 1\r\nA=1\r\n");
  const std::string mixPath = g.Path() + "/mix.raw";
  int pid = g.Start({"OpenDebugMode"}, "", false,
                    {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + mixPath, "SDL_DISKAUDIODELAY=2"});
  const bool ended = WaitForBox(g, "最後まで実行しました", 30000);
  kill(pid, SIGKILL);
  WaitProgram(pid, 10000);
  ASSERT_TRUE(ended);

  const std::vector<std::string> debug = BoxTexts(g.Boxes(), "Debug");
  ASSERT_EQ(debug.size(), 2u);
  EXPECT_EQ(debug[0].rfind("MCIError(11330)\\nＭＣＩエラー \\n", 0), 0u) << debug[0];
  EXPECT_NE(debug[1].find("最後まで実行しました"), std::string::npos) << debug[1];

  // Captured frames are a fixed 1/60 s of the movie each: 30 pictures a second.
  for (const char* name : {"0000_05.bmp", "0000_25.bmp"}) EXPECT_TRUE(NearRgb(MiddlePixel(g.Read(name)), 0xFF0000, 8)) << name;
  for (const char* name : {"0001_05.bmp", "0001_25.bmp"}) EXPECT_TRUE(NearRgb(MiddlePixel(g.Read(name)), 0x0000FF, 8)) << name;

  std::vector<int16_t> mix = Samples16(ReadBytes(mixPath));
  size_t loud = 0;
  for (int16_t v : mix) loud += std::abs(int(v)) > 6000;
  EXPECT_GT(loud, 44100u) << "the movie's tone and the note";
}

// A right click during a movie opens the menu and Esc closes it again; the
// movie plays on under the menu, so its sound is heard whole and without a
// break, and it ends when its sound does.
TEST(MovieRun, TheMoviePlaysOnUnderTheMenu) {
  GameFolder g("movie-menu-run");
  MovieRecipe clip = FlatColourMovie({0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}, 50);  // eight seconds
  clip.width = 160;
  clip.height = 120;
  clip.toneHz = 441;
  std::string error;
  ASSERT_TRUE(WriteMpegMovie(g.Path() + "/clip.mpg", clip, &error)) << error;
  g.Write("scr/_Open.scr", "N\r\nmovie clip\r\nA=1\r\n");
  const std::string mixPath = g.Path() + "/mix.raw";
  // The menu is up for three of the movie's eight seconds.
  int pid = g.Start({"OpenDebugMode"}, "", false,
                    {"KALENO_INPUT=2500:rclick@512:300,5500:key@Escape", "SDL_AUDIODRIVER=disk",
                     "SDL_DISKAUDIOFILE=" + mixPath});
  const bool ended = WaitForBox(g, "最後まで実行しました", 40000);
  kill(pid, SIGKILL);
  WaitProgram(pid, 10000);
  ASSERT_TRUE(ended) << "the movie ended and the script went on";

  // Tenths of a second: where the tone is heard, and the longest break inside it.
  std::vector<int16_t> mix = Samples16(ReadBytes(mixPath));
  std::vector<bool> loud;
  for (size_t at = 0; at + 8820 <= mix.size(); at += 8820) loud.push_back(Rms(mix.data() + at, 8820) > 4000);
  const auto first = std::find(loud.begin(), loud.end(), true);
  ASSERT_NE(first, loud.end()) << "the movie's tone";
  const auto last = std::find(loud.rbegin(), loud.rend(), true).base();
  size_t heard = 0, longestBreak = 0, run = 0;
  for (auto it = first; it != last; ++it) {
    heard += *it;
    run = *it ? 0 : run + 1;
    longestBreak = std::max(longestBreak, run);
  }
  EXPECT_LE(longestBreak, 5u) << "the sound went on under the menu";
  EXPECT_GE(heard, 76u);
  EXPECT_LE(size_t(last - first), 86u) << "the tone lasts the movie's eight seconds";
}

// A program installed without its movie and MIDI modules plays the game without
// movies and MIDI music: each is reported once, and the script runs to its end.
TEST(MovieRun, WithoutTheModulesTheGameGoesOnToldOnce) {
  GameFolder g("movie-no-modules");
  // A program built for a module folder that holds none.
  std::filesystem::remove(g.Path() + "/kaleno");
  std::filesystem::create_symlink(KALENO_WITHOUT_MODULES_BIN, g.Path() + "/kaleno");
  std::string error;
  ASSERT_TRUE(WriteMpegMovie(g.Path() + "/clip.mpg", FlatColourMovie({0xFF0000}, 25), &error)) << error;
  g.Write("song.mid", OneNoteMidi());
  g.Write("scr/_Open.scr", "N\r\nmovie clip\r\nmidi song\r\nmovie clip\r\nmidi song\r\nA=1\r\n");
  int pid = g.Start({"OpenDebugMode"});
  const bool ended = WaitForBox(g, "最後まで実行しました", 30000);
  kill(pid, SIGKILL);
  WaitProgram(pid, 10000);
  ASSERT_TRUE(ended);
  const std::vector<std::string> debug = BoxTexts(g.Boxes(), "Debug");
  ASSERT_EQ(debug.size(), 3u);
  EXPECT_EQ(debug[0].rfind("MCIError(11330)\\nＭＣＩエラー \\n", 0), 0u) << debug[0];
  EXPECT_NE(debug[0].find("kaleno_video.so"), std::string::npos) << debug[0];
  EXPECT_EQ(debug[1].rfind("MCIError(11463)\\nＭＣＩエラー \\n", 0), 0u) << debug[1];
  EXPECT_NE(debug[1].find("kaleno_midi.so"), std::string::npos) << debug[1];
  EXPECT_NE(debug[2].find("最後まで実行しました"), std::string::npos) << debug[2];
}
