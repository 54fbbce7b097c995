// CDIB: the display device and its 1024x600 frame.
#pragma once
#include <cstdint>

constexpr int SCREEN_WIDTH = 1024;
constexpr int SCREEN_HEIGHT = 600;

class CDIB {
 public:
  CDIB();
  ~CDIB();
  // Opens the device for the main window; `gdi` asks for the software path.
  bool Init(void* window, bool gdi);
  void Release();
  void SetWindowed(bool windowed);
  bool IsWindowed() const { return windowed_; }
  void SetScroll(int y);
  bool IsDeviceWindowed() const { return true; }
  void Freeze(bool on) { frozen_ = on; }
  bool IsFrozen() const { return frozen_; }
  int32_t ShakeX = 0, ShakeY = 0;
  // The composed frame, 1024x600 pixels of B,G,R,A bytes.
  const uint32_t* FrameBits() const { return frame_; }

 private:
  uint32_t* frame_ = nullptr;
  bool windowed_ = true;
  int scroll_ = 0;
  bool frozen_ = false;
};

extern CDIB* Display;
extern uint8_t Direct3DMode;
extern uint8_t MmxEnabled;
