// Vorbis carried in WAVE, decoded through the registered codec: the PCM must be
// exactly what the reference decoder makes, whole or streamed chunk by chunk.
#include <cmath>

#include "platform/acm.h"
#include "sound/converter.h"
#include "sound/sound_support.h"

namespace {
// Something with more in it than a single tone: two partials and a slow sweep.
std::vector<int16_t> Music(uint16_t channels, uint32_t rate, double seconds) {
  uint32_t frames = uint32_t(rate * seconds);
  std::vector<int16_t> out(size_t(frames) * channels);
  for (uint32_t i = 0; i < frames; ++i) {
    double t = double(i) / rate;
    for (uint16_t c = 0; c < channels; ++c) {
      double v = 0.4 * std::sin(2 * M_PI * (220 + 110 * c) * t) + 0.25 * std::sin(2 * M_PI * (900 + 400 * t) * t);
      out[size_t(i) * channels + c] = int16_t(std::lround(v * 32767));
    }
  }
  return out;
}

class VorbisTest : public SoundTest {
 protected:
  // Encodes with the outside encoder; keeps the reference decode.
  std::string Encode(uint16_t channels, uint32_t rate, double seconds) {
    std::string ogg = EncodeVorbis(PcmWave(Music(channels, rate, seconds), channels, rate), dir.Path());
    EXPECT_FALSE(ogg.empty()) << "oggenc (vorbis-tools) is needed to make Vorbis test files";
    reference = ReferenceDecode(ogg);
    EXPECT_FALSE(reference.empty());
    return ogg;
  }

  // Streams the music on channel 0 as the frame pump does, until it is whole.
  std::string Stream(const char* path) {
    CDSB* ch = Channels[CHANNEL_BGM];
    EXPECT_TRUE(ch->LoadMusic(path));
    EXPECT_TRUE(ch->IsDecoding());
    for (int i = 0; i < 1000 && ch->IsDecoding(); ++i) EXPECT_TRUE(ch->Update(true));
    EXPECT_FALSE(ch->IsDecoding());
    EXPECT_EQ(ch->Decoded(), ch->Total());
    return BufferBytes(ch);
  }

  std::vector<int16_t> reference;
};
}  // namespace

