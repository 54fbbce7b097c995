// The frame pump's sound side: music and the second effect channel give way to a
// voice and climb back after it; the extra effect channel falls silent.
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
