// The README's first game, made by the README's own commands and played as
// shipped: the program and its three archives, nothing loose.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "fixtures/game_folder.h"
#include "fixtures/screenshot.h"

namespace {
namespace fs = std::filesystem;

// The first ```sh block under the heading.
std::string ShellBlockUnder(const std::string& heading) {
  std::ifstream in(KALENO_SOURCE_DIR "/README.md");
  std::string line, block;
  bool inSection = false, inBlock = false;
  while (std::getline(in, line)) {
    if (inBlock) {
      if (line.rfind("```", 0) == 0) return block;
      block += line + "\n";
    } else if (line.rfind("## ", 0) == 0) {
      inSection = line == "## " + heading;
    } else if (inSection && line == "```sh") {
      inBlock = true;
    }
  }
  return "";
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The core of a glyph: the sky and the bars never come this near white.
bool White(uint32_t p) { return (p >> 16 & 0xFF) >= 0xF0 && (p >> 8 & 0xFF) >= 0xF0 && (p & 0xFF) >= 0xF0; }

// The pixels of a screenshot's rectangle that pass the test.
template <typename Test>
int CountPixels(const std::string& shot, int left, int top, int right, int bottom, Test test) {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) n += test(ShotPixel(shot, x, y)) ? 1 : 0;
  return n;
}
}  // namespace

TEST(Readme, TheFirstGameIsMadeByItsCommandsAndPlaysToItsEnd) {
  GameFolder g("readme-first-game");
  const std::string commands = ShellBlockUnder("A first game");
  ASSERT_NE(commands.find("kaleno_pack"), std::string::npos) << "no shell block under the heading";
  std::ofstream(g.Path() + "/first-game.sh") << commands;
  const std::string path = fs::path(KALENO_BIN).parent_path().string() + ":" +
                           fs::path(KALENO_PACK_BIN).parent_path().string() + ":" + getenv("PATH");
  const std::string run = "cd '" + g.Path() + "' && PATH='" + path +
                          "' bash -eo pipefail first-game.sh >first-game.log 2>&1";
  const int status = std::system(run.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadAll(g.Path() + "/first-game.log");

  // Shipped: the loose folders go; the pictures stay at hand for the pixels.
  const std::string game = g.Path() + "/mygame";
  fs::rename(game + "/cg", g.Path() + "/made-cg");
  fs::remove_all(game + "/scr");
  fs::remove_all(game + "/wav");
  g.LaunchThrough(game);
  const std::string sky = ReadAll(g.Path() + "/made-cg/sky.bmp"), sea = ReadAll(g.Path() + "/made-cg/sea.bmp");
  const uint32_t skyPixel = ShotPixel(sky, 500, 100), seaPixel = ShotPixel(sea, 500, 100);
  ASSERT_NE(skyPixel, seaPixel);

  for (const bool gdi : {false, true}) {
    SCOPED_TRACE(gdi ? "GDIMode" : "Direct3D");
    // Each play starts unread, with no screenshots.
    std::vector<fs::path> old;
    for (const auto& e : fs::directory_iterator(game))
      if (e.path().extension() == ".bmp" || e.path().filename().string().rfind("Save", 0) == 0) old.push_back(e.path());
    for (const fs::path& p : old) fs::remove(p);
    // The choice (over the sky), the first one taken, the last message (over the
    // sea), a click on, and the choice again: the story has started over. Each
    // picture is taken once the game waits for the player, its fades done (they
    // last a number of frames, however long those take), and the return cursor
    // shown; the pictures, named by the second, are taken more than a second apart.
    const int pid = g.Start(gdi ? std::vector<std::string>{"GDIMode"} : std::vector<std::string>{}, "", false,
                            {"KALENO_INPUT=0:wait@,500:key@S,1000:move@512:163,1100:click@512:163,1100:wait@,500:key@S,"
                             "1000:move@512:500,1100:click@512:500,1100:wait@,500:key@S"});
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Screenshots(game).size() < 3 && std::chrono::steady_clock::now() < end && g.Boxes().empty())
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitProgram(pid, 10000), 0);
    for (const BoxLine& b : g.Boxes()) ADD_FAILURE() << b.caption << ": " << b.text;

    const auto shots = Screenshots(game);
    ASSERT_EQ(shots.size(), 3u);
    const std::string choice = ReadAll(game + "/" + shots[0]), last = ReadAll(game + "/" + shots[1]);
    EXPECT_EQ(ShotPixel(choice, 500, 100), skyPixel);
    EXPECT_EQ(ShotPixel(last, 500, 100), seaPixel);
    EXPECT_EQ(ShotPixel(ReadAll(game + "/" + shots[2]), 500, 100), skyPixel);

    // Each choice's text stands on its bar: above every white pixel of the text,
    // on the bar's top rows, the sky is covered. Two choices stand 121 pixels
    // apart from y 149; their bars 6 above (the script's DY).
    for (const int text : {149, 270}) {
      const int barRow = text - 4;
      int white = 0, off = 0, offX = -1;
      for (int y = text; y < text + 28; ++y)
        for (int x = 0; x < 1024; ++x) {
          if (!White(ShotPixel(choice, x, y))) continue;
          ++white;
          if (ShotPixel(choice, x, barRow) != ShotPixel(sky, x, barRow)) continue;
          ++off;
          offX = std::max(offX, x);
        }
      EXPECT_GT(white, 20) << "no text on the choice at y " << text;
      EXPECT_EQ(off, 0) << "the choice at y " << text << " has text off its bar, up to x " << offX;
    }
    // The speaker's name on the window, over the question and the last message.
    for (const std::string* shot : {&choice, &last})
      EXPECT_GT(CountPixels(*shot, 40, 420, 250, 466, White), 20) << "no name plate";
    // The blinking return cursor, made of PNG files by the recipe, at the last
    // message: one of its two frames.
    EXPECT_GT(CountPixels(last, 0, 400, 1024, 600, [](uint32_t p) { return p == 0xFFF4D0 || p == 0xFFC040; }), 20)
        << "no return cursor";
  }
}
