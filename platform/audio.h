// The DirectSound stand-in on SDL2 (audio subsystem only): output devices, a
// primary buffer that fixes the output format and carries the master volume, and
// secondary buffers of any PCM format that are mixed, resampled, into the output in
// SDL's audio callback. The callback thread is this layer's business: every call
// below locks inside, so the engine stays single-threaded.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/acm.h"

constexpr int DSSCL_NORMAL = 1;
constexpr int DSSCL_PRIORITY = 2;
constexpr int DSSCL_EXCLUSIVE = 3;
constexpr int DSSCL_WRITEPRIMARY = 4;

constexpr uint32_t DSBCAPS_PRIMARYBUFFER = 0x1;
constexpr uint32_t DSBCAPS_CTRLPAN = 0x40;
constexpr uint32_t DSBCAPS_CTRLVOLUME = 0x80;
constexpr uint32_t DSBCAPS_STICKYFOCUS = 0x4000;
constexpr uint32_t DSBCAPS_GLOBALFOCUS = 0x8000;
constexpr uint32_t DSBCAPS_GETCURRENTPOSITION2 = 0x10000;

constexpr uint32_t DSBPLAY_LOOPING = 0x1;
constexpr uint32_t DSBSTATUS_PLAYING = 0x1;
constexpr uint32_t DSBSTATUS_LOOPING = 0x4;

constexpr int32_t DSBVOLUME_MIN = -10000;  // hundredths of a decibel; the minimum is silence
constexpr int32_t DSBVOLUME_MAX = 0;
constexpr uint32_t DSBSIZE_MIN = 4;
constexpr uint32_t DSBSIZE_MAX = 0x0FFFFFFF;
constexpr uint32_t DSBFREQUENCY_MIN = 100;
constexpr uint32_t DSBFREQUENCY_MAX = 200000;

// Lists the output devices: first the primary sound driver (no identifier), then
// SDL's output devices. `id` is the SDL device name (UTF-8), null for the primary
// driver; `description` is Shift-JIS. The callback returns false to stop.
using AudioDeviceCallback = std::function<bool(const char* id, const char* description)>;
void EnumerateAudioDevices(const AudioDeviceCallback& callback);

class AudioDevice;

// A sound made as it plays (a synthesiser, a decoder's queue): the mixer asks it
// on the audio thread, under the device's lock, to add `frames` stereo frames at
// `rate` into `acc` (16-bit sample scale).
using AudioPull = std::function<void(float* acc, uint32_t frames, int rate)>;

class AudioBuffer {
 public:
  void Release();
  // Up to two regions from `offset` (the second when the range wraps to the start).
  // While the buffer plays, the regions are copies that Unlock writes back, so the
  // mixer never reads half-written data.
  bool Lock(uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2, uint32_t* n2);
  bool Unlock(void* p1, uint32_t n1, void* p2, uint32_t n2);
  bool Play(uint32_t flags);
  // Stops where it is; the position stays.
  bool Stop();
  // Byte offset, aligned down to a whole block; false at or past the end (0 is
  // always taken).
  bool SetCurrentPosition(uint32_t offset);
  bool GetCurrentPosition(uint32_t* play, uint32_t* write);
  bool GetStatus(uint32_t* status);
  bool SetVolume(int32_t volume);
  bool GetVolume(int32_t* volume);
  uint32_t Size() const { return uint32_t(data_.size()); }
  const WAVEFORMATEX& Format() const { return format_; }

 private:
  friend class AudioDevice;
  std::unique_lock<std::mutex> Guard();
  struct Staged {
    void* copy;
    uint32_t offset, bytes;
  };
  AudioDevice* device_ = nullptr;
  WAVEFORMATEX format_{};
  std::vector<uint8_t> data_;
  uint64_t frames_ = 0;
  uint64_t pos_ = 0;  // 32.32 fixed point, in source frames
  bool playing_ = false;
  bool looping_ = false;
  int directLocks_ = 0;
  std::vector<Staged> staged_;
  int32_t volume_ = 0;
  float gain_ = 1.f;
};

class AudioDevice {
 public:
  // Starts SDL's audio for the named output device (null: the default). Null when
  // SDL has no audio or no such device.
  static AudioDevice* Create(const char* id);
  // Closes the output; buffers still held are detached and play no more.
  void Release();
  bool SetCooperativeLevel(void* window, int level);
  // The primary buffer: the output itself, with the master volume.
  bool CreatePrimaryBuffer(uint32_t caps);
  // Opens the output in this format (1 or 2 channels, 8 or 16 bits) and starts it.
  bool SetPrimaryFormat(int channels, int rate, int bits);
  bool GetMasterVolume(int32_t* volume);
  bool SetMasterVolume(int32_t volume);
  // A secondary buffer of `bytes` bytes of PCM in `format`, filled with zero bytes.
  AudioBuffer* CreateBuffer(const WAVEFORMATEX& format, uint32_t bytes, uint32_t caps);

  // Mixes `frames` output frames into `out` (interleaved, output format) as the
  // audio callback does; also for measuring the mixer.
  void Mix(uint8_t* out, uint32_t frames);
  // Output frames mixed since the output opened (for tests that wait on the mixer).
  uint64_t MixedFrames();
  int OutputRate() const { return rate_; }

  // Pull sources, mixed after the buffers. Once RemovePullSource returns, the
  // source is not called again; a released device drops its sources.
  int AddPullSource(AudioPull pull);
  void RemovePullSource(int id);

 private:
  friend class AudioBuffer;
  AudioDevice() = default;
  ~AudioDevice() = default;
  static void OutputCallback(void* user, uint8_t* stream, int len);
  void CloseOutput();
  void MixLocked(uint8_t* out, uint32_t frames);
  void MixBuffer(AudioBuffer* b, float* acc, uint32_t frames);

  std::string id_;
  bool hasId_ = false;
  bool primary_ = false;
  uint32_t output_ = 0;  // SDL device id, 0 while not open
  int channels_ = 2, rate_ = 44100, bits_ = 16;
  int32_t masterVolume_ = 0;
  float masterGain_ = 1.f;
  std::mutex mutex_;
  std::vector<AudioBuffer*> buffers_;
  std::vector<std::pair<int, AudioPull>> pulls_;
  int nextPull_ = 1;
  std::vector<float> acc_;
  uint64_t mixed_ = 0;
};

// 16-bit stereo frames at the device's output rate, written by the engine and
// played in order by the mixer; while nothing is queued the queue is silent.
class AudioQueue {
 public:
  explicit AudioQueue(AudioDevice* device);
  ~AudioQueue();
  AudioQueue(const AudioQueue&) = delete;
  AudioQueue& operator=(const AudioQueue&) = delete;
  void Write(const int16_t* samples, uint32_t frames);
  // Frames written and not yet played.
  uint32_t Queued();

 private:
  struct State {
    std::mutex mutex;
    std::vector<int16_t> samples;
    size_t read = 0;
  };
  AudioDevice* device_;
  int id_ = 0;
  std::shared_ptr<State> state_;
};

