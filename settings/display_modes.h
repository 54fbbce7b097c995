// Window and full-screen modes, the picture's place in the window and its scale:
// the arithmetic the frame and the pointer read. The switching is the window's
// (app/mode_switch.h).
// Full screen never changes the desktop's mode: it is a frameless window over the
// whole screen, and the listed modes are virtual surfaces of that size into which
// the 1024x600 picture is placed, then shown on the real screen with one factor
// for both axes (centred, black bars), so that no mode distorts the picture.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/winconst.h"

struct DisplayMode {
  int32_t width = 0, height = 0, bitsPerPixel = 0, frequency = 0, flags = 0;
};

constexpr int kDisplayModeCount = 30;
extern DisplayMode DesktopMode;
extern DisplayMode DisplayModeTable[kDisplayModeCount];
// Number of filled entries (the option dialog's list count).
extern int DisplayModeCount;
// The option dialog's texts, one per entry: "%4d × %d : %3dHz" (Shift-JIS).
extern std::vector<std::string> DisplayModeTexts;

// Where the picture lies in client pixels; `Letterbox` points at `LetterboxRect`
// while the picture does not simply fill the client area from its corner.
extern RECT LetterboxRect;
extern RECT* Letterbox;
extern float ScaleX, ScaleY;

// Fills the table from the candidate modes in order, as the system's enumeration
// would give them; `desktop` becomes `DesktopMode`.
void BuildFullScreenModes(const DisplayMode& desktop, const std::vector<DisplayMode>& candidates);
bool IsModeListed(const DisplayMode& mode, int count);
void RestoreDesktopMode();

// Where the virtual surface lies on the real screen (or window): its size times
// `factor`, centred.
struct SurfacePlacement {
  double factor = 1.0;
  int32_t left = 0, top = 0, width = 0, height = 0;
};
SurfacePlacement PlaceSurface(int32_t surfaceW, int32_t surfaceH, int32_t screenW, int32_t screenH);
// A point of the real screen in the surface's pixels; points on the bars fall
// outside the surface.
void ScreenToSurface(const SurfacePlacement& place, double x, double y, int32_t& sx, int32_t& sy);

// One step of the GDI paint: copy a rectangle of the back buffer, or blacken one.
struct PaintBlit {
  bool black;
  int32_t dx, dy, w, h;  // destination in the (virtual) client surface
  int32_t sx, sy;        // source in the back buffer (copies only)
};
// The GDI paint of the back buffer with the screen shake (sx, sy) and the bars.
std::vector<PaintBlit> GdiPaintBlits(int32_t shakeX, int32_t shakeY, int32_t screenW, int32_t screenH);
