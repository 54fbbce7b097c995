// The sound's running costs: the mixer with all 20 channels playing, per second of
// output (target: under 1 % of one core), and Vorbis decoding as a multiple of
// real time (target: at least 100x). Reported, not asserted.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "fixtures/wave_writer.h"
#include "platform/audio.h"
#include "platform/boxes.h"
#include "sound/converter.h"
#include "sound/ds.h"
#include "sound/vorbis.h"

namespace {
constexpr double kMusicSeconds = 10;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Ten seconds of stereo music as Vorbis in WAVE, encoded once by oggenc.
const std::string& MusicWave() {
  static const std::string wave = [] {
    std::vector<int16_t> pcm(size_t(44100 * kMusicSeconds) * 2);
    for (size_t i = 0; i < pcm.size() / 2; ++i) {
      double t = double(i) / 44100;
      pcm[2 * i] = int16_t(9000 * std::sin(2 * M_PI * 220 * t) + 5000 * std::sin(2 * M_PI * (700 + 50 * t) * t));
      pcm[2 * i + 1] = int16_t(9000 * std::sin(2 * M_PI * 330 * t) + 3000 * std::sin(2 * M_PI * 2500 * t));
    }
    std::string dir = std::filesystem::temp_directory_path() / ("kaleno-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string ogg = EncodeVorbis(PcmWave(pcm, 2, 44100), dir);
    std::filesystem::remove_all(dir);
    return ogg.empty() ? std::string() : VorbisWave(ogg, 0x674F);
  }();
  return wave;
}

bool Prepare() {
  static bool ready = [] {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    SetBoxHook([](const BoxRecord&) { return IDOK; });
    static CVorbis codec;
    return codec.Load("Vorbis.acm");
  }();
  return ready;
}

bool OpenMusic(CACM& acm) {
  const std::string& wave = MusicWave();
  WAVEFORMATEX f;
  return acm.OpenImage(std::vector<uint8_t>(wave.begin(), wave.end())) && acm.SuggestFormat(&f, sizeof f);
}
}  // namespace

// One second of output with every channel playing: music and voices at 44.1 kHz
// stereo, effects at lower rates, mono and 8-bit, so that most are resampled.
static void BM_Mix20ChannelsPerSecondOfOutput(benchmark::State& state) {
  Prepare();
  AudioDevice* device = AudioDevice::Create(nullptr);
  if (!device || !device->CreatePrimaryBuffer(DSBCAPS_PRIMARYBUFFER)) {
    state.SkipWithError("no SDL audio");
    return;
  }
  struct Shape {
    uint16_t channels, bits;
    uint32_t rate;
  };
  const Shape shapes[] = {{2, 16, 44100}, {1, 16, 22050}, {1, 8, 11025}, {2, 16, 48000}};
  for (int i = 0; i < CHANNEL_COUNT; ++i) {
    const Shape& s = shapes[i % 4];
    WAVEFORMATEX f{1, s.channels, s.rate, 0, uint16_t(s.channels * s.bits / 8), s.bits, 0};
    f.nAvgBytesPerSec = s.rate * f.nBlockAlign;
    AudioBuffer* b = device->CreateBuffer(f, f.nAvgBytesPerSec * 2, 0);
    void* p;
    uint32_t n;
    b->Lock(0, b->Size(), &p, &n, nullptr, nullptr);
    for (uint32_t k = 0; k < n; ++k) static_cast<uint8_t*>(p)[k] = uint8_t(k * 37 + i);
    b->Unlock(p, n, nullptr, 0);
    b->SetVolume(-600);
    b->Play(DSBPLAY_LOOPING);
  }
  std::vector<uint8_t> out(size_t(device->OutputRate()) * 4);
  double spent = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    device->Mix(out.data(), uint32_t(device->OutputRate()));
    spent += Seconds(std::chrono::steady_clock::now() - t0);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["percent_of_one_core"] = 100 * spent / double(state.iterations());
  device->Release();
}
BENCHMARK(BM_Mix20ChannelsPerSecondOfOutput)->Unit(benchmark::kMillisecond);

// Ten seconds of music decoded whole (effects and voices load this way).
static void BM_VorbisDecodeWhole(benchmark::State& state) {
  if (!Prepare() || MusicWave().empty()) {
    state.SkipWithError("no Vorbis codec or no oggenc");
    return;
  }
  double spent = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    CACM acm;
    uint32_t bytes = 0;
    if (!OpenMusic(acm) || !acm.ConvertAll(&bytes)) state.SkipWithError("decoding failed");
    spent += Seconds(std::chrono::steady_clock::now() - t0);
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["times_real_time"] = kMusicSeconds * double(state.iterations()) / spent;
}
BENCHMARK(BM_VorbisDecodeWhole)->Unit(benchmark::kMillisecond);

// Streamed music: one STREAM_CHUNK (a second) per update, the frame pump's share.
static void BM_VorbisStreamChunkPerUpdate(benchmark::State& state) {
  if (!Prepare() || MusicWave().empty()) {
    state.SkipWithError("no Vorbis codec or no oggenc");
    return;
  }
  CACM acm;
  std::vector<uint8_t> dest(STREAM_CHUNK);
  double spent = 0;
  uint64_t chunks = 0;
  bool open = false;
  for (auto _ : state) {
    if (!open) {
      state.PauseTiming();
      open = OpenMusic(acm) && acm.ReadSource() && acm.PrepareChunks(STREAM_CHUNK) && acm.OpenStream();
      state.ResumeTiming();
    }
    auto t0 = std::chrono::steady_clock::now();
    uint32_t n = 0;
    acm.ConvertChunk(dest.data(), 0, &n);
    spent += Seconds(std::chrono::steady_clock::now() - t0);
    ++chunks;
    if (n < STREAM_CHUNK) {
      acm.CloseStream();
      open = false;
    }
  }
  state.counters["times_real_time"] = double(chunks) / spent;
}
BENCHMARK(BM_VorbisStreamChunkPerUpdate)->Unit(benchmark::kMillisecond);
