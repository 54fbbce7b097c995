// The sound device, its channels, the volume table and the device list.
#include <climits>
#include <cmath>

#include "platform/sjis.h"
#include "settings/settings.h"
#include "sound/sound_support.h"

namespace {
int32_t BufferVolume(CDSB* ch) {
  int32_t v = 1;
  EXPECT_TRUE(ch->Buffer() && ch->Buffer()->GetVolume(&v));
  return v;
}

// Level -> table volume, checked against the formula for every level.
TEST(VolumeTable, FollowsTheFormulaAndItsTellingRows) {
  EXPECT_EQ(VolumeTable[0], -10000);
  for (int level = 1; level < 256; ++level)
    EXPECT_EQ(VolumeTable[level], std::lround(2000 * std::log10((level + 1) / 256.0))) << level;
  const int rows[][2] = {{255, 0},     {254, -3},     {200, -210},   {128, -595},   {127, -602}, {100, -808},
                         {50, -1401}, {10, -2734}, {2, -3862}, {1, -4214}, {0, -10000}};
  for (auto& r : rows) EXPECT_EQ(VolumeTable[r[0]], r[1]) << r[0];
  const int back[][2] = {{0, 255}, {-602, 127}, {-600, 127}, {-4214, 1}, {-4215, 0}, {-10000, 0}, {-5000, 0}};
  for (auto& b : back) EXPECT_EQ(CDS::VolumeToLevel(b[0]), b[1]) << b[0];
}

TEST(SoundDevices, PrimaryDriverFirstAndNoMoreThanTen) {
  EnumSoundDevices();
  ASSERT_GE(SoundDeviceCount, 2) << "the primary driver and SDL's device";
  EXPECT_FALSE(SoundDevices[0].hasIdentifier);
  EXPECT_STREQ(SoundDevices[0].description, SJ("プライマリ サウンド ドライバ"));
  EXPECT_EQ(SoundDevices[0].used, 1);
  EXPECT_TRUE(SoundDevices[1].hasIdentifier);
  EXPECT_NE(SoundDevices[1].description[0], 0);

  for (int i = SoundDeviceCount; i < SOUND_DEVICE_MAX; ++i)
    EXPECT_TRUE(EnumSoundDeviceCallback("dev", ("device " + std::to_string(i)).c_str()));
  EXPECT_FALSE(EnumSoundDeviceCallback("dev", "the eleventh"));
  EXPECT_EQ(SoundDeviceCount, SOUND_DEVICE_MAX);
  std::string longName(2000, 'x');
  EnumSoundDevices();
  SoundDeviceCount = SOUND_DEVICE_MAX - 1;
  EXPECT_TRUE(EnumSoundDeviceCallback(nullptr, longName.c_str()));
  EXPECT_EQ(strlen(SoundDevices[SOUND_DEVICE_MAX - 1].description), 1023u);
  EnumSoundDevices();
}
}  // namespace

class ChannelTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    OpenDevice();
    // Five seconds of tone: long enough to be playing whenever a test looks.
    WriteWav("tone.wav", PcmWave(Sine(440, 0.5, 44100 * 5, 2, 44100), 2, 44100));
    WriteWav("tone2.wav", PcmWave(Sine(880, 0.5, 4410, 2, 44100), 2, 44100));
  }
};

