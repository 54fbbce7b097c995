// A voiced opening script run by the program, its mix recorded by SDL's disk driver.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "fixtures/game_folder.h"
#include "fixtures/wave_writer.h"
#include "sound/ds.h"

// The voice plays to its end under vo_wait at the voice level the settings
// give (VolumeVoice 100, the heroine at 255); a missing effect is a script
// error and the program goes on; a bad mode word ends it without asking.
TEST(SoundScript, AVoicedScriptIsHeardAndItsFaultsReachTheDebugWindow) {
  GameFolder g("sound-script");
  const std::string tone = PcmWave(Sine(441, 1.0, 13230, 2, 44100), 2, 44100);
  g.Write("wav/v_a0001.wav", tone);
  g.Write("wav/bgm_x.wav", tone);
  g.Write("scr/_Open.scr", "N\r\nvo v_a0001\r\nvo_wait\r\nse2 missing\r\nbgm bgm_x WRONG\r\nA=1\r\n");
  const std::string mixPath = g.Path() + "/mix.raw";
  auto r = g.Run({"OpenDebugMode"}, "", false, 20000,
                 {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + mixPath, "SDL_DISKAUDIODELAY=2"});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0);
  const std::vector<std::string> debug = BoxTexts(r.boxes, "Debug");
  EXPECT_EQ(debug, (std::vector<std::string>{"_Open(4)\\nファイルが存在しない wav\\missing.wav\\nse2 missing",
                                             "_Open(5)\\nパラメータが不正 WRONG\\nbgm bgm_x WRONG"}));

  std::vector<int16_t> mix = Samples16(ReadBytes(mixPath));
  size_t loud = 0;
  int peak = 0;
  for (int16_t v : mix) {
    peak = std::max(peak, std::abs(int(v)));
    if (std::abs(int(v)) > 1000) ++loud;
  }
  const int level = 100 * 255 >> 8;
  EXPECT_NEAR(peak, std::lround(32767 * std::pow(10.0, VolumeTable[level] / 2000.0)), 2);
  EXPECT_GT(loud, 13230u) << "the whole voice, both sides";
}
