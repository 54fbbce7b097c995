#include "graphics/device_state.h"

#include "graphics/dib.h"

uint8_t Direct3DLost = 0;

struct RenderDevice {};

RenderDevice* DisplayDevice() {
  static RenderDevice device;
  return Display && Direct3DMode ? &device : nullptr;
}

// The display placeholder runs no frames yet; a load then simply goes on.
bool RunLoadingFrame() { return false; }
