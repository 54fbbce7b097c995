// What the picture pages need of the display device: the lost flag, the device
// that textures are made for, and (from the drawing device) the Direct3D result
// codes and lock record.
#pragma once
#include <cstdint>

#include "platform/render.h"

// Set once the Direct3D device is gone for good; from then on nothing is drawn,
// locked or loaded. Never cleared.
extern uint8_t Direct3DLost;

// The display's Direct3D device (CDIB::Device): non-null while the display
// exists in Direct3D mode.
CRenderDevice* DisplayDevice();

// One display frame while a picture loads in the background (advance on, no wait
// for the full frame time), so the screen keeps moving; the frame's result.
bool RunLoadingFrame();
