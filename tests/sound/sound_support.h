// Shared set-up of the sound tests: a program folder with wav/, boxes recorded,
// the codec registered, and the device opened on SDL's dummy or disk driver.
//
// The disk driver writes the mix to a file: SDL_AUDIODRIVER=disk,
// SDL_DISKAUDIOFILE=<path>, SDL_DISKAUDIODELAY=<ms slept per 1024-frame pass>.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/temp_dir.h"
#include "fixtures/wait_until.h"
#include "fixtures/wave_writer.h"
#include "platform/boxes.h"
#include "sound/ds.h"
#include "sound/vorbis.h"

// The loudest left sample of each `window` frames of a stereo mix, runs of
// nearly equal values (within 40) merged, leading silence dropped: the steps
// of a fade.
inline std::vector<int> PeakPlateaus(const std::vector<int16_t>& mix, size_t window) {
  std::vector<int> plateaus;
  for (size_t w = 0; w + window <= mix.size() / 2; w += window) {
    int peak = 0;
    for (size_t i = w; i < w + window; ++i) peak = std::max(peak, std::abs(int(mix[2 * i])));
    if (plateaus.empty() || std::abs(plateaus.back() - peak) > 40) plateaus.push_back(peak);
  }
  while (!plateaus.empty() && plateaus.front() == 0) plateaus.erase(plateaus.begin());
  return plateaus;
}

// The index of the first stereo frame's left sample that is not silent.
inline size_t FirstSound(const std::vector<int16_t>& samples) {
  size_t i = 0;
  while (i < samples.size() && samples[i] == 0) ++i;
  return i & ~size_t(1);
}

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kSdlVariables) {
      const char* v = getenv(name);
      savedEnv.emplace_back(v ? v : "", v != nullptr);
    }
    EnterAsProgramFolder(dir.Path());
    std::filesystem::create_directories(dir.Path() + "/wav");
    ResetDirectSoundErrorForTests();
    SetBoxHook([this](const BoxRecord& r) {
      boxes.push_back(r);
      return DefaultBoxAnswer(r.type);
    });
  }

  void TearDown() override {
    CloseDevice();
    delete VorbisCodec;
    VorbisCodec = nullptr;
    SetBoxHook(nullptr);
    for (size_t i = 0; i < savedEnv.size(); ++i) {
      if (savedEnv[i].second)
        setenv(kSdlVariables[i], savedEnv[i].first.c_str(), 1);
      else
        unsetenv(kSdlVariables[i]);
    }
  }

  void CloseDevice() {
    for (auto*& ch : Channels) {
      delete ch;
      ch = nullptr;
    }
    delete SoundDevice;
    SoundDevice = nullptr;
  }

  void RegisterCodec() {
    VorbisCodec = new CVorbis;
    ASSERT_TRUE(VorbisCodec->Load("Vorbis.acm"));
  }

  // Opens the device and the 20 channels on the dummy driver (as the test
  // environment sets it), or on the disk driver writing `output`.
  void OpenDevice(bool disk = false, int delayMs = 2) {
    if (disk) {
      setenv("SDL_AUDIODRIVER", "disk", 1);
      setenv("SDL_DISKAUDIOFILE", OutputPath().c_str(), 1);
      setenv("SDL_DISKAUDIODELAY", std::to_string(delayMs).c_str(), 1);
    }
    SoundDevice = new CDS;
    ASSERT_TRUE(SoundDevice->Open(nullptr, DSSCL_PRIORITY, 2, 44100, 16));
    for (int i = 0; i < CHANNEL_COUNT; ++i) Channels[i] = new CDSB(i);
  }

  std::string OutputPath() const { return dir.Path() + "/mix.raw"; }

  // Waits until the mixer has mixed `frames` more output frames.
  void MixOn(uint64_t frames) {
    AudioDevice* d = SoundDevice->Device();
    uint64_t until = d->MixedFrames() + frames;
    ASSERT_TRUE(WaitUntil([&] { return d->MixedFrames() >= until; }));
  }

  // Closes the device and gives the mixed output (interleaved stereo).
  std::vector<int16_t> CloseAndReadMix() {
    CloseDevice();
    return Samples16(ReadBytes(OutputPath()));
  }

  void WriteWav(const std::string& name, const std::string& bytes) {
    WriteBytes(dir.Path() + "/wav/" + name, bytes);
  }

  // The PCM held by a channel's buffer.
  static std::string BufferBytes(CDSB* ch) {
    AudioBuffer* b = ch->Buffer();
    if (!b) return {};
    void* p;
    uint32_t n;
    if (!b->Lock(0, b->Size(), &p, &n, nullptr, nullptr)) return {};
    std::string s(static_cast<const char*>(p), n);
    b->Unlock(p, n, nullptr, 0);
    return s;
  }

  static constexpr const char* kSdlVariables[] = {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE", "SDL_DISKAUDIODELAY"};
  std::vector<std::pair<std::string, bool>> savedEnv;
  TempDir dir{"sound"};
  std::vector<BoxRecord> boxes;
};
