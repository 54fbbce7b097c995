// A game folder reached through a symbolic link (a home folder that is a link,
// say) is still the game's own: the program writes its files there.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <thread>

#include "fixtures/bmp_writer.h"
#include "fixtures/game_folder.h"
#include "fixtures/psd_writer.h"
#include "platform/sjis.h"
#include "script/save_data.h"


TEST(LinkedFolder, TheProgramWritesItsFilesInAFolderReachedThroughALink) {
  GameFolder g("linked-real");
  const std::string link = g.Path() + "-link";
  std::filesystem::remove(link);
  std::filesystem::create_directory_symlink(g.Path(), link);
  g.LaunchThrough(link);
  g.Write("cg/hall.bmp", MakeBmp(TestPicture(1024, 600, 0xFF80A0C0), BmpKind::Rgb24));
  g.Write("cg/_Ret.psd", MakePsd(LayeredPsd({TestPicture(32, 32, 0xFFFFFFFF)}, false)));
  // The picture's gallery flag writes the flag file, the capture a frame; the
  // session's end at the click wait the settings and the read registry.
  g.Write("scr/_Open.scr", "N\r\ndef_cg hall F1100\r\nwindow 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\n"
                           "ev1_ hall\r\ncapture_start\r\nwait 0.1\r\ncapture_end\r\nvo \"\"\r\n" +
                               Utf8ToSjis("「こんにちは」") + "\r\nret\r\n");
  int pid = g.Start({"OpenDebugMode"});
  bool written = g.WaitForFile("Save000.dat") && g.WaitForFile("0000_00.bmp");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitProgram(pid, 10000), 0);
  std::filesystem::remove(link);
  ASSERT_TRUE(written);
  for (const BoxLine& b : g.Boxes()) ADD_FAILURE() << b.caption << ": " << b.text;
  EXPECT_TRUE(g.Exists("kaleno.ini"));
  EXPECT_TRUE(g.Exists("SaveXXX.dat"));
  std::string flags = g.Read("Save000.dat");
  ASSERT_EQ(flags.size(), sizeof(tagSAVE_DATA));
  EXPECT_EQ(flags[offsetof(tagSAVE_DATA, Flags) + 1100], 1);
}
