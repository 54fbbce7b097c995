// The frame pump's sound side: music and the second effect channel give way to a
// voice and climb back after it; the extra effect channel falls silent.
#include "script/sound_commands_support.h"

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