TEST_F(ChannelTest, OpenDeviceOnTheChosenOrTheDefaultDriver) {
  EXPECT_TRUE(SoundDevice->IsOpen());
  EXPECT_EQ(SoundDevice->GetVolume(), 255);
  SoundDevice->SetVolume(127);
  EXPECT_EQ(SoundDevice->GetVolume(), 127);
  SoundDevice->SetVolume(300);
  EXPECT_EQ(SoundDevice->GetVolume(), 255);
  SoundDevice->SetVolume(-4);
  EXPECT_EQ(SoundDevice->GetVolume(), 0);

  CloseDevice();  // the dummy driver has room for one open output
  EnumSoundDevices();
  std::string saved = SystemSound;
  for (const char* choice : {static_cast<const char*>(SoundDevices[1].description), "no such device"}) {
    snprintf(SystemSound, sizeof SystemSound, "%s", choice);
    CDS other;
    EXPECT_TRUE(other.Open(nullptr, DSSCL_PRIORITY, 2, 44100, 16)) << choice;
  }
  snprintf(SystemSound, sizeof SystemSound, "%s", saved.c_str());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ChannelTest, WithoutAudioTheDeviceFailsOnceLoudlyAndChannelsStayEmpty) {
  CloseDevice();
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  CDS dead;
  EXPECT_FALSE(dead.Open(nullptr, DSSCL_PRIORITY, 2, 44100, 16));
  EXPECT_FALSE(dead.IsOpen());
  EXPECT_EQ(dead.GetVolume(), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "DirectSound Error");
  EXPECT_EQ(boxes[0].text, "サウンドバッファーを喪失しました\nゲームを再起動して下さい");
  EXPECT_EQ(boxes[0].type, MB_OK);
  // Only the first failure of a run shows a box.
  EXPECT_FALSE(dead.Open(nullptr, DSSCL_PRIORITY, 2, 44100, 16));
  ShowDirectSoundError(nullptr);
  EXPECT_EQ(boxes.size(), 1u);

  SoundDevice = new CDS;
  CDSB ch(1);
  EXPECT_FALSE(ch.Load("wav\\tone.wav"));
  EXPECT_FALSE(ch.LoadMusic("wav\\tone.wav"));
  EXPECT_FALSE(ch.HasBuffer());
}

TEST_F(ChannelTest, VolumeIsClampedAndRememberedApartFromTheBuffer) {
  CDSB* ch = Channels[CHANNEL_SE];
  EXPECT_FALSE(ch->SetVolume(100, true));  // no buffer: nothing
  EXPECT_EQ(ch->GetVolume(), 0);
  ASSERT_TRUE(ch->Load("wav\\tone.wav"));
  EXPECT_EQ(ch->GetVolume(), 0);
  EXPECT_EQ(ch->GetLoop(), false);
  EXPECT_TRUE(ch->SetVolume(-5, true));
  EXPECT_EQ(ch->GetVolume(), 0);
  EXPECT_EQ(BufferVolume(ch), -10000);
  EXPECT_TRUE(ch->SetVolume(300, true));
  EXPECT_EQ(ch->GetVolume(), 255);
  EXPECT_EQ(BufferVolume(ch), 0);
  EXPECT_TRUE(ch->SetVolume(127, false));
  EXPECT_EQ(ch->GetVolume(), 255);
  EXPECT_EQ(BufferVolume(ch), -602);
}

TEST_F(ChannelTest, StepVolumeClimbsInStepsAndFallsAtOnce) {
  CDSB* ch = Channels[CHANNEL_BGM];
  ASSERT_TRUE(ch->Load("wav\\tone.wav"));
  std::vector<int> levels;
  for (int i = 0; i < 40 && ch->GetVolume() != 100; ++i) {
    ch->StepVolume(100, 3);
    levels.push_back(ch->GetVolume());
  }
  ASSERT_EQ(levels.size(), 34u);
  for (size_t i = 0; i < 33; ++i) EXPECT_EQ(levels[i], int(3 * (i + 1)));
  EXPECT_EQ(levels.back(), 100);
  EXPECT_EQ(BufferVolume(ch), VolumeTable[100]);
  ch->StepVolume(100, 3);
  EXPECT_EQ(ch->GetVolume(), 100);
  ch->SetVolume(150, true);
  ch->StepVolume(100, 3);
  EXPECT_EQ(ch->GetVolume(), 100);
  ch->SetVolume(0, true);
  ch->StepVolume(10, 3);  // 3 % of 10 is less than one level
  EXPECT_EQ(ch->GetVolume(), 1);
}

