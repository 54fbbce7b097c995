// The movie and midi words through the interpreter: generated clips shown on the
// display (GDI), their sound and the MIDI synthesiser heard in the mix of SDL's
// disk driver, and the ways a movie ends.
#include <algorithm>
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "fixtures/bmp_writer.h"
#include "fixtures/midi_writer.h"
#include "graphics/movie.h"
#include "platform/midi.h"
#include "platform/module.h"
#include "script/sound_commands_support.h"
#include "tools/moviegen/movie_writer.h"

namespace {
// The clock the movie runs by: real or moved by its own sleeps. Each sleep also
// looks at the frame and may press something.
int64_t g_now = 0;
bool g_realTime = false;
std::chrono::steady_clock::time_point g_realStart;
struct Seen {
  int64_t ms;
  uint32_t rgb;
};
std::vector<Seen> g_seen;
int64_t g_pressAt = -1;   // INPUT_DECIDE pressed from then
int64_t g_buttonAt = -1;  // the left button down from then
bool g_buttonHeldBefore = false;
// A menu opened from then (posted, so the wait's pump opens it) and kept up for
// g_menuFor ms, with the frame timer ticking under it.
int64_t g_menuAt = -1;
int64_t g_menuFor = 0;
std::vector<Seen> g_seenUnderMenu;
void HoldMenu();

int64_t Now() {
  if (g_realTime)
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_realStart).count();
  return g_now;
}

void Sleep(int64_t ms) {
  if (g_realTime)
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  else
    g_now += ms;
  if (Display && Display->FrameBits()) g_seen.push_back({Now(), Display->FrameBits()[300 * 1024 + 512] & 0xFFFFFF});
  if (g_pressAt >= 0 && Now() >= g_pressAt) {
    InputPressedMask |= INPUT_DECIDE;
    g_pressAt = -1;
  }
  if (g_menuAt >= 0 && Now() >= g_menuAt) {
    g_menuAt = -1;
    PostToMainLoop(HoldMenu);
  }
}

void HoldMenu() {
  const int64_t end = Now() + g_menuFor;
  while (Now() < end) {
    g_now += 17;
    Script->FrameTimerTick();
    if (Display && Display->FrameBits()) g_seenUnderMenu.push_back({Now(), Display->FrameBits()[300 * 1024 + 512] & 0xFFFFFF});
  }
}

bool ButtonDown() { return g_buttonHeldBefore || (g_buttonAt >= 0 && Now() >= g_buttonAt); }



// RMS of each tenth of a second of an interleaved stereo mix.
std::vector<double> Tenths(const std::vector<int16_t>& mix) {
  std::vector<double> out;
  for (size_t at = 0; at + 8820 <= mix.size(); at += 8820) out.push_back(Rms(mix.data() + at, 8820));
  return out;
}
}  // namespace

class MovieCommands : public SoundCommandTest {
 protected:
  void SetUp() override {
    SoundCommandTest::SetUp();
    Keep(MoviePlay);
    MoviePlay = 1;
    g_now = 0;
    g_realTime = false;
    g_seen.clear();
    g_pressAt = g_buttonAt = g_menuAt = -1;
    g_buttonHeldBefore = false;
    g_seenUnderMenu.clear();
    SetClockHook(Now, Sleep);
    SetLeftButtonHook(ButtonDown);
    SetModuleFolder(KALENO_MODULE_DIR);
    OpenDisplay();
  }
  void TearDown() override {
    // The synthesiser leaves the mix before the device goes.
    script->ReleaseMidi();
    SetLeftButtonHook(nullptr);
    unsetenv("KALENO_SOUNDFONT");
    SetModuleFolder(KALENO_MODULE_DIR);
    SoundCommandTest::TearDown();
  }

  void WriteClip(const std::string& name, MovieRecipe recipe) {
    std::string error;
    ASSERT_TRUE(WriteMpegMovie(dir.Path() + "/" + name, recipe, &error)) << error;
  }
  // One second of red, then one of blue, without sound.
  void WriteRedBlue(const std::string& name = "clip.mpg") { WriteClip(name, FlatColourMovie({0xFF0000, 0x0000FF}, 25)); }

  // Runs the text; the movie clock's milliseconds it took.
  int64_t Timed(const std::string& text, int expectResult = 1) {
    const int64_t start = Now();
    EXPECT_EQ(RunText(text), expectResult) << text;
    return Now() - start;
  }
};

