// A copy of the program in a game folder (a downloaded game may ship one) opens
// its modules from the folder the build fixed and Qt's plugins from Qt's own
// folders, never files the game folder holds: those would run their own code.
#include <gtest/gtest.h>
#include <signal.h>

#include <QImage>
#include <filesystem>
#include <sstream>

#include "fixtures/game_folder.h"
#include "fixtures/midi_writer.h"
#include "fixtures/temp_dir.h"
#include "fixtures/wait_until.h"
#include "fixtures/x_server.h"
#include "tools/moviegen/movie_writer.h"

// Last: Xlib's macros would clash with the names above.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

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

namespace {
// The pointer's picture as the X server shows it, 0xAARRGGBB rows; empty when
// it cannot be had.
std::vector<uint32_t> ShownCursor(const std::string& display, int* width, int* height) {
  std::vector<uint32_t> pixels;
  ::Display* x = XOpenDisplay(display.c_str());
  if (!x) return pixels;
  int event = 0, error = 0, major = 0, minor = 0;
  if (XFixesQueryExtension(x, &event, &error) && XFixesQueryVersion(x, &major, &minor)) {
    if (XFixesCursorImage* image = XFixesGetCursorImage(x)) {
      *width = image->width;
      *height = image->height;
      for (int i = 0; i < image->width * image->height; ++i) pixels.push_back(uint32_t(image->pixels[i]));
      XFree(image);
    }
  }
  XCloseDisplay(x);
  return pixels;
}
}  // namespace

// Qt looks for plugins in the program file's folder too, and reads a qt.conf
// there: a copy of the program in a game folder would load the game's own Qt
// plugins, and so would a plugin path of the user's that leads into the game's
// folder (the current folder). None of them is ever loaded, and the cursor, a
// picture Qt reads, still shows.
TEST(CopiedProgram, AQtPluginInTheGameFolderIsNeverLoaded) {
  struct Case {
    const char* name;
    bool copied;  // the program file copied into the game folder
    std::vector<std::pair<const char*, const char*>> planted;  // plugin file, where in the game folder
    const char* qtConf;                                         // a qt.conf beside the program
    std::vector<std::string> env;
  };
  const char* image = KALENO_PLANTED_IMAGE_PLUGIN;
  const char* theme = KALENO_PLANTED_THEME_PLUGIN;
  const Case cases[] = {
      {"beside the program",
       true,
       {{image, "imageformats/libplanted.so"}, {theme, "platformthemes/libplanted.so"}},
       "",
       {}},
      {"named by a qt.conf beside the program",
       true,
       {{image, "qt/imageformats/libplanted.so"}, {theme, "qt/platformthemes/libplanted.so"}},
       "[Paths]\nPlugins=qt\n",
       {}},
      {"on a relative QT_PLUGIN_PATH",
       false,
       {{image, "qt/imageformats/libplanted.so"}, {theme, "qt/platformthemes/libplanted.so"}},
       "",
       {"QT_PLUGIN_PATH=qt"}},
      {"on a relative QT_QPA_PLATFORM_PLUGIN_PATH", false, {{theme, "qpa/libplanted.so"}}, "",
       {"QT_QPA_PLATFORM_PLUGIN_PATH=qpa"}},
  };
  TempDir logs("qt-plugins-x");
  XServer x(logs.Path());
  if (!x.Started()) GTEST_SKIP() << "Xvfb did not start";
  // Red over blue, 16 x 16.
  QImage cursor(16, 16, QImage::Format_ARGB32);
  cursor.fill(0xFFFF0000);
  for (int y = 8; y < 16; ++y)
    for (int i = 0; i < 16; ++i) cursor.setPixel(i, y, 0xFF0000FF);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameFolder g("copied-qt");
    if (c.copied) {
      fs::remove(g.Path() + "/kaleno");
      fs::copy_file(KALENO_BIN, g.Path() + "/kaleno");
    }
    for (const auto& [plugin, where] : c.planted) {
      fs::create_directories(fs::path(g.Path() + "/" + where).parent_path());
      fs::copy_file(plugin, g.Path() + "/" + where);
    }
    if (*c.qtConf) g.Write("qt.conf", c.qtConf);
    ASSERT_TRUE(cursor.save(QString::fromStdString(g.Path() + "/cur.png"), "PNG"));
    g.Write("kaleno.ini", "[Mouse]\r\nType=1\r\nName=cur.png\r\n");
    g.Write("scr/_Open.scr", "N\r\nwait 0.3\r\nA=1\r\n");
    std::vector<std::string> env = c.env;
    // A theme the user chose that Qt's own folder lacks: looked up as the
    // application object is made.
    env.insert(env.end(), {"DISPLAY=" + x.Display(), "QT_QPA_PLATFORM=xcb", "QT_QPA_PLATFORMTHEME=planted"});
    const int pid = g.Start({"OpenDebugMode"}, "", false, env);
    struct Kill {
      int pid;
      ~Kill() { Stop(pid); }
    } killAtEnd{pid};

    std::string window;
    const bool up = WaitUntil(
        [&] {
          std::istringstream in(x.Run("xdotool search --onlyvisible --pid " + std::to_string(pid)));
          return static_cast<bool>(in >> window);
        },
        20000, 25);
    EXPECT_TRUE(up) << "no window of the program";
    if (up) {
      x.Run("xdotool mousemove --window " + window + " 100 100");
      int w = 0, h = 0;
      std::vector<uint32_t> shown;
      EXPECT_TRUE(WaitUntil(
          [&] {
            shown = ShownCursor(x.Display(), &w, &h);
            return w == 16 && h == 16 && shown[0] == 0xFFFF0000 && shown[16 * 15 + 15] == 0xFF0000FF;
          },
          10000, 25))
          << "the pointer shows a " << w << " x " << h << " picture, not the game's cursor";
      EXPECT_TRUE(WaitForBox(g, "最後まで実行しました")) << "the script did not run to its end";
    }
    EXPECT_FALSE(g.Exists("planted-qt-plugin-ran")) << "a Qt plugin of the game folder was loaded";
  }
}