TEST_F(ChannelTest, FadesStepPerUpdateAndAFadeOutEmptiesTheChannel) {
  CDSB* ch = Channels[CHANNEL_VOICE];
  ASSERT_TRUE(ch->Load("wav\\tone.wav"));
  ASSERT_TRUE(ch->SetVolume(100, true));
  ASSERT_TRUE(ch->Play(false));
  ch->StartFadeOut(100, -20);
  EXPECT_EQ(ch->Name()[0], 0) << "a fading sound is not reused by a load";
  for (int level : {80, 60, 40, 20}) {
    EXPECT_TRUE(ch->Update(false));
    EXPECT_EQ(BufferVolume(ch), VolumeTable[level]) << level;
    EXPECT_EQ(ch->GetVolume(), 100) << "fade steps leave the remembered level";
    EXPECT_EQ(ch->FadeStep(), -20);
  }
  EXPECT_TRUE(ch->Update(false));
  EXPECT_FALSE(ch->HasBuffer());
  EXPECT_EQ(ch->FadeLevel(), -1);
  EXPECT_EQ(ch->FadeStep(), 0);
  EXPECT_FALSE(ch->Update(false));

  // A fade-in towards the remembered level ends there and keeps the sound.
  ASSERT_TRUE(ch->Load("wav\\tone.wav"));
  ch->StartFade(10, 0, 3);
  for (int level : {3, 6, 9, 10}) {
    EXPECT_TRUE(ch->Update(false));
    EXPECT_EQ(BufferVolume(ch), VolumeTable[level]) << level;
  }
  EXPECT_EQ(ch->FadeLevel(), -1);
  EXPECT_EQ(ch->FadeStep(), 0);
  EXPECT_TRUE(ch->HasBuffer());
  // Towards a remembered 0 the fade-in ends at once and still keeps the sound.
  ch->StartFade(0, 0, 3);
  EXPECT_TRUE(ch->Update(false));
  EXPECT_TRUE(ch->HasBuffer());
  EXPECT_EQ(ch->FadeStep(), 0);

  // A load after a fade-out began decodes the file afresh.
  ASSERT_TRUE(ch->SetVolume(200, true));
  ch->StartFadeOut(200, -5);
  ASSERT_TRUE(ch->Load("wav\\tone.wav"));
  EXPECT_EQ(ch->GetVolume(), 0);
  EXPECT_EQ(ch->FadeStep(), 0);
}

// Levels handed over from the settings file may be any int (the file is not
// clamped when read): steps and fades stay within 0..255 and end as they should.
TEST_F(ChannelTest, StepsAndFadesTakeAnyLevelASettingHolds) {
  CDSB* ch = Channels[CHANNEL_BGM];
  ASSERT_TRUE(ch->Load("wav\\tone.wav"));
  struct Case {
    int target, level;  // the level one step from 0 reaches
  } steps[] = {{INT_MAX, 255}, {715827883, 255}, {100000000, 255}, {-715827883, 0}, {INT_MIN, 0}};
  for (const Case& c : steps) {
    ch->SetVolume(0, true);
    ch->StepVolume(c.target, 3);
    EXPECT_EQ(ch->GetVolume(), c.level) << c.target;
    ch->StepVolume(c.target, 3);
    EXPECT_EQ(ch->GetVolume(), c.level) << c.target;
  }
  // A fade-out from any start empties the channel; none reads as "no fade".
  for (int start : {INT_MIN, -1, INT_MAX}) {
    ASSERT_TRUE(ch->Load("wav\\tone.wav"));
    ch->StartFadeOut(start, -2);
    int updates = 0;
    while (ch->HasBuffer() && updates < 200) {
      ch->Update(false);
      ++updates;
    }
    EXPECT_FALSE(ch->HasBuffer()) << start;
    EXPECT_LE(updates, 128) << start;
  }
  // A fade-in towards any remembered level ends at full volume at the most.
  ASSERT_TRUE(ch->Load("wav\\tone.wav"));
  ch->StartFade(INT_MAX, 0, 3);
  for (int i = 0; i < 100 && ch->FadeStep() != 0; ++i) ch->Update(false);
  EXPECT_EQ(ch->FadeStep(), 0);
  EXPECT_EQ(BufferVolume(ch), VolumeTable[255]);
  EXPECT_TRUE(ch->HasBuffer());
}