// The clip's colours reach the display in their seconds; the statement after the
// movie runs when it ends; music, voices and effects are gone and the movie's
// own sound is mixed, while the second-loop effect plays on.
TEST_F(MovieCommands, TheClipIsShownInItsColoursAndItsSoundReplacesTheMusic) {
  OpenDevice(true, 20);  // about real time: the mix follows the clock
  g_realTime = true;
  g_realStart = std::chrono::steady_clock::now();
  WriteTone("bgm_a", 1.0, 0.02, true);
  WriteTone("se_loop", 1.0, 0.02);
  MovieRecipe clip = FlatColourMovie({0xFF0000, 0x0000FF}, 25);
  clip.toneHz = 440;
  WriteClip("clip.mpg", clip);
  ASSERT_EQ(RunText("bgm1 bgm_a\r\nse_bgm1 se_loop\r\nA=1\r\n"), 1);
  ASSERT_TRUE(Ch(CHANNEL_BGM).IsPlaying());
  const int64_t start = Now();
  ASSERT_EQ(RunText("movie clip\r\nB=1\r\n"), 1);
  const int64_t took = Now() - start;
  EXPECT_EQ(Var('B'), 1);
  EXPECT_GE(took, 1900);
  EXPECT_LT(took, 3500);
  // The movie's clock starts once the file is open: at its first picture.
  ASSERT_FALSE(g_seen.empty());
  const int64_t first = g_seen.front().ms;
  EXPECT_LT(first - start, 1000);
  int red = 0, blue = 0;
  for (const Seen& s : g_seen) {
    const int64_t t = s.ms - first;
    if (t > 150 && t < 850) {
      EXPECT_TRUE(NearRgb(s.rgb, 0xFF0000, 8)) << t << "ms: " << std::hex << s.rgb;
      ++red;
    }
    if (t > 1150 && t < 1850) {
      EXPECT_TRUE(NearRgb(s.rgb, 0x0000FF, 8)) << t << "ms: " << std::hex << s.rgb;
      ++blue;
    }
  }
  EXPECT_GT(red, 10);
  EXPECT_GT(blue, 10);
  EXPECT_EQ(std::string(SaveData.BgmName), "");
  EXPECT_FALSE(Ch(CHANNEL_BGM).IsPlaying());
  EXPECT_TRUE(Ch(CHANNEL_SE_BGM).IsPlaying());
  EXPECT_EQ(MoviePlayer, nullptr);

  std::vector<double> tenths = Tenths(CloseAndReadMix());
  int loud = 0;
  for (double r : tenths) loud += r > 4000;  // the tone (12000) far above the quiet loops
  EXPECT_GE(loud, 12) << "about two seconds of the movie's sound";
}

// A decide press or a fresh press of the left button on the picture ends the
// movie on the next frame, and the press is used up; a button held since before
// the movie or pressed outside the picture does not end it.
TEST_F(MovieCommands, APressEndsTheMovieAndIsUsedUp) {
  WriteRedBlue();
  struct Case {
    const char* what;
    int64_t pressAt, buttonAt;
    bool heldBefore;
    int32_t x, y;
    bool ends;
  } cases[] = {
      {"decide key", 500, -1, false, 5000, 5000, true},
      {"click in the lower right of the picture", -1, 500, false, 1023, 599, true},
      {"click right of the picture", -1, 500, false, 1024, 300, false},
      {"button held from before", -1, -1, true, 500, 300, false},
  };
  for (const Case& c : cases) {
    g_pressAt = c.pressAt < 0 ? -1 : Now() + c.pressAt;
    g_buttonAt = c.buttonAt < 0 ? -1 : Now() + c.buttonAt;
    g_buttonHeldBefore = c.heldBefore;
    script->MouseX = c.x;
    script->MouseY = c.y;
    const int64_t took = Timed("movie clip\r\nA=7\r\n");
    if (c.ends) {
      EXPECT_GE(took, 500) << c.what;
      EXPECT_LT(took, 600) << c.what;
    } else {
      EXPECT_GE(took, 1950) << c.what;
    }
    EXPECT_EQ(InputPressedMask, 0u) << c.what << ": the next click wait needs a new press";
    EXPECT_EQ(Var('A'), 7) << c.what;
    SaveData.Vars[0] = 0;
  }
  g_buttonHeldBefore = false;
}

// A menu or dialog opened during the movie holds its wait; the frame timer
// shows the pictures as they fall due meanwhile, and the movie still ends on
// time.
TEST_F(MovieCommands, ThePicturesGoOnUnderAMenu) {
  Keep(DisplayDrawWait);
  DisplayDrawWait = 3;
  WriteRedBlue();
  const int64_t start = Now();
  g_menuAt = start + 300;
  g_menuFor = 1200;
  const int64_t took = Timed("movie clip\r\nA=7\r\n");
  EXPECT_EQ(Var('A'), 7);
  EXPECT_GE(took, 1950);
  EXPECT_LT(took, 2100);
  ASSERT_FALSE(g_seenUnderMenu.empty()) << "the wait opened the menu";
  int red = 0, blue = 0;
  for (const Seen& s : g_seenUnderMenu) {
    // The movie's first picture came within a frame of the start.
    const int64_t t = s.ms - start;
    if (t < 950) red += NearRgb(s.rgb, 0xFF0000, 8);
    if (t > 1100) blue += NearRgb(s.rgb, 0x0000FF, 8);
  }
  EXPECT_GT(red, 20);
  EXPECT_GT(blue, 10) << "the second second's picture was shown under the menu";
}

