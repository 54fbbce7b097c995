// A save cut short by the program's death: the real program writes its record
// over and over (flag_update, the writer every save slot uses) and is killed
// with SIGKILL at varying moments; the file it leaves is always a whole record.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "fixtures/game_folder.h"
#include "script/save_slots.h"

TEST(SaveCrash, AKilledSaveLeavesTheOldFileOrTheNewOneWhole) {
  GameFolder g("save-crash");
  g.Write("scr/_Open.scr", "N@again\r\nA=A+1\r\nflag_update\r\ngoto again\r\n");
  namespace fs = std::filesystem;
  const fs::path file = fs::path(g.Path()) / "Save000.dat";
  for (int round = 0; round < 8; ++round) {
    const auto before = fs::exists(file) ? fs::last_write_time(file) : fs::file_time_type::min();
    int pid = g.Start({"OpenDebugMode"});
    // Once this run has written, kill it a little later each round.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::error_code ec;
    while (std::chrono::steady_clock::now() < end && !(fs::exists(file) && fs::last_write_time(file, ec) != before))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(13 * round));
    kill(pid, SIGKILL);
    WaitProgram(pid, 10000);
    ASSERT_TRUE(g.Exists("Save000.dat")) << "round " << round;
    const std::string bytes = g.Read("Save000.dat");
    auto record = std::make_unique<tagSAVE_DATA>();
    EXPECT_EQ(CheckSaveFile(bytes.data(), bytes.size(), record.get()), 0) << "round " << round;
  }
}
