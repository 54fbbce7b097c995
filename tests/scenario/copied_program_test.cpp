// A copy of the program in a game folder (a downloaded game may ship one) opens
// its modules from the folder the build fixed, never files of the modules'
// names that the game folder holds: those would run their own code.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "fixtures/game_folder.h"
#include "fixtures/midi_writer.h"
#include "tools/moviegen/movie_writer.h"

namespace fs = std::filesystem;

TEST(CopiedProgram, AModuleInTheGameFolderIsNeverOpened) {
  for (bool gdi : {false, true}) {
    const char* program = gdi ? "kaleno_gdi" : "kaleno";
    SCOPED_TRACE(program);
    GameFolder g(std::string("copied-") + program);
    fs::remove(g.Path() + "/" + program);
    fs::copy_file(gdi ? KALENO_GDI_BIN : KALENO_BIN, g.Path() + "/" + program);
    for (const char* name : {"kaleno_video.so", "kaleno_midi.so"})
      fs::copy_file(KALENO_PLANTED_MODULE, g.Path() + "/" + name);
    std::string error;
    ASSERT_TRUE(WriteMpegMovie(g.Path() + "/clip.mpg", FlatColourMovie({0xFF0000}, 10), &error)) << error;
    g.Write("song.mid", OneNoteMidi());
    g.Write("scr/_Open.scr", "N\r\ncapture_start\r\nmovie clip\r\ncapture_end\r\nmidi song\r\nwait 0.3\r\nA=1\r\n");
    const int pid = g.Start({"OpenDebugMode"}, "", gdi);
    const bool ended = WaitForBox(g, "最後まで実行しました", 20000);
    kill(pid, SIGKILL);
    WaitProgram(pid, 10000);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(g.Exists("planted-module-ran")) << "the game folder's module was opened";
    // The build's modules played the movie and the music: nothing was reported
    // but the script's end, and the movie's pictures were captured (the
    // accelerated path captures frames).
    const std::vector<std::string> debug = BoxTexts(g.Boxes(), "Debug");
    ASSERT_EQ(debug.size(), 1u) << debug[0];
    EXPECT_NE(debug[0].find("最後まで実行しました"), std::string::npos) << debug[0];
    if (!gdi) {
      EXPECT_TRUE(g.Exists("0000_04.bmp")) << "no movie picture";
    }
  }
}