// Missing and undecodable movies end at once, never on a black wait; only the
// second behaviour reports the undecodable one. A name without a dot gets
// ".mpg"; one with a dot is used as it stands; with movies off nothing plays and
// the music goes on.
TEST_F(MovieCommands, MissingBrokenAndNamedMovies) {
  std::mt19937 random(3);
  std::string noise(2048, '\0');
  for (char& c : noise) c = char(random());
  WriteBytes(dir.Path() + "/broken.mpg", noise);
  for (int mode : {1, 2}) {
    MoviePlay = mode;
    g_scriptErrors.clear();
    const auto real = std::chrono::steady_clock::now();
    EXPECT_EQ(Timed("movie missing\r\nmovie broken\r\nA=1\r\n"), 0) << mode;
    EXPECT_LT(std::chrono::steady_clock::now() - real, std::chrono::seconds(1)) << mode;
    EXPECT_EQ(Var('A'), 1);
    if (mode == 1) {
      EXPECT_TRUE(g_scriptErrors.empty());
    } else {
      ASSERT_EQ(g_scriptErrors.size(), 1u);
      EXPECT_EQ(g_scriptErrors[0].message, "ＭＣＩエラー ");
      EXPECT_EQ(g_scriptErrors[0].script, "MCIError");
      EXPECT_EQ(g_scriptErrors[0].line, 11330);
      EXPECT_FALSE(g_scriptErrors[0].source.empty()) << "the decoder's reason";
    }
    EXPECT_EQ(InputPressedMask, 0u);
  }

  MoviePlay = 1;
  WriteRedBlue("intro.dat");
  EXPECT_EQ(Timed("movie intro\r\n"), 0) << "intro.mpg does not exist";
  EXPECT_GE(Timed("movie intro.dat\r\n"), 1950);
  EXPECT_TRUE(!g_seen.empty() && NearRgb(g_seen.back().rgb, 0x0000FF, 8)) << "ends on its last picture";

  OpenDevice();
  WriteTone("bgm_a", 1.0, 1.0, true);
  MoviePlay = 0;
  EXPECT_EQ(Timed("bgm1 bgm_a\r\nmovie intro.dat\r\nA=5\r\n"), 0);
  EXPECT_EQ(Var('A'), 5);
  EXPECT_TRUE(Ch(CHANNEL_BGM).IsPlaying());
  EXPECT_EQ(std::string(SaveData.BgmName), "bgm_a");
}

// midi starts the file and goes on at once; the note is heard in the mix and
// dies away; a second midi replaces the first; missing files are reported and
// passed; fast-forward plays nothing; a file that is not MIDI ends the program.
TEST_F(MovieCommands, MidiPlaysInTheMixAndTheScriptGoesOn) {
  OpenDevice(true, 20);  // about real time: the mix follows the clock
  g_realTime = true;
  g_realStart = std::chrono::steady_clock::now();
  WriteBytes(dir.Path() + "/song.mid", OneNoteMidi(192));  // a second
  ASSERT_EQ(RunText("midi song\r\nmidi song\r\nmidi missing\r\nA=1\r\n"), 1);
  EXPECT_EQ(Var('A'), 1);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"ファイルが存在しない missing.mid"}));
  ASSERT_NE(script->Midi, nullptr);
  EXPECT_TRUE(script->Midi->IsPlaying()) << "the script did not wait for the music";
  // Positions are counted in the mix, which runs a little ahead of real time.
  const size_t started = size_t(SoundDevice->Device()->MixedFrames()) / 4410;
  MixOn(44100 * 2);
  for (int i = 0; i < 100 && script->Midi->IsPlaying(); ++i) MixOn(4410);
  EXPECT_FALSE(script->Midi->IsPlaying());
  MixOn(44100);
  script->ReleaseMidi();
  std::vector<double> tenths = Tenths(CloseAndReadMix());
  ASSERT_GE(tenths.size(), started + 25);
  // By the time the script has gone on, the note is in the mix (it may already
  // have been mixed whole on a slow machine: the disk driver does not wait).
  EXPECT_GT(*std::max_element(tenths.begin(), tenths.begin() + started + 2), 100) << "heard at once";
  EXPECT_LT(tenths.back(), 5) << "silent after the note";

  g_scriptErrors.clear();
  script->FastForward = 1;
  EXPECT_EQ(RunText("midi song\r\nA=2\r\n"), 1);
  EXPECT_EQ(script->Midi, nullptr);
  script->FastForward = 0;

  OpenDevice();
  WriteBytes(dir.Path() + "/bad.mid", "MThd\0\0\0\6garbage");
  WriteBytes(dir.Path() + "/empty.mid", "");
  for (const char* name : {"bad", "empty"}) {
    g_scriptErrors.clear();
    SaveData.Vars[0] = 0;
    EXPECT_EQ(RunText(std::string("midi ") + name + "\r\nA=3\r\n"), 0) << name;
    ASSERT_EQ(g_scriptErrors.size(), 1u) << name;
    EXPECT_EQ(g_scriptErrors[0].message, "ＭＣＩエラー ");
    EXPECT_EQ(g_scriptErrors[0].line, 11455) << name << ": the file does not open";
    EXPECT_NE(Var('A'), 3);
  }
}

