#include "graphics/dib.h"

#include <cstring>
#include <new>

CDIB* Display = nullptr;
uint8_t Direct3DMode = 0;
uint8_t MmxEnabled = 0;

CDIB::CDIB() = default;
CDIB::~CDIB() { Release(); }

bool CDIB::Init(void*, bool gdi) {
  Release();
  frame_ = new (std::nothrow) uint32_t[SCREEN_WIDTH * SCREEN_HEIGHT];
  if (!frame_) return false;
  std::memset(frame_, 0, sizeof(uint32_t) * SCREEN_WIDTH * SCREEN_HEIGHT);
  Direct3DMode = gdi ? 0 : 1;
  return true;
}

void CDIB::Release() {
  delete[] frame_;
  frame_ = nullptr;
}

void CDIB::SetWindowed(bool windowed) { windowed_ = windowed; }
void CDIB::SetScroll(int y) { scroll_ = y; }
