// What the picture pages need of the display device: the lost flag, the device
// that textures are made for, and the Direct3D result codes and lock record.
#pragma once
#include <cstdint>

// Set once the Direct3D device is gone for good; from then on nothing is drawn,
// locked or loaded. Never cleared.
extern uint8_t Direct3DLost;

// The display's Direct3D device (CDIB::Device). Our stand-in's textures are CPU
// pages, so the device only says that textures can be made: non-null while the
// display exists in Direct3D mode.
struct RenderDevice;
RenderDevice* DisplayDevice();

// The largest texture side the device accepts.
constexpr int MAX_TEXTURE_SIDE = 8192;

// One display frame while a picture loads in the background (advance on, no wait
// for the full frame time), so the screen keeps moving. False when none ran.
bool RunLoadingFrame();

// Result codes of the device and its textures.
using HRESULT = int32_t;
constexpr HRESULT D3D_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8876017Cu);
constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086Au);
constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086Cu);

// A locked texture level: row pitch in bytes and the first pixel.
struct D3DLOCKED_RECT {
  int32_t Pitch;
  void* pBits;
};
