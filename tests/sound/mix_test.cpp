// What the channels sound like: the mix as SDL's disk driver writes it.
#include <cmath>
#include <cstdlib>

#include "platform/acm.h"
#include "sound/sound_support.h"

namespace {
// Plays sounds through the mixer on SDL's disk driver and checks the file it leaves, sample by
// sample where the result must be exact. Each test opens the device, writes its sound under wav/,
// then loads and plays it on a channel, waiting by mixed frames. CloseAndReadMix comes after the
// last use of a channel, since it deletes the channels and the device before it reads the file.
// Runs, PeakPlateaus and FirstSound then pick the sounds out of the silence around them.
struct SoundRun {
  size_t start, frames;  // in output frames
  int peak;
};

// Stretches of sound separated by at least `gap` silent frames (stereo output).
std::vector<SoundRun> Runs(const std::vector<int16_t>& mix, size_t gap = 2000) {
  std::vector<SoundRun> runs;
  // Starting with `quiet` equal to `gap` lets the first sounding frame open a run even at frame 0,
  // so runs.back() below never meets an empty vector.
  size_t frames = mix.size() / 2, quiet = gap;
  for (size_t i = 0; i < frames; ++i) {
    int a = std::max(std::abs(int(mix[2 * i])), std::abs(int(mix[2 * i + 1])));
    if (a == 0) {
      ++quiet;
      continue;
    }
    if (quiet >= gap) runs.push_back({i, 0, 0});
    quiet = 0;
    // The length reaches to the latest sounding frame, so short silences inside count and trailing
    // ones do not: sound in frames 10 to 19 and at 50 gives start 10 and 41 frames.
    runs.back().frames = i + 1 - runs.back().start;
    runs.back().peak = std::max(runs.back().peak, a);
  }
  return runs;
}

// The table holds hundredths of a decibel, hence the 2000 for an amplitude: an entry of -600 gives
// a factor of about 0.501, and a full-scale peak near 16422.
int Expected(double amplitude, int level) { return int(std::lround(32767 * amplitude * std::pow(10.0, VolumeTable[level] / 2000.0))); }
}  // namespace

class MixTest : public SoundTest {
 protected:
  // Plays a loaded channel once and waits until it has ended and been mixed out.
  void PlayOnceToTheEnd(CDSB* ch) {
    ASSERT_TRUE(ch->Play(false));
    ASSERT_TRUE(WaitUntil([&] { return !ch->IsPlaying(); }));
    // 4096 more frames exceed the 2000-frame gap of Runs, so successive plays come out as separate
    // runs.
    MixOn(4096);
  }
};

TEST_F(MixTest, LevelsScaleTheSoundAsTheTableSays) {
  OpenDevice(true);
  const std::vector<int16_t> sine = Sine(441, 1.0, 11025, 2, 44100);
  WriteWav("sine.wav", PcmWave(sine, 2, 44100));
  CDSB* ch = Channels[CHANNEL_SE];
  ASSERT_TRUE(ch->Load("wav\\sine.wav"));
  struct Case {
    int level, master;
  } cases[] = {{255, 255}, {127, 255}, {255, 127}, {50, 255}};
  for (const Case& c : cases) {
    ASSERT_TRUE(ch->SetVolume(c.level, true));
    SoundDevice->SetVolume(c.master);
    PlayOnceToTheEnd(ch);
    uint32_t at;
    ch->Buffer()->GetCurrentPosition(&at, nullptr);
    EXPECT_EQ(at, 0u) << "a sound played once rewinds";
  }
  std::vector<int16_t> mix = CloseAndReadMix();
  std::vector<SoundRun> runs = Runs(mix);
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].peak, 32767);
  EXPECT_NEAR(runs[1].peak, 16384, 2) << "-6 dB is half scale";
  EXPECT_NEAR(runs[2].peak, 16384, 2) << "the master volume scales the same way";
  EXPECT_NEAR(runs[3].peak, Expected(1.0, 50), 2);
  // At full level the mix is the sound itself, played once: no more, no less.
  const size_t first = runs[0].start - 1;  // the sine starts on a zero sample
  ASSERT_GE(mix.size(), (first + 11025) * 2);
  EXPECT_TRUE(std::equal(sine.begin(), sine.end(), mix.begin() + long(first * 2)));
  // The first of the 11025 frames is zero and so counts as silence, which leaves 11024.
  for (const SoundRun& r : runs) EXPECT_NEAR(double(r.frames), 11024, 1);
}

