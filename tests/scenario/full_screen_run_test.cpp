// Whole-program runs on a real X server (Xvfb), with no window manager at all
// and under openbox: keys are pressed through the X server as a keyboard would
// press them, and windows are measured as X sees them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/bmp_writer.h"
#include "fixtures/game_folder.h"
#include "fixtures/wait_until.h"
#include "fixtures/x_server.h"

namespace {

constexpr int kScreenW = 1280, kScreenH = 800;
constexpr uint32_t kPicture = 0x204060;
// Each look at the server runs a program: not too often.
constexpr int kPollMs = 25;

struct Geometry {
  int x = -1, y = -1, width = -1, height = -1;
  bool operator==(const Geometry& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
};
std::ostream& operator<<(std::ostream& os, const Geometry& g) {
  return os << g.width << "x" << g.height << " at (" << g.x << ", " << g.y << ")";
}

// Where X shows the window's own area (without any frame around it).
Geometry WindowGeometry(const XServer& x, const std::string& window) {
  Geometry g;
  std::istringstream in(x.Run("xwininfo -id " + window));
  std::string line;
  auto value = [&](const char* key, int& to) {
    const size_t at = line.find(key);
    if (at != std::string::npos) to = std::atoi(line.c_str() + at + std::strlen(key));
  };
  while (std::getline(in, line)) {
    value("Absolute upper-left X:", g.x);
    value("Absolute upper-left Y:", g.y);
    value("Width:", g.width);
    value("Height:", g.height);
  }
  return g;
}

// The frame a window manager puts around the window ("left, right, top, bottom"),
// empty without one.
std::string FrameExtents(const XServer& x, const std::string& window) {
  const std::string out = x.Run("xprop -id " + window + " _NET_FRAME_EXTENTS");
  const size_t eq = out.find(" = ");
  return eq == std::string::npos ? "" : out.substr(eq + 3, out.find('\n') - eq - 3);
}

// The screen as X shows it, 24-bit RGB rows.
uint32_t ScreenPixel(const std::string& rgb, int px, int py) {
  const size_t at = (size_t(py) * kScreenW + px) * 3;
  if (rgb.size() < at + 3) return 0xFFFFFFFF;
  return uint32_t(uint8_t(rgb[at])) << 16 | uint32_t(uint8_t(rgb[at + 1])) << 8 | uint8_t(rgb[at + 2]);
}

struct Run {
  bool windowManager = false;
  bool gdi = false;
  bool startFullScreen = false;
};

void RunFullScreen(const Run& run) {
  GameFolder g(run.windowManager ? "full-screen-wm" : "full-screen-bare");
  XServer x(g.Path());
  if (!x.Started()) GTEST_SKIP() << "Xvfb did not start";
  if (run.windowManager) {
    ASSERT_TRUE(x.StartWindowManager()) << "openbox did not start";
  }

  g.Write("cg/room.bmp", MakeBmp(TestPicture(1024, 600, 0xFF000000 | kPicture), BmpKind::Rgb24));
  // The game goes on drawing frames, as at a click wait: a program that is not
  // yet in front composes none (no window manager hands it the keyboard at once).
  g.Write("scr/_Open.scr", "Nbg1 room\r\nflag_update\r\n@idle\r\nwait 0.05\r\ngoto idle\r\n");
  if (run.startFullScreen) g.Write(run.gdi ? "kaleno_gdi.ini" : "kaleno.ini", "[Display]\r\nWindow=0\r\n");
  const int pid = g.Start({"OpenDebugMode"}, "", run.gdi, {"DISPLAY=" + x.Display(), "QT_QPA_PLATFORM=xcb"});
  struct Kill {
    int pid;
    ~Kill() { Stop(pid); }
  } killAtEnd{pid};
  // The picture is in the record and the script waits.
  ASSERT_TRUE(g.WaitForFile("Save000.dat"));

  std::string window;
  ASSERT_TRUE(WaitUntil(
      [&] {
        std::istringstream in(x.Run("xdotool search --onlyvisible --pid " + std::to_string(pid)));
        return static_cast<bool>(in >> window);
      },
      10000, kPollMs))
      << "no window of the program";

  const Geometry screen{0, 0, kScreenW, kScreenH};
  Geometry shown;
  auto settlesAt = [&](const std::function<bool(const Geometry&)>& wanted) {
    return WaitUntil(
        [&] {
          shown = WindowGeometry(x, window);
          return wanted(shown);
        },
        5000, kPollMs);
  };
  auto focus = [&] {
    std::string id;
    std::istringstream(x.Run("xdotool getwindowfocus -f")) >> id;
    return id;
  };
  // Alt+Enter as the keyboard gives it, to the window with the input focus:
  // that must be ours, in a window and over the whole screen.
  auto altEnter = [&] {
    EXPECT_TRUE(WaitUntil([&] { return focus() == window; }, 5000, kPollMs))
        << "the keyboard focus is on " << focus() << ", not on the program's window " << window;
    x.Run("xdotool key alt+Return");
  };
  auto coversTheScreen = [&] {
    EXPECT_TRUE(settlesAt([&](const Geometry& g) { return g == screen; })) << "full screen shows " << shown;
    if (run.windowManager) {
      EXPECT_EQ(FrameExtents(x, window), "0, 0, 0, 0") << "no frame around full screen";
    }
    // The 1024x600 mode fills the width: scaled by 1.25 on both axes, between
    // bars of 25 rows above and below.
    const std::vector<std::pair<int, int>> picture = {{640, 25}, {640, 400}, {640, 774}, {0, 400}, {kScreenW - 1, 400}};
    const std::vector<std::pair<int, int>> bars = {{640, 24}, {640, 775}, {0, 0}, {kScreenW - 1, kScreenH - 1}};
    std::string rgb;
    auto wrong = [&] {
      std::string out;
      for (auto [px, py] : picture)
        if (ScreenPixel(rgb, px, py) != kPicture) out += " picture missing at " + std::to_string(px) + "," + std::to_string(py);
      for (auto [px, py] : bars)
        if (ScreenPixel(rgb, px, py) != 0) out += " no black bar at " + std::to_string(px) + "," + std::to_string(py);
      return out;
    };
    EXPECT_TRUE(WaitUntil(
        [&] {
          rgb = x.Run("import -window root -depth 8 rgb:-");
          return wrong().empty();
        },
        5000, kPollMs))
        << wrong();
  };
  auto isAWindow = [&](const Geometry& g) { return g.width == 1024 && g.height == 600; };

  if (run.startFullScreen) {
    coversTheScreen();
    altEnter();
    // Never a window before: centred on the screen.
    ASSERT_TRUE(settlesAt(isAWindow)) << "the window shows " << shown;
    if (!run.windowManager) {
      EXPECT_EQ(shown, (Geometry{128, 100, 1024, 600}));
    }
    altEnter();
    coversTheScreen();
    return;
  }

  ASSERT_TRUE(settlesAt(isAWindow)) << "the window shows " << shown;
  const Geometry before = shown;
  const std::string frameBefore = FrameExtents(x, window);
  if (run.windowManager) {
    EXPECT_NE(frameBefore, "0, 0, 0, 0") << "a window has its frame";
  }
  for (int round = 0; round < 2; ++round) {
    altEnter();
    coversTheScreen();
    altEnter();
    // The same window in the same place, with its frame back.
    EXPECT_TRUE(settlesAt([&](const Geometry& g) { return g == before; }))
        << "round " << round << ": back to " << shown << ", not " << before;
    EXPECT_EQ(FrameExtents(x, window), frameBefore);
  }
  if (run.windowManager) return;

  // Another program takes the keyboard: full screen gives way to the window;
  // given the keyboard back, it covers the screen again.
  altEnter();
  coversTheScreen();
  const std::string rootInfo = x.Run("xwininfo -root");
  const size_t id = rootInfo.find("Window id: ");
  ASSERT_NE(id, std::string::npos);
  const std::string root = std::to_string(std::stoul(rootInfo.substr(id + 11), nullptr, 16));
  x.Run("xdotool windowfocus " + root);
  EXPECT_TRUE(settlesAt([&](const Geometry& g) { return g == before; })) << "in the background: " << shown;
  x.Run("xdotool windowfocus " + window);
  coversTheScreen();
}

}  // namespace

// A bare X server (a kiosk, a plain startx): no window manager to place the
// window, nobody to give it the keyboard.
TEST(FullScreenRun, AltEnterCoversABareScreenAndComesBack) { RunFullScreen({false, false, false}); }

// Under a window manager the frame goes and comes back with the window.
TEST(FullScreenRun, AltEnterCoversTheScreenUnderAWindowManagerAndComesBack) { RunFullScreen({true, false, false}); }

// Full screen chosen in the settings: the GDI program starts over the whole
// screen and leaves it for a window in the middle of the screen.
TEST(FullScreenRun, StartsOverABareScreenAndLeavesItForACentredWindow) { RunFullScreen({false, true, true}); }
TEST(FullScreenRun, StartsOverTheScreenUnderAWindowManager) { RunFullScreen({true, true, true}); }

// A bare X server gives the keyboard to nobody: the flag viewer, opened by a
// key, takes it itself, so Escape closes the viewer rather than reaching the
// game, and the game has the keyboard back after it.
TEST(BareScreenRun, TheFlagViewerTakesTheKeyboardAndGivesItBack) {
  GameFolder g("flag-viewer-bare");
  XServer x(g.Path());
  if (!x.Started()) GTEST_SKIP() << "Xvfb did not start";
  g.Write("scr/_Open.scr", "Nwindow 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\nvo \"\"\r\n\x81\x79\r\nret\r\n");
  const int pid = g.Start({"OpenDebugMode"}, "", false, {"DISPLAY=" + x.Display(), "QT_QPA_PLATFORM=xcb"});
  struct Kill {
    int pid;
    ~Kill() { Stop(pid); }
  } killAtEnd{pid};
  auto windows = [&] {
    std::vector<std::string> ids;
    std::istringstream in(x.Run("xdotool search --onlyvisible --pid " + std::to_string(pid)));
    for (std::string id; in >> id;) ids.push_back(id);
    return ids;
  };
  auto focus = [&] {
    std::string id;
    std::istringstream(x.Run("xdotool getwindowfocus -f")) >> id;
    return id;
  };
  std::string game;
  ASSERT_TRUE(WaitUntil(
      [&] {
        const auto ids = windows();
        if (ids.size() != 1) return false;
        game = ids[0];
        return focus() == game;
      },
      20000, kPollMs))
      << "the game's window never had the keyboard";
  x.Run("xdotool key f");
  std::string viewer;
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (const std::string& id : windows())
          if (id != game) viewer = id;
        return !viewer.empty();
      },
      5000, kPollMs))
      << "no flag viewer";
  EXPECT_TRUE(WaitUntil([&] { return focus() == viewer; }, 5000, kPollMs))
      << "the keyboard stays on " << focus() << ", not on the viewer " << viewer;
  x.Run("xdotool key Escape");
  EXPECT_TRUE(WaitUntil([&] { return windows().size() == 1; }, 5000, kPollMs)) << "Escape did not close the viewer";
  EXPECT_TRUE(WaitUntil([&] { return focus() == game; }, 5000, kPollMs)) << "the game did not get the keyboard back";
}