TEST_F(VorbisTest, LoadAcceptsOnlyTheBuiltInModuleAndReleaseUnregisters) {
  CVorbis v;
  for (const char* name : {"Vorbis.acm", "VORBIS.ACM", "codecs\\vorbis.acm", "/x/Vorbis.acm"}) {
    EXPECT_TRUE(v.Load(name)) << name;
    v.Release();
  }
  for (const char* name : {"Vorbis.dll", "other.acm", "", "Vorbis.acm.bak"}) EXPECT_FALSE(v.Load(name)) << name;
  EXPECT_FALSE(v.Load(nullptr));
  EXPECT_TRUE(boxes.empty());

  // Without the registration a Vorbis file has no PCM format.
  std::string wave = VorbisWave(Encode(2, 44100, 0.3), WAVE_FORMAT_VORBIS1);
  WriteWav("v.wav", wave);
  OpenDevice();
  EXPECT_FALSE(Channels[1]->Load("wav\\v.wav"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "MMSystem (140)\nACMERR_NOTPOSSIBLE : 0x00000200");
  ASSERT_TRUE(v.Load("Vorbis.acm"));
  EXPECT_TRUE(Channels[1]->Load("wav\\v.wav"));
  v.Release();
  EXPECT_FALSE(Channels[2]->Load("wav\\v.wav"));
  EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(VorbisTest, EveryCarriageDecodesToTheReferenceWholeAndStreamed) {
  RegisterCodec();
  OpenDevice();
  std::string ogg = Encode(2, 44100, 2.6);
  for (uint16_t tag : {WAVE_FORMAT_VORBIS1, WAVE_FORMAT_VORBIS2, WAVE_FORMAT_VORBIS1P, WAVE_FORMAT_VORBIS2P}) {
    std::string name = "t" + std::to_string(tag) + ".wav";
    WriteWav(name, VorbisWave(ogg, tag));
    std::string path = "wav\\" + name;
    ASSERT_TRUE(Channels[1]->Load(path.c_str())) << tag;
    EXPECT_EQ(Samples16(BufferBytes(Channels[1])), reference) << tag;
    std::string streamed = Stream(path.c_str());
    EXPECT_EQ(Channels[0]->Total(), reference.size() * 2) << tag;
    EXPECT_EQ(Samples16(streamed), reference) << tag;
    Channels[0]->Release();
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(VorbisTest, MonoAtAnotherRateKeepsItsFormat) {
  RegisterCodec();
  OpenDevice();
  WriteWav("m.wav", VorbisWave(Encode(1, 22050, 1.5), WAVE_FORMAT_VORBIS2));
  std::string streamed = Stream("wav\\m.wav");
  EXPECT_EQ(Samples16(streamed), reference);
  const WAVEFORMATEX& f = Channels[0]->Buffer()->Format();
  EXPECT_EQ(f.nChannels, 1);
  EXPECT_EQ(f.nSamplesPerSec, 22050u);
  EXPECT_EQ(f.wBitsPerSample, 16);
}

TEST_F(VorbisTest, SmallChunksKeepTheDecoderStateAndTheTail) {
  // Chunks that end inside pages and packets, output that fills before the
  // source is used, and a source used up while the codec still holds output.
  RegisterCodec();
  std::string ogg = Encode(2, 44100, 1.2);
  for (uint32_t avgBytes : {1000u, 16000u, 50000000u})
    for (uint32_t outBytes : {4096u, 10000u, STREAM_CHUNK}) {
      std::string wave = VorbisWave(ogg, WAVE_FORMAT_VORBIS1);
      memcpy(wave.data() + 28, &avgBytes, 4);  // nAvgBytesPerSec of the 'fmt ' chunk
      WriteWav("c.wav", wave);
      CACM acm;
      WAVEFORMATEX f;
      ASSERT_TRUE(acm.Open("wav\\c.wav") && acm.SuggestFormat(&f, sizeof f) && acm.ReadSource());
      ASSERT_TRUE(acm.PrepareChunks(outBytes) && acm.OpenStream());
      std::string out(acm.OutputSize(), '\0');
      uint64_t at = 0;
      int calls = 0;
      for (uint32_t n = 1; n && calls < 100000; ++calls) {
        ASSERT_TRUE(acm.ConvertChunk(out.data() + std::min<uint64_t>(at, out.size()), at, &n));
        at += n;
      }
      EXPECT_EQ(at, out.size()) << avgBytes << " " << outBytes;
      EXPECT_EQ(Samples16(out), reference) << avgBytes << " " << outBytes;
      EXPECT_TRUE(acm.CloseStream());
    }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(VorbisTest, BrokenStreamsFailOrStopCleanly) {
  RegisterCodec();
  OpenDevice();
  std::string ogg = Encode(2, 44100, 2.6);

  // The 'fmt ' chunk says mono; the stream is stereo: an error, not noise.
  std::string wave = VorbisWave(ogg, WAVE_FORMAT_VORBIS1);
  wave[22] = 1;
  WriteWav("a.wav", wave);
  EXPECT_FALSE(Channels[1]->Load("wav\\a.wav"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "MMSystem (206)\nACMERR_NOTPOSSIBLE : 0x00000200");
  EXPECT_FALSE(Channels[1]->HasBuffer());

  // Header pages in the extension that are not Vorbis: the stream cannot open.
  WaveParts p;
  p.tag = WAVE_FORMAT_VORBIS2;
  p.extension = "OggS but not really";
  p.data = ogg;
  p.factSamples = 100;
  WriteWav("b.wav", BuildWave(p));
  boxes.clear();
  EXPECT_FALSE(Channels[0]->LoadMusic("wav\\b.wav"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "MMSystem (318)\nACMERR_NOTPOSSIBLE : 0x00000200");
  EXPECT_FALSE(Channels[0]->HasBuffer());

  // A stream cut short whose 'fact' count promises the whole: what is there
  // plays, the rest of the buffer stays silent, and updates add nothing more.
  WriteWav("c.wav", VorbisWave(ogg.substr(0, ogg.size() * 2 / 3), WAVE_FORMAT_VORBIS1, true,
                               uint32_t(OggSampleCount(ogg))));
  boxes.clear();
  CDSB* ch = Channels[0];
  ASSERT_TRUE(ch->LoadMusic("wav\\c.wav"));
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(ch->Update(true));
  EXPECT_LT(ch->Decoded(), ch->Total());
  EXPECT_TRUE(ch->IsDecoding());
  std::vector<int16_t> got = Samples16(BufferBytes(ch));
  ASSERT_EQ(got.size(), reference.size());
  size_t decoded = size_t(ch->Decoded() / 2);
  EXPECT_GT(decoded, reference.size() / 4);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + long(decoded), reference.begin()));
  EXPECT_TRUE(std::all_of(got.begin() + long(decoded), got.end(), [](int16_t s) { return s == 0; }));
  ch->Release();
  EXPECT_FALSE(ch->IsDecoding());
  EXPECT_TRUE(boxes.empty());
}