// Without a soundfont the file opens but cannot play: the game goes on without
// its MIDI music, told once why. A file that is not MIDI still fails to open.
TEST_F(MovieCommands, AMissingSoundFontIsReportedOnce) {
  OpenDevice();
  setenv("KALENO_SOUNDFONT", (dir.Path() + "/none.sf2").c_str(), 1);
  WriteBytes(dir.Path() + "/song.mid", OneNoteMidi());
  EXPECT_EQ(RunText("midi song\r\nmidi song\r\nA=1\r\n"), 1);
  EXPECT_EQ(Var('A'), 1);
  ASSERT_EQ(g_scriptErrors.size(), 1u);
  EXPECT_EQ(g_scriptErrors[0].message, "ＭＣＩエラー ");
  EXPECT_EQ(g_scriptErrors[0].script, "MCIError");
  EXPECT_EQ(g_scriptErrors[0].line, 11463);
  EXPECT_NE(g_scriptErrors[0].source.find("none.sf2"), std::string::npos);
  EXPECT_EQ(script->Midi, nullptr);

  WriteBytes(dir.Path() + "/bad.mid", "MThd\0\0\0\6garbage");
  EXPECT_EQ(RunText("midi bad\r\nA=2\r\n"), 0);
  ASSERT_EQ(g_scriptErrors.size(), 2u);
  EXPECT_EQ(g_scriptErrors[1].line, 11455);
}

// An installation without the synthesiser's module loses its MIDI music, not its
// game: told once, like a missing soundfont.
TEST_F(MovieCommands, AMissingMidiModuleIsReportedOnce) {
  OpenDevice();
  SetModuleFolder(dir.Path());
  WriteBytes(dir.Path() + "/song.mid", OneNoteMidi());
  EXPECT_EQ(RunText("midi song\r\nmidi song\r\nA=1\r\n"), 1);
  EXPECT_EQ(Var('A'), 1);
  ASSERT_EQ(g_scriptErrors.size(), 1u);
  EXPECT_EQ(g_scriptErrors[0].message, "ＭＣＩエラー ");
  EXPECT_NE(g_scriptErrors[0].source.find("kaleno_midi.so"), std::string::npos) << g_scriptErrors[0].source;
  EXPECT_EQ(script->Midi, nullptr);
}

// An installation without the movie player's module loses its movies, not its
// game: the first movie is reported (in either behaviour) and ends the sound as a
// movie does, the next passes in silence, and the script goes on at once.
TEST_F(MovieCommands, AMissingMovieModuleIsReportedOnce) {
  OpenDevice();
  SetModuleFolder(dir.Path());
  WriteTone("bgm_a", 1.0, 0.02, true);
  WriteRedBlue();
  for (int behaviour : {1, 2}) {
    MoviePlay = behaviour;
    script->MovieUnavailable = false;
    g_scriptErrors.clear();
    SaveData.Vars[0] = 0;
    ASSERT_EQ(RunText("bgm1 bgm_a\r\n"), 1);
    const int64_t took = Timed("movie clip\r\nbgm1 bgm_a\r\nmovie clip\r\nA=2\r\n");
    EXPECT_LT(took, 500) << behaviour;
    EXPECT_EQ(Var('A'), 2) << behaviour;
    ASSERT_EQ(g_scriptErrors.size(), 1u) << behaviour;
    EXPECT_EQ(g_scriptErrors[0].message, "ＭＣＩエラー ");
    EXPECT_EQ(g_scriptErrors[0].line, 11330);
    EXPECT_NE(g_scriptErrors[0].source.find("kaleno_video.so"), std::string::npos) << g_scriptErrors[0].source;
    EXPECT_EQ(std::string(SaveData.BgmName), "") << behaviour;
    EXPECT_FALSE(Ch(CHANNEL_BGM).IsPlaying()) << behaviour;
    EXPECT_EQ(MoviePlayer, nullptr);
  }
}
