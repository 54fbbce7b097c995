// CDS: the sound device. CDSB: one of the 20 sound channels. The device list,
// the level-to-volume table and the device's error box.
#pragma once
#include <cstdint>
#include <string>

#include "platform/audio.h"

class CACM;

constexpr int CHANNEL_COUNT = 20;
constexpr int CHANNEL_BGM = 0;
constexpr int CHANNEL_SE = 1;
constexpr int CHANNEL_SYSTEM = 2;
constexpr int CHANNEL_SE_BGM = 3;
constexpr int CHANNEL_SE_X = 4;
constexpr int CHANNEL_VOICE = 5;  // the first of ten voice channels
constexpr int VOICE_CHANNEL_COUNT = 10;

// PCM bytes of streamed music converted per update: one second of 44.1 kHz
// 16-bit stereo.
constexpr uint32_t STREAM_CHUNK = 176400;

// Level 0..255 -> volume in hundredths of a decibel: 2000 x log10((L + 1) / 256),
// level 0 silent.
extern const int16_t VolumeTable[256];

// One installed output device.
struct tagSOUND_DEVICE {
  bool hasIdentifier = false;  // false: the primary sound driver
  std::string identifier;      // the device's own name for the platform layer
  char description[1024] = {};  // Shift-JIS
  uint8_t used = 0;
};
constexpr int SOUND_DEVICE_MAX = 10;
extern tagSOUND_DEVICE SoundDevices[SOUND_DEVICE_MAX];
extern int SoundDeviceCount;

void EnumSoundDevices();
// Fills the next entry; false (stop) once all ten are filled.
bool EnumSoundDeviceCallback(const char* identifier, const char* description);

// The first call of a run shows "DirectSound Error"; later calls show nothing.
void ShowDirectSoundError(void* owner);
void ResetDirectSoundErrorForTests();

class CDS {
 public:
  CDS() = default;
  ~CDS();
  CDS(const CDS&) = delete;
  CDS& operator=(const CDS&) = delete;

  bool Open(void* owner, int cooperativeLevel, int channels, int rate, int bits);
  void Release();
  bool IsOpen() const { return device_ && primary_; }
  // The master volume as a level 0..255.
  void SetVolume(int level);
  int GetVolume();
  // The highest level whose table volume is at most `volume`.
  static int VolumeToLevel(int32_t volume);
  void* Owner() const { return owner_; }
  AudioDevice* Device() const { return device_; }

 private:
  AudioDevice* device_ = nullptr;
  bool primary_ = false;
  void* owner_ = nullptr;
  int32_t savedVolume_ = 0;
  bool volumeSaved_ = false;
};

class CDSB {
 public:
  explicit CDSB(int channel) : channel_(channel) {}
  ~CDSB();
  CDSB(const CDSB&) = delete;
  CDSB& operator=(const CDSB&) = delete;

  void Release();
  bool HasBuffer() const { return buffer_ != nullptr; }
  // The sound "wav\name.wav" decoded whole.
  bool Load(const char* path);
  // Music: the first second decoded now, the rest by Update(true), one chunk a call.
  bool LoadMusic(const char* path);
  bool CreateBuffer(const WAVEFORMATEX& format, uint32_t bytes);
  bool Lock(uint32_t bytes, void** pointer, uint32_t* size);
  bool Unlock(void* pointer, uint32_t size);
  void SetName(const char* path);
  bool Play(bool loop);
  bool Stop();
  bool SetPosition(uint32_t offset);
  bool IsPlaying();
  bool SetVolume(int level, bool remember);
  int GetVolume() const { return buffer_ ? volume_ : 0; }
  void StepVolume(int target, int percent);
  void SetLoop(bool loop) { loop_ = loop ? 1 : 0; }
  bool GetLoop() const { return loop_ != 0; }
  void StartFade(int volume, int startLevel, int step);
  void StartFadeOut(int startLevel, int step);
  int FadeStep() const { return fadeStep_; }
  // One fade step and, with `decode`, one streaming step.
  bool Update(bool decode);

  int Channel() const { return channel_; }
  const char* Name() const { return name_; }
  int FadeLevel() const { return fadeLevel_; }
  uint64_t Decoded() const { return decoded_; }
  uint64_t Total() const { return total_; }
  bool IsDecoding() const { return decoder_ != nullptr; }
  AudioBuffer* Buffer() const { return buffer_; }

 private:
  // Reports a failed device call; the channel goes empty.
  bool Lost();
  bool NewBuffer(const WAVEFORMATEX& format, uint32_t bytes);
  void FillSilence();

  int channel_;
  AudioBuffer* buffer_ = nullptr;
  uint64_t decoded_ = 0;
  CACM* decoder_ = nullptr;
  uint64_t total_ = 0;
  void* owner_ = nullptr;
  char name_[32] = {};
  int volume_ = 0;
  int fadeLevel_ = -1;
  int fadeStep_ = 0;
  uint8_t loop_ = 0;
};

extern CDS* SoundDevice;
extern CDSB* Channels[CHANNEL_COUNT];