TEST_F(ChannelTest, TheNameCachesTheLoadInAnyLetterCase) {
  CDSB* ch = Channels[CHANNEL_SE];
  ASSERT_TRUE(ch->Load("wav\\tone.wav"));
  AudioBuffer* first = ch->Buffer();
  ch->SetVolume(50, true);
  EXPECT_TRUE(ch->Load("WAV\\TONE.WAV"));  // stopped stays stopped
  EXPECT_EQ(ch->Buffer(), first);
  EXPECT_FALSE(ch->IsPlaying());
  ASSERT_TRUE(ch->Play(false));
  EXPECT_TRUE(ch->Load("wav\\Tone.wav"));  // playing plays on
  EXPECT_TRUE(ch->IsPlaying());
  EXPECT_EQ(ch->GetVolume(), 50);

  // A name of 32 bytes or more is never cached: it is decoded at every load.
  std::string longName = "wav\\a_name_that_is_rather_long.wav";
  ASSERT_GE(longName.size(), 32u);
  WriteWav("a_name_that_is_rather_long.wav", PcmWave(Sine(440, 0.5, 4410, 2, 44100), 2, 44100));
  ASSERT_TRUE(ch->Load(longName.c_str()));
  EXPECT_EQ(ch->Name()[0], 0);
  ch->SetVolume(50, true);
  ASSERT_TRUE(ch->Load(longName.c_str()));
  EXPECT_EQ(ch->GetVolume(), 0);

  // An empty path matches an empty channel's empty name and loads nothing.
  CDSB* empty = Channels[15];
  EXPECT_TRUE(empty->Load(""));
  EXPECT_FALSE(empty->HasBuffer());
  // A missing file fails quietly.
  EXPECT_FALSE(empty->Load("wav\\missing.wav"));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ChannelTest, ShortSoundsArePaddedWithTheirOwnSilence) {
  // 800 bytes of 16-bit sound: a 44100-byte buffer, zeros behind the sound.
  std::vector<int16_t> tone = Sine(1000, 0.5, 200, 2, 44100);
  WriteWav("s16.wav", PcmWave(tone, 2, 44100));
  CDSB* ch = Channels[CHANNEL_SYSTEM];
  ASSERT_TRUE(ch->Load("wav\\s16.wav"));
  std::string bytes = BufferBytes(ch);
  ASSERT_EQ(bytes.size(), 44100u);
  EXPECT_EQ(bytes.substr(0, 800), PcmBytes(tone));
  EXPECT_EQ(bytes.substr(800), std::string(44100 - 800, '\0'));

  // 8-bit samples are silent at 0x80.
  WaveParts p = WaveParts{};
  p.channels = 1;
  p.bits = 8;
  p.rate = 11025;
  p.data = std::string(300, '\xC0');
  WriteWav("s8.wav", BuildWave(p));
  ASSERT_TRUE(ch->Load("wav\\s8.wav"));
  bytes = BufferBytes(ch);
  ASSERT_EQ(bytes.size(), 44100u);
  EXPECT_EQ(bytes.substr(0, 300), p.data);
  EXPECT_EQ(bytes.substr(300), std::string(44100 - 300, '\x80'));
}