// The window opens in the middle of the screen: on a bare X server, under a
// window manager, and under one with another program's window already open
// there (which the manager's own placement would move ours away from, to a
// corner).
TEST(WindowPlacement, TheWindowOpensCentredOnTheScreen) {
  const struct {
    const char* name;
    bool windowManager, otherWindow;
  } cases[] = {{"bare", false, false}, {"window-manager", true, false}, {"beside-another-window", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameFolder g(std::string("placement-") + c.name);
    XServer x(g.Path());
    if (!x.Started()) GTEST_SKIP() << "Xvfb did not start";
    if (c.windowManager) {
      ASSERT_TRUE(x.StartWindowManager()) << "openbox did not start";
    }
    struct Kill {
      pid_t pid = -1;
      ~Kill() { Stop(pid); }
    } other, game;
    if (c.otherWindow) {
      other.pid = Spawn({"xmessage", "-center", "another program"}, {"DISPLAY=" + x.Display()}, g.Path() + "/xmessage.log");
      ASSERT_TRUE(WaitUntil([&] { return !x.Run("xdotool search --onlyvisible --class Xmessage").empty(); }, 10000, kPollMs))
          << "xmessage did not show";
    }
    g.Write("scr/_Open.scr", "N@idle\r\nwait 0.05\r\ngoto idle\r\n");
    game.pid = g.Start({"OpenDebugMode"}, "", false, {"DISPLAY=" + x.Display(), "QT_QPA_PLATFORM=xcb"});
    std::string window;
    ASSERT_TRUE(WaitUntil(
        [&] {
          std::istringstream in(x.Run("xdotool search --onlyvisible --pid " + std::to_string(game.pid)));
          return static_cast<bool>(in >> window);
        },
        20000, kPollMs))
        << "no window of the program";
    // The frame around the 1024x600 picture, once the manager has put it there.
    int left = 0, right = 0, top = 0, bottom = 0;
    if (c.windowManager) {
      ASSERT_TRUE(WaitUntil(
          [&] { return std::sscanf(FrameExtents(x, window).c_str(), "%d, %d, %d, %d", &left, &right, &top, &bottom) == 4; },
          10000, kPollMs))
          << "no frame";
    }
    const int frameW = 1024 + left + right, frameH = 600 + top + bottom;
    const int wantX = kScreenW / 2 - frameW / 2, wantY = kScreenH / 2 - frameH / 2;
    // Placed before the frame is known: off by at most the frame.
    Geometry shown;
    EXPECT_TRUE(WaitUntil(
        [&] {
          shown = WindowGeometry(x, window);
          const int frameX = shown.x - left, frameY = shown.y - top;
          return shown.width == 1024 && shown.height == 600 && std::abs(frameX - wantX) <= left + right &&
                 std::abs(frameY - wantY) <= top + bottom;
        },
        5000, kPollMs))
        << "the picture shows " << shown << " in a frame " << left << ", " << right << ", " << top << ", " << bottom
        << "; the frame belongs at (" << wantX << ", " << wantY << ")";
  }
}

// The author's mode shows every script error in the debug window, under a
// window manager as on the player's desktop: an unknown word, a missing
// picture, a missing MIDI file and the end of the script each bring the window
// up in front, the caption naming the statement, and Enter closes it and the
// game goes on.
TEST(DebugModeRun, EveryScriptErrorShowsTheDebugWindow) {
  GameFolder g("debug-errors-shown");
  XServer x(g.Path());
  if (!x.Started()) GTEST_SKIP() << "Xvfb did not start";
  ASSERT_TRUE(x.StartWindowManager()) << "openbox did not start";
  g.Write("scr/_Open.scr", "N\r\nhogehoge\r\nbg1 nosuch\r\nmidi nosuch\r\n");
  // No box log: the windows themselves.
  const int pid = g.Start({"OpenDebugMode"}, "", false,
                          {"DISPLAY=" + x.Display(), "QT_QPA_PLATFORM=xcb", "KALENO_BOX_LOG="});
  struct Kill {
    int pid;
    ~Kill() { Stop(pid); }
  } killAtEnd{pid};
  // The program's windows on the screen, by title.
  auto shown = [&] {
    std::map<std::string, std::string> ids;
    std::istringstream in(x.Run("xdotool search --onlyvisible --pid " + std::to_string(pid)));
    for (std::string id; in >> id;) {
      std::string title = x.Run("xdotool getwindowname " + id);
      if (!title.empty() && title.back() == '\n') title.pop_back();
      ids[title] = id;
    }
    return ids;
  };
  auto focus = [&] {
    std::string id;
    std::istringstream(x.Run("xdotool getwindowfocus -f")) >> id;
    return id;
  };
  for (const char* caption : {"_Open (2) : hogehoge", "_Open (3) : bg1 nosuch", "_Open (4) : midi nosuch", "_Open (5) : "}) {
    SCOPED_TRACE(caption);
    std::map<std::string, std::string> windows;
    ASSERT_TRUE(WaitUntil(
        [&] {
          windows = shown();
          return windows.count(caption) && windows.count("デバッグ");
        },
        20000, kPollMs))
        << "no debug window over the statement; " << windows.size() << " windows, the first " << windows.begin()->first;
    const std::string debug = windows["デバッグ"];
    ASSERT_TRUE(WaitUntil([&] { return focus() == debug; }, 5000, kPollMs)) << "the debug window has no keyboard";
    x.Run("xdotool key Return");
  }
  // The last was the end of the script: the game stands, the window closed.
  EXPECT_TRUE(WaitUntil([&] { return !shown().count("デバッグ"); }, 5000, kPollMs)) << "Enter did not close it";
}
