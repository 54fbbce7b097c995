// The frame pump's sound side: music and the second effect channel give way to a
// voice and climb back after it; the extra effect channel falls silent.
#include <QEventLoop>
#include <QTimer>
#include <climits>
#include <functional>

#include "script/sound_commands_support.h"
#include "settings/host.h"

using PumpLowersMusic = SoundCommandTest;

TEST_F(PumpLowersMusic, MusicGivesWayToAVoiceAndClimbsBack) {
  OpenDevice();
  WriteTone("music", 10.0, 0.5, true);
  WriteTone("v_a0001", 0.2);
  VolumeBgm = 100;
  VolumeBgmOn = 1;
  BgmBgmDown = 1;
  BgmBgmDownRate = 2;
  SystemNoActive = 1;
  ASSERT_EQ(RunText("bgm1 music"), 1);
  CDSB& bgm = Ch(CHANNEL_BGM);
  ASSERT_TRUE(bgm.IsPlaying());
  ASSERT_EQ(bgm.GetVolume(), 100);

  // A voice plays: the music drops to 100 x 2 x 10 / 100 = 20.
  ASSERT_TRUE(Load("vo v_a0001\r\n"));
  ASSERT_EQ(script->ExecuteStatement(), 1);
  ASSERT_TRUE(AnyVoiceChannelPlays());
  PumpSound();
  EXPECT_EQ(bgm.GetVolume(), 20);

  // The voice ends: 3 % of the setting (3) per pass back up to 100.
  for (int i = CHANNEL_VOICE; i < CHANNEL_VOICE + VOICE_CHANNEL_COUNT; ++i) Ch(i).Release();
  std::vector<int> levels;
  for (int pass = 0; pass < 30 && bgm.GetVolume() < 100; ++pass) {
    PumpSound();
    levels.push_back(bgm.GetVolume());
  }
  ASSERT_GE(levels.size(), 3u);
  EXPECT_EQ(levels[0], 23);
  EXPECT_EQ(levels[1], 26);
  EXPECT_EQ(levels.back(), 100);
  EXPECT_EQ(levels.size(), 27u) << "20 + 26 x 3 = 98, then the last pass reaches the setting";

  // With the rate at 10 the music is not lowered.
  BgmBgmDownRate = 10;
  ASSERT_TRUE(Load("vo v_a0001\r\n"));
  ASSERT_EQ(script->ExecuteStatement(), 1);
  PumpSound();
  EXPECT_EQ(bgm.GetVolume(), 100);
  BgmBgmDownRate = 2;
  SystemNoActive = 0;
}

// A box opened inside a wait's pump holds that pump for as long as it is up;
// the frame timer keeps the sound going meanwhile: the fade goes on and the
// music goes on decoding.
TEST_F(PumpLowersMusic, SoundGoesOnUnderABoxOpenedInsideAWait) {
  OpenDevice();
  WriteTone("music", 10.0, 0.5, true);
  VolumeBgm = 255;
  VolumeBgmOn = 1;
  SystemNoActive = 1;
  // The option dialog's frame timer, as the program runs it.
  QTimer frameTimer;
  frameTimer.setInterval(17);
  QObject::connect(&frameTimer, &QTimer::timeout, [this] { script->FrameTimerTick(); });
  frameTimer.start();
  ASSERT_EQ(RunText("bgm1 music\r\nbgm_fo\r\n"), 1);
  CDSB& bgm = Ch(CHANNEL_BGM);
  ASSERT_EQ(bgm.FadeStep(), -2);

  int levelBefore = 0, levelAfter = 0;
  uint64_t decodedBefore = 0, decodedAfter = 0;
  SetBoxHook([&](const BoxRecord& r) {
    levelBefore = bgm.FadeLevel();
    decodedBefore = bgm.Decoded();
    QEventLoop modal;  // the box's own loop, as a real box runs it
    QTimer::singleShot(500, &modal, &QEventLoop::quit);
    modal.exec();
    levelAfter = bgm.FadeLevel();
    decodedAfter = bgm.Decoded();
    return DefaultBoxAnswer(r.type);
  });
  PostToMainLoop([] { ShowMessageBox(BoxOwner::MainWindow, "?", "?", MB_YESNO); });
  ASSERT_TRUE(Load("wait 0.1\r\n"));
  ASSERT_EQ(script->ExecuteStatement(), 1);
  // Between frames the timer's ticks fall inside the wait's own pumps: the
  // sound is not stepped twice as fast for them.
  SetBoxHook(nullptr);
  const int beforeWait = bgm.FadeLevel();
  const int64_t start = TickCount64();
  ASSERT_TRUE(Load("wait 0.5\r\n"));
  ASSERT_EQ(script->ExecuteStatement(), 1);
  const int64_t frames = (TickCount64() - start) / 16 + 2;
  EXPECT_GE(bgm.FadeLevel(), beforeWait - 2 * frames) << "at most one step a frame";
  frameTimer.stop();
  // About 29 ticks of 17 ms, 2 levels each; a stalled sound moves one step at most.
  EXPECT_LE(levelAfter, levelBefore - 2 * 15) << levelBefore << " -> " << levelAfter;
  EXPECT_GT(decodedAfter, decodedBefore);
  EXPECT_FALSE(script->PumpRunning);
  SystemNoActive = 0;
}

