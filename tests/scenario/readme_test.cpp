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
  // The choice (over the sky), the first one taken, the last message (over the
  // sea), a click on, and the choice again: the story has started over. Each
  // picture is taken once the game waits for the player, its fades done (they
  // last a number of frames, however long those take); the pictures, named by
  // the second, are taken more than a second apart.
  const int pid = g.Start({}, "", false,
                          {"KALENO_INPUT=0:wait@,0:key@S,1000:move@512:163,1100:click@512:163,1100:wait@,0:key@S,"
                           "1000:move@512:500,1100:click@512:500,1100:wait@,0:key@S"});
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Screenshots(game).size() < 3 && std::chrono::steady_clock::now() < end && g.Boxes().empty())
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitProgram(pid, 10000), 0);
  for (const BoxLine& b : g.Boxes()) ADD_FAILURE() << b.caption << ": " << b.text;

  const auto shots = Screenshots(game);
  ASSERT_EQ(shots.size(), 3u);
  const std::string sky = ReadAll(g.Path() + "/made-cg/sky.bmp"), sea = ReadAll(g.Path() + "/made-cg/sea.bmp");
  const uint32_t skyPixel = ShotPixel(sky, 500, 100), seaPixel = ShotPixel(sea, 500, 100);
  ASSERT_NE(skyPixel, seaPixel);
  EXPECT_EQ(ShotPixel(ReadAll(game + "/" + shots[0]), 500, 100), skyPixel);
  EXPECT_EQ(ShotPixel(ReadAll(game + "/" + shots[1]), 500, 100), seaPixel);
  EXPECT_EQ(ShotPixel(ReadAll(game + "/" + shots[2]), 500, 100), skyPixel);
}
