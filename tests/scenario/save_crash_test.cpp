// A save cut short by the program's death: the real program writes its record
// over and over (flag_update, the writer every save slot uses) and is killed
// with SIGKILL at varying moments; the file it leaves is always a whole record.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "fixtures/game_folder.h"
#include "script/save_slots.h"

TEST(SaveCrash, AKilledSaveLeavesTheOldFileOrTheNewOneWhole) {
  GameFolder g("save-crash");
  g.Write("scr/_Open.scr", "N@again\r\nA=A+1\r\nflag_update\r\ngoto again\r\n");
  int seen = 0;
  for (int round = 0; round < 8; ++round) {
    int pid = g.Start({"OpenDebugMode"});
    std::this_thread::sleep_for(std::chrono::milliseconds(400 + 37 * round));
    kill(pid, SIGKILL);
    WaitProgram(pid, 10000);
    if (!g.Exists("Save000.dat")) continue;
    ++seen;
    const std::string bytes = g.Read("Save000.dat");
    auto record = std::make_unique<tagSAVE_DATA>();
    EXPECT_EQ(CheckSaveFile(bytes.data(), bytes.size(), record.get()), 0) << "round " << round;
  }
  EXPECT_GT(seen, 0) << "the program never got to write";
}