namespace {
// Whether another program is in front, as the window would answer.
bool g_applicationActive = true;
void ApplicationState(bool active) { g_applicationActive = active; }
}  // namespace

// Each pass of the pump over music, the second effect channel and the extra
// effect channel: a voice silences the extra effect and lowers the other two;
// after it they climb back by 3 % of their settings a pass; in the background
// everything falls silent and voices are let go, and in front again silenced
// effects return at once while the music climbs.
TEST_F(PumpLowersMusic, TheSoundRulesOfEachPass) {
  OpenDevice();
  WriteTone("music", 10.0, 0.5, true);
  WriteTone("amb", 10.0, 0.5, true);
  WriteTone("rain", 10.0, 0.5, true);
  WriteTone("v_a0001", 5.0);
  VolumeBgm = 100, VolumeSe = 80, VolumeSeX = 60;
  VolumeBgmOn = VolumeSeOn = VolumeSeXOn = 1;
  VolumeSexOff = 0;
  BgmBgmDown = 1;
  BgmBgmDownRate = 5;
  TMainFormState form;
  MainForm = &form;
  const THost oldHost = Host;
  Host.ApplicationActive = [] { return g_applicationActive; };
  ApplicationState(true);
  ASSERT_EQ(RunText("bgm1 music\r\nse_bgm1 amb\r\nsex rain\r\n"), 1);
  CDSB& bgm = Ch(CHANNEL_BGM);
  CDSB& seBgm = Ch(CHANNEL_SE_BGM);
  CDSB& seX = Ch(CHANNEL_SE_X);

  struct Pass {
    const char* what;
    std::function<void()> before;
    int bgm, seBgm, seX;
    bool voice;
  } passes[] = {
      {"nothing speaks", [] {}, 100, 80, 60, false},
      {"a voice: the extra effect falls silent, the others to half",
       [&] {
         ASSERT_TRUE(Load("vo v_a0001\r\n"));
         ASSERT_EQ(script->ExecuteStatement(), 1);
       },
       50, 40, 0, true},
      {"the voice goes on", [] {}, 50, 40, 0, true},
      {"the voice ends: 3 % of each setting a pass",
       [&] {
         for (int i = CHANNEL_VOICE; i < CHANNEL_VOICE + VOICE_CHANNEL_COUNT; ++i) Ch(i).Release();
       },
       53, 42, 1, false},
      {"and again", [] {}, 56, 44, 2, false},
      {"another voice", [&] { ASSERT_EQ(RunText("vo v_a0001\r\n"), 1); }, 50, 40, 0, true},
      {"in the background: silence, voices let go", [] { ApplicationState(false); }, 0, 0, 0,
       false},
      {"in front again: the effect at once, the music climbs", [] { ApplicationState(true); }, 3,
       80, 1, false},
      {"the extra effect kept off by its switch",
       [&] {
         VolumeSexOff = 1;
         seX.SetVolume(0, true);
       },
       6, 80, 0, false},
  };
  for (const Pass& p : passes) {
    SCOPED_TRACE(p.what);
    p.before();
    PumpSound();
    EXPECT_EQ(bgm.GetVolume(), p.bgm);
    EXPECT_EQ(seBgm.GetVolume(), p.seBgm);
    EXPECT_EQ(seX.GetVolume(), p.seX);
    EXPECT_EQ(AnyVoiceChannelPlays(), p.voice);
  }
  VolumeSexOff = 0;
  MainForm = nullptr;
  Host = oldHost;
}

