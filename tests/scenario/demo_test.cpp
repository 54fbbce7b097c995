// The bundled demo as a player meets it: every scene played in both programs
// with no box shown and on a picture of its own, words that say what the
// program shows, the meter's button that opens the config screen, music that
// loops without a pause, text that the script reader takes whole, and the
// keyboard help the menu offers.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QFontMetrics>
#include <QPlainTextEdit>

#include "dialogs/help_form.h"
#include "files/arc_file.h"
#include "fixtures/game_folder.h"
#include "fixtures/qt_app.h"
#include "fixtures/screenshot.h"
#include "platform/acm.h"
#include "platform/paths.h"
#include "platform/sjis.h"
#include "sound/converter.h"
#include "sound/vorbis.h"

namespace {
namespace fs = std::filesystem;

const std::string kDemo = KALENO_DEMO_DIR;

// The hub's choices, in order: the scene each one plays.
const char* const kScenes[] = {"backlog", "saves", "slots", "motion", "effects", "movie", "back to the title"};
constexpr int kChoices = sizeof kScenes / sizeof kScenes[0];

// A game folder that is the demo: its archives, loose scripts and files linked
// in, except the scripts the test wrote there itself.
void LinkDemo(const GameFolder& g) {
  for (const auto& e : fs::directory_iterator(kDemo)) {
    const std::string name = e.path().filename();
    if (name == "kaleno" || name == "kaleno_gdi" || name == "scr" || name == "assets.stamp" ||
        e.path().extension() == ".ini" || name.rfind("Save", 0) == 0 || fs::exists(g.Path() + "/" + name))
      continue;
    fs::create_symlink(e.path(), g.Path() + "/" + name);
  }
  fs::create_directories(g.Path() + "/scr");
  for (const auto& e : fs::directory_iterator(kDemo + "/scr"))
    if (!fs::exists(g.Path() + "/scr/" + e.path().filename().string()))
      fs::create_symlink(e.path(), g.Path() + "/scr/" + e.path().filename().string());
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lines of the demo's opening (as laid out: Shift-JIS, CRLF) that pass `keep`.
template <class Keep>
std::string OpeningLines(Keep keep) {
  const std::string open = ReadAll(kDemo + "/scr/_Open.scr");
  std::string out;
  for (size_t at = 0; at < open.size();) {
    size_t end = open.find('\n', at);
    if (end == std::string::npos) end = open.size();
    const std::string line = open.substr(at, end + 1 - at);
    if (keep(line)) out += line;
    at = end + 1;
  }
  return out;
}

// Plays the input until the program has taken `shots` whole screenshots and
// written the files named (or shown a box, or a minute has passed); the
// screenshots, oldest first.
std::vector<std::string> PlayForShots(const GameFolder& g, bool gdi, const std::string& input, size_t shots,
                                      const std::vector<std::string>& files = {}) {
  const int pid = g.Start({}, "", gdi, {"KALENO_INPUT=" + input});
  auto done = [&] {
    const auto names = Screenshots(g.Path());
    if (names.size() < shots) return false;
    for (const auto& name : names)
      if (fs::file_size(g.Path() + "/" + name) < 54u + 1024 * 600 * 3) return false;
    for (const auto& f : files)
      if (!g.Exists(f)) return false;
    return true;
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done() && std::chrono::steady_clock::now() < end && g.Boxes().empty())
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kill(pid, SIGTERM);
  WaitProgram(pid, 10000);
  for (const BoxLine& b : g.Boxes()) ADD_FAILURE() << b.caption << ": " << b.text;
  std::vector<std::string> out;
  for (const auto& name : Screenshots(g.Path())) out.push_back(ReadAll(g.Path() + "/" + name));
  return out;
}

fs::file_time_type Stamp(const std::string& path) {
  std::error_code ec;
  auto t = fs::last_write_time(path, ec);
  return ec ? fs::file_time_type::min() : t;
}

std::string Utf8File(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

class DemoScene : public ::testing::TestWithParam<std::tuple<int, bool>> {};

// From the title into the opening, to the hub, into one scene and back to the
// hub: the run is watched through the last-choice save, written at each choice.
// The player clicks the title's start button and the scene's choice, clicks on
// through the messages and presses Esc (which leaves the slot screen and hides
// the window, which the next click shows again). Clicks end effects early. The
// game reads where the pointer is once a frame, so each click is followed by a
// pause before the pointer moves on, and the input lasts as long as the test
// waits: a loaded machine only makes the run longer.
TEST_P(DemoScene, PlaysWithoutABox) {
  const auto [scene, gdi] = GetParam();
  GameFolder g(std::string("demo-") + (gdi ? "gdi-" : "") + std::to_string(scene));
  LinkDemo(g);
  g.Write(gdi ? "kaleno_gdi.ini" : "kaleno.ini", "[Effect]\r\nClickCancel=1\r\nWaitCancel=1\r\n");
  // The window picture of choice k is 40 high at y 67 + 45 k (seven choices).
  const int choiceY = 87 + 45 * scene;
  constexpr int kWaitMs = 90000;
  std::string input;
  for (int t = 800; t < kWaitMs; t += 150) {
    input += std::to_string(t) + ":move@660:290," + std::to_string(t + 20) + ":click@660:290," +
             std::to_string(t + 70) + ":move@512:" + std::to_string(choiceY) + "," + std::to_string(t + 90) +
             ":click@512:" + std::to_string(choiceY) + "," + std::to_string(t + 120) + ":key@Escape,";
  }
  const int pid = g.Start({}, "", gdi, {"KALENO_INPUT=" + input});
  const std::string lastChoice = g.Path() + "/Save900.dat";
  int choices = 0;
  auto seen = fs::file_time_type::min();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (choices < 2 && std::chrono::steady_clock::now() < end && g.Boxes().empty()) {
    if (auto t = Stamp(lastChoice); t != seen && t != fs::file_time_type::min()) {
      seen = t;
      ++choices;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  kill(pid, SIGTERM);
  WaitProgram(pid, 10000);
  for (const BoxLine& b : g.Boxes()) ADD_FAILURE() << b.caption << ": " << b.text;
  EXPECT_EQ(choices, 2) << "the scene was chosen and came back to the hub";
  // Only kaleno draws a turn: the last choice's record holds the backlog of
  // the scene, and so the words the player read.
  if (std::string(kScenes[scene]) == "motion") {
    const std::string record = g.Read("Save900.dat");
    EXPECT_EQ(record.find(Utf8ToSjis("くるりと回ったり")) != std::string::npos, !gdi);
    EXPECT_EQ(record.find(Utf8ToSjis("ぴょんと跳ねたり")) != std::string::npos, gdi);
  }
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, DemoScene,
                         ::testing::Combine(::testing::Range(0, kChoices), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
                           std::string name = kScenes[std::get<0>(info.param)];
                           for (char& c : name)
                             if (c == ' ') c = '_';
                           return name + (std::get<1>(info.param) ? "_gdi" : "");
                         });

// A scene may follow one that ends on black (the motion scene fades out), or
// come first: whatever came before, the first page the player reads (the
// hub's question, each scene's first message) stands on a picture, seen beside
// the character and above the window.
class DemoSceneStart : public ::testing::TestWithParam<std::tuple<const char*, bool>> {};

TEST_P(DemoSceneStart, ItsFirstPageStandsOnAPicture) {
  const auto [scene, gdi] = GetParam();
  GameFolder g(std::string("demo-start-") + (gdi ? "gdi-" : "") + scene);
  // The opening's window lines, then straight to the scene from a black screen.
  g.Write("scr/_Open.scr", "N\r\n" + OpeningLines([](const std::string& line) {
            return line.rfind("window ", 0) == 0 || line.rfind("def_sp_", 0) == 0;
          }) + "change " + scene + "\r\n");
  LinkDemo(g);
  const auto shots = PlayForShots(g, gdi, "0:wait@,0:key@S", 1);
  ASSERT_EQ(shots.size(), 1u);
  std::string dark;
  for (int y : {60, 200, 340})
    for (int x : {40, 120, 904, 984}) {
      const uint32_t p = ShotPixel(shots[0], x, y);
      if (std::max({p >> 16, p >> 8 & 0xFF, p & 0xFF}) < 0x30) dark += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
    }
  EXPECT_EQ(dark, "") << "dark where the background should show";
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, DemoSceneStart,
                         ::testing::Combine(::testing::Values("hub", "backlog", "saves", "slots", "motion", "effects",
                                                              "movie"),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, bool>>& info) {
                           return std::string(std::get<0>(info.param)) + (std::get<1>(info.param) ? "_gdi" : "");
                         });

// The opening's third page turns the meter on and says its circle opens the
// config screen: pointed at, the circle lights up; clicked, the config screen
// shows (its first page's dark background where the hill was), and leaving it
// by the right button writes the settings file. The title menu is left out.
class DemoMeter : public ::testing::TestWithParam<bool> {};

TEST_P(DemoMeter, ItsCircleLightsUpAndOpensTheConfigScreen) {
  const bool gdi = GetParam();
  GameFolder g(std::string("demo-meter") + (gdi ? "-gdi" : ""));
  g.Write("scr/_Open.scr", OpeningLines([](const std::string& line) { return line != "menu\r\n"; }));
  LinkDemo(g);
  const auto shots = PlayForShots(
      g, gdi,
      "0:wait@,300:move@512:300,400:click@512:300,400:wait@,300:click@512:300,300:wait@,300:move@780:20,"
      "1500:key@S,2700:click@780:20,4200:key@S,5400:rclick@512:300",
      2, {gdi ? "kaleno_gdi.ini" : "kaleno.ini"});
  ASSERT_EQ(shots.size(), 2u);
  const uint32_t lit = ShotPixel(shots[0], 780, 20);
  EXPECT_GE(lit >> 16, 0xE0u) << std::hex << lit;
  EXPECT_LE(lit & 0xFF, 0x80u) << std::hex << lit << ": the circle at rest is nearly white";
  for (auto [x, y] : {std::pair{100, 40}, {300, 60}, {500, 90}}) {
    const uint32_t p = ShotPixel(shots[1], x, y);
    EXPECT_NEAR(int(p >> 16), 0x21, 8) << std::hex << p << " at " << std::dec << x << "," << y;
    EXPECT_NEAR(int(p >> 8 & 0xFF), 0x29, 8) << std::hex << p;
    EXPECT_NEAR(int(p & 0xFF), 0x41, 8) << std::hex << p;
  }
  EXPECT_TRUE(g.Exists(gdi ? "kaleno_gdi.ini" : "kaleno.ini"));
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, DemoMeter, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "gdi" : "direct3d"; });

// The music loops: a file whose end is silent would pause the loop each time.
// The shipped files are decoded as the game decodes them; the last second is
// about as loud as the whole.
TEST(Demo, ItsMusicHasNoSilentTail) {
  CVorbis codec;
  ASSERT_TRUE(codec.Load("Vorbis.acm"));
  CArcFile sounds;
  ASSERT_TRUE(sounds.Open((kDemo + "/wav.dat").c_str(), false));
  for (const std::string name : {"bgm_demo", "bgm00"}) {
    ASSERT_TRUE(sounds.Find(("wav\\" + name + ".wav").c_str())) << name;
    std::vector<uint8_t> image(sounds.EntrySize());
    ASSERT_EQ(sounds.Read(image.data(), uint32_t(image.size())), image.size());
    CACM acm;
    ASSERT_TRUE(acm.OpenImage(std::move(image))) << name;
    WAVEFORMATEX format{};
    ASSERT_TRUE(acm.SuggestFormat(&format, sizeof format));
    uint32_t bytes = 0;
    ASSERT_TRUE(acm.ConvertAll(&bytes));
    std::vector<int16_t> pcm(bytes / 2);
    ASSERT_TRUE(acm.CopyOut(pcm.data(), bytes));
    const size_t second = size_t(format.nSamplesPerSec) * format.nChannels;
    ASSERT_GT(pcm.size(), 2 * second) << name;
    auto rms = [&](size_t from) {
      double sum = 0;
      for (size_t i = from; i < pcm.size(); ++i) sum += double(pcm[i]) * pcm[i];
      return std::sqrt(sum / double(pcm.size() - from));
    };
    const double whole = rms(0), last = rms(pcm.size() - second);
    EXPECT_GT(whole, 1000) << name;
    EXPECT_GT(last, whole / 3) << name << ": " << double(pcm.size()) / second << " s long";
  }
}

// A message line ends at its first blank (the rest would run as a command), and
// so do the texts of msg2 and def_sel: the demo's hold none.
TEST(Demo, ItsTextsHoldNoHalfWidthBlank) {
  const std::regex wordWithText("^(msg2|def_sel)[ \t]+(.*)$");
  int lines = 0;
  for (const auto& e : fs::directory_iterator(KALENO_DEMO_SOURCE "/scr")) {
    std::istringstream in(Utf8File(e.path()));
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::smatch m;
      std::string text;
      if (!line.empty() && static_cast<unsigned char>(line[0]) >= 0x80)
        text = line;
      else if (std::regex_match(line, m, wordWithText))
        text = m[2];
      else
        continue;
      ++lines;
      EXPECT_EQ(text.find_first_of(" \t"), std::string::npos) << e.path().filename() << ":" << n << ": " << line;
    }
  }
  EXPECT_GT(lines, 20);
}

// The menu's keyboard help finds a help file beside each program.
TEST(Demo, TheKeyboardHelpHasAFileForEachProgram) {
  EnsureQtApp();
  for (const char* program : {"kaleno", "kaleno_gdi"}) {
    SetProgramPath((kDemo + "/" + program).c_str());
    THelpForm help;
    EXPECT_NE(help.Text().find("Shift+F2"), std::string::npos) << program << ": " << help.Text();
  }
}

// Each line of the demo's keyboard help starts its explanation at one place, as
// the help window draws it: the explanation is what follows the line's last
// half-width blanks.
TEST(Demo, TheKeyboardHelpsSecondColumnLinesUp) {
  EnsureQtApp();
  SetProgramPath((kDemo + "/kaleno").c_str());
  THelpForm help;
  const QFontMetrics metrics(help.Memo1->font());
  std::set<int> starts;
  std::string lines;
  std::istringstream in(help.Text());
  std::string line;
  while (std::getline(in, line)) {
    const size_t last = line.find_last_of(' ');
    if (last == std::string::npos || line.find_first_not_of(' ') > last) continue;
    const int x = metrics.horizontalAdvance(QString::fromStdString(line.substr(0, last + 1)));
    starts.insert(x);
    lines += std::to_string(x) + " " + line + "\n";
  }
  EXPECT_EQ(starts.size(), 1u) << lines;
}