TEST_F(MixTest, OtherFormatsAreResampledToTheOutput) {
  // 8-bit mono at 22050 Hz: twice as many output frames, the same tone.
  OpenDevice(true);
  WaveParts p;
  p.channels = 1;
  p.bits = 8;
  p.rate = 22050;
  const uint32_t frames = 4410;
  // Unsigned 8-bit sound rests at 128. The half-sample offset makes the first value 128 + 7
  // instead of silence, so the run begins with the first frame.
  for (uint32_t i = 0; i < frames; ++i)
    p.data += char(uint8_t(128 + std::lround(100 * std::sin(2 * M_PI * 500 * (i + 0.5) / 22050))));
  WriteWav("low.wav", BuildWave(p));
  CDSB* ch = Channels[CHANNEL_SE];
  ASSERT_TRUE(ch->Load("wav\\low.wav"));
  ASSERT_TRUE(ch->SetVolume(255, true));
  PlayOnceToTheEnd(ch);
  std::vector<int16_t> mix = CloseAndReadMix();
  std::vector<SoundRun> runs = Runs(mix);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_NEAR(double(runs[0].frames), 2.0 * frames, 2);
  EXPECT_NEAR(runs[0].peak, 100 * 256, 256);
  int crossings = 0;
  // Each frame is compared with the one before it, so the count starts one frame in.
  for (size_t i = runs[0].start + 1; i < runs[0].start + runs[0].frames; ++i) {
    EXPECT_EQ(mix[2 * i], mix[2 * i + 1]) << "mono reaches both sides";
    if ((mix[2 * i] < 0) != (mix[2 * i - 2] < 0)) ++crossings;
  }
  EXPECT_NEAR(crossings, 200, 2) << "500 Hz for 0.2 s";
}

TEST_F(MixTest, FadeOutStepsDownPerUpdateThenFallsSilent) {
  OpenDevice(true);
  WriteWav("loop.wav", PcmWave(Sine(441, 1.0, 44100, 2, 44100), 2, 44100));
  CDSB* ch = Channels[CHANNEL_SE];
  ASSERT_TRUE(ch->Load("wav\\loop.wav"));
  ASSERT_TRUE(ch->SetVolume(100, true));
  ASSERT_TRUE(ch->Play(true));
  MixOn(4096);
  // From 100 in steps of -20, four updates give 80, 60, 40 and 20; the fifth reaches 0 and drops
  // the buffer.
  ch->StartFadeOut(100, -20);
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(ch->Update(false));
    MixOn(4096);
  }
  EXPECT_FALSE(ch->HasBuffer());
  std::vector<int16_t> mix = CloseAndReadMix();
  // One period of the tone is 100 frames, so every sounding 512-frame window holds a full peak.
  // The frames mixed after the last update give the sixth, silent plateau.
  std::vector<int> plateaus = PeakPlateaus(mix, 512);
  ASSERT_EQ(plateaus.size(), 6u);
  const int levels[] = {100, 80, 60, 40, 20};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(plateaus[i], Expected(1.0, levels[i]), 40) << levels[i];
  EXPECT_EQ(plateaus[5], 0);
}

TEST_F(MixTest, StreamedVorbisPlaysAsTheReferenceDecodesItAndLoops) {
  RegisterCodec();
  // Real-time pacing: a second of music per update is far ahead of playback.
  OpenDevice(true, 23);
  std::vector<int16_t> music(size_t(44100 * 2.2) * 2);
  for (size_t i = 0; i < music.size() / 2; ++i) {
    double t = double(i) / 44100;
    music[2 * i] = int16_t(std::lround(12000 * std::sin(2 * M_PI * 330 * t) + 6000 * std::sin(2 * M_PI * 1700 * t)));
    music[2 * i + 1] = int16_t(std::lround(12000 * std::sin(2 * M_PI * 495 * t)));
  }
  std::string ogg = EncodeVorbis(PcmWave(music, 2, 44100), dir.Path());
  ASSERT_FALSE(ogg.empty()) << "oggenc (vorbis-tools) is needed";
  const std::vector<int16_t> reference = ReferenceDecode(ogg);
  WriteWav("bgm.wav", VorbisWave(ogg, WAVE_FORMAT_VORBIS1));

  CDSB* ch = Channels[CHANNEL_BGM];
  ASSERT_TRUE(ch->LoadMusic("wav\\bgm.wav"));
  ASSERT_TRUE(ch->SetVolume(255, true));
  ASSERT_TRUE(ch->Play(true));
  // The wait covers the whole music and 22050 frames more, enough for the 20000 samples (10000
  // frames) compared after the loop point.
  uint64_t start = SoundDevice->Device()->MixedFrames();
  // The frame pump: one update per 1/60 s of sound.
  while (SoundDevice->Device()->MixedFrames() < start + reference.size() / 2 + 22050) {
    MixOn(735);
    ASSERT_TRUE(ch->Update(true));
  }
  EXPECT_FALSE(ch->IsDecoding());
  EXPECT_TRUE(boxes.empty());
  std::vector<int16_t> mix = CloseAndReadMix();

  // The reference may itself begin with silence, so the music starts in the mix at the difference
  // of the two first sounds. Both indices are even, which keeps left and right aligned.
  size_t r0 = FirstSound(reference), o0 = FirstSound(mix);
  ASSERT_GE(o0, r0);
  size_t at = o0 - r0;
  ASSERT_GE(mix.size(), at + reference.size() + 20000);
  EXPECT_TRUE(std::equal(reference.begin(), reference.end(), mix.begin() + long(at)))
      << "the whole music, its tail included";
  EXPECT_TRUE(std::equal(reference.begin(), reference.begin() + 20000, mix.begin() + long(at + reference.size())))
      << "then again from the start";
}
