// CDS: the sound device. CDSB: one of the 20 channels.
#pragma once
#include <cstdint>

constexpr int CHANNEL_COUNT = 20;

class CDS {
 public:
  bool Open(void* window, int cooperativeLevel, int channels, int rate, int bits);
};

class CDSB {
 public:
  explicit CDSB(int channel);
  void Release();
};

constexpr int DSSCL_PRIORITY = 2;

extern CDS* SoundDevice;
extern CDSB* Channels[CHANNEL_COUNT];
void EnumSoundDevices();