// Levels and the lowering rate from a hand-edited settings file may be any int:
// the pump's arithmetic holds them to their ranges (0..255, 0..10 tenths).
TEST_F(PumpLowersMusic, SettingsAtTheEndsOfTheirRangeLowerAndRaiseSafely) {
  OpenDevice();
  WriteTone("music", 10.0, 0.5, true);
  WriteTone("v_a0001", 5.0);
  VolumeBgmOn = 1;
  BgmBgmDown = 1;
  SystemNoActive = 1;
  struct Case {
    int32_t bgm, rate;
    int underVoice, after;  // the music's level with a voice, then one pass after it
  } cases[] = {
      {INT_MAX, INT_MAX, 255, 255}, {INT_MAX, 5, 127, 255},  {715827883, 2, 51, 255},
      {100, INT_MAX, 100, 100},     {100, INT_MIN, 0, 3},    {INT_MIN, 5, 0, 0},
      {-715827883, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bgm << " " << c.rate);
    VolumeBgm = 100;
    ASSERT_EQ(RunText("bgm1 music\r\n"), 1);
    CDSB& bgm = Ch(CHANNEL_BGM);
    VolumeBgm = c.bgm;
    BgmBgmDownRate = c.rate;
    ASSERT_EQ(RunText("vo v_a0001\r\n"), 1);
    PumpSound();
    EXPECT_EQ(bgm.GetVolume(), c.underVoice);
    for (int i = CHANNEL_VOICE; i < CHANNEL_VOICE + VOICE_CHANNEL_COUNT; ++i) Ch(i).Release();
    PumpSound();
    EXPECT_EQ(bgm.GetVolume(), c.after);
  }
  VolumeBgm = 100;
  BgmBgmDownRate = 2;
  SystemNoActive = 0;
}

// The program's main loop is a posted call, and the frame timer may tick before
// it runs. Qt delivers no tick while a tick's handler runs, so the main loop
// must not start inside a tick: the timer's ticks go on under it.
TEST_F(PumpLowersMusic, TheFrameTimerTicksOnUnderTheMainLoop) {
  ASSERT_TRUE(Load("N\r\n"));
  QTimer frameTimer;
  frameTimer.setInterval(17);
  int ticks = 0, ticksUnderLoop = 0;
  bool mainLoopRan = false;
  QEventLoop program;
  auto mainLoop = [&] {
    // Statements dispatching messages, as the main loop's do.
    const int64_t end = TickCount64() + 400;
    const int before = ticks;
    while (TickCount64() < end) {
      script->PumpFrame();
      SleepMs(5);
    }
    ticksUnderLoop = ticks - before;
    mainLoopRan = true;
    program.quit();
  };
  // The first tick finds the main loop posted and not yet run.
  QObject::connect(&frameTimer, &QTimer::timeout, [&] {
    if (ticks++ == 0) PostToMainLoop(mainLoop);
  });
  QObject::connect(&frameTimer, &QTimer::timeout, [this] { script->FrameTimerTick(); });
  frameTimer.start();
  QTimer::singleShot(5000, &program, &QEventLoop::quit);
  program.exec();
  frameTimer.stop();
  ASSERT_TRUE(mainLoopRan);
  // About 23 ticks in 400 ms; a loaded machine may lose many, never all.
  EXPECT_GE(ticksUnderLoop, 3);
}