TEST_F(ChannelTest, PlayStopAndPositionKeepTheirRules) {
  CDSB* ch = Channels[CHANNEL_SE];
  EXPECT_FALSE(ch->Play(true));
  ASSERT_TRUE(ch->Load("wav\\tone.wav"));
  // Stopped: the position is set, aligned to a whole frame; past the end it is refused.
  EXPECT_TRUE(ch->SetPosition(44101 * 4 + 3));
  uint32_t play;
  ch->Buffer()->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 44101u * 4);
  EXPECT_TRUE(ch->SetPosition(0xFFFFFFFFu));
  ch->Buffer()->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 44101u * 4);

  ASSERT_TRUE(ch->Play(false));
  EXPECT_TRUE(ch->IsPlaying());
  EXPECT_FALSE(ch->GetLoop());
  EXPECT_TRUE(ch->Play(true));  // already playing: it does not start looping
  EXPECT_FALSE(ch->GetLoop());
  uint32_t status;
  ch->Buffer()->GetStatus(&status);
  EXPECT_EQ(status, DSBSTATUS_PLAYING);
  EXPECT_TRUE(ch->SetPosition(4));  // playing: nothing
  ch->Buffer()->GetCurrentPosition(&play, nullptr);
  EXPECT_NE(play, 4u);

  EXPECT_TRUE(ch->Stop());
  EXPECT_FALSE(ch->IsPlaying());
  ch->Buffer()->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 0u);
  ASSERT_TRUE(ch->Play(true));
  EXPECT_TRUE(ch->GetLoop());
  ch->Buffer()->GetStatus(&status);
  EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  ch->Release();
  EXPECT_FALSE(ch->HasBuffer());
  EXPECT_FALSE(ch->IsPlaying());
  EXPECT_EQ(ch->GetLoop(), false);
}

TEST_F(ChannelTest, MusicStreamsOneChunkPerUpdateUpToItsLength) {
  const uint32_t frames = STREAM_CHUNK / 4 * 10 / 3;  // three and a third chunks
  std::vector<int16_t> pcm(size_t(frames) * 2);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(i * 13);
  WriteWav("bgm.wav", PcmWave(pcm, 2, 44100, true));
  CDSB* ch = Channels[CHANNEL_BGM];
  ASSERT_TRUE(ch->LoadMusic("wav\\bgm.wav"));
  EXPECT_EQ(ch->Total(), uint64_t(frames) * 4);
  EXPECT_EQ(ch->Buffer()->Size(), frames * 4);
  ASSERT_TRUE(ch->Play(true));
  std::vector<uint64_t> decoded{ch->Decoded()};
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(ch->IsDecoding());
    EXPECT_TRUE(ch->Update(true));
    decoded.push_back(ch->Decoded());
  }
  EXPECT_EQ(decoded, (std::vector<uint64_t>{STREAM_CHUNK, 2 * STREAM_CHUNK, 3 * STREAM_CHUNK, frames * 4ull,
                                            frames * 4ull}));
  EXPECT_FALSE(ch->IsDecoding());
  ch->Stop();
  EXPECT_EQ(BufferBytes(ch), PcmBytes(pcm));
  // Loading the same music again changes nothing; updates without decoding do no streaming.
  EXPECT_TRUE(ch->LoadMusic("wav\\BGM.wav"));
  EXPECT_EQ(ch->Decoded(), frames * 4ull);

  // Without 'fact' it cannot stream: the channel stays empty; loaded whole it plays.
  WriteWav("nofact.wav", PcmWave(pcm, 2, 44100, false));
  EXPECT_FALSE(ch->LoadMusic("wav\\nofact.wav"));
  EXPECT_FALSE(ch->HasBuffer());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "DirectSound Error");
  BgmAllBgm = 1;
  EXPECT_TRUE(ch->LoadMusic("wav\\nofact.wav"));
  BgmAllBgm = 0;
  EXPECT_EQ(ch->Total(), 0u);
  EXPECT_EQ(BufferBytes(ch), PcmBytes(pcm));
}

TEST_F(ChannelTest, MusicWithAFactCountBeyondAnyBufferFailsCleanly) {
  WaveParts p;
  p.data = std::string(4000, '\0');
  p.factSamples = 0xFFFFFFF0u;  // 16 GiB of PCM promised
  WriteWav("huge.wav", BuildWave(p));
  CDSB* ch = Channels[CHANNEL_BGM];
  EXPECT_FALSE(ch->LoadMusic("wav\\huge.wav"));
  EXPECT_FALSE(ch->HasBuffer());
  EXPECT_FALSE(ch->IsDecoding());
  EXPECT_EQ(boxes.size(), 1u);
}
