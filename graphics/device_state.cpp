/*
 * Holds the device-lost flag and passes requests on to the display, if any.
 */
#include "graphics/device_state.h"

#include "graphics/dib.h"

uint8_t Direct3DLost = 0;

CRenderDevice* DisplayDevice() { return Display && Direct3DMode ? Display->Device() : nullptr; }

bool RunLoadingFrame() { return Display && Display->RunFrame(true, false); }
