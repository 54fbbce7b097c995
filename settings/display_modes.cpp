/*
 * Builds the list of full-screen modes with their dialog texts, and works out where the picture
 * lands and how pointer positions map back to it. BuildFullScreenModes fills the shared table,
 * count and texts together. PlaceSurface computes a placement that ScreenToSurface then inverts.
 * GdiPaintBlits reads the shared Letterbox pointer, so that has to be set or cleared before a
 * paint list is made.
 */
#include "settings/display_modes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/sjis.h"

DisplayMode DesktopMode;
DisplayMode DisplayModeTable[kDisplayModeCount];
int DisplayModeCount = 0;
std::vector<std::string> DisplayModeTexts;
RECT LetterboxRect = {0, 0, 1024, 600};
RECT* Letterbox = nullptr;
float ScaleX = 1.0f, ScaleY = 1.0f;

bool IsModeListed(const DisplayMode& m, int count) {
  // The second bound keeps the search inside the table when count is larger than it.
  for (int i = 0; i < count && i < kDisplayModeCount; ++i) {
    const DisplayMode& e = DisplayModeTable[i];
    if (e.width == m.width && e.height == m.height && e.frequency == m.frequency) return true;
  }
  return false;
}

void BuildFullScreenModes(const DisplayMode& desktop, const std::vector<DisplayMode>& candidates) {
  DisplayModeTexts.clear();
  DesktopMode = desktop;
  for (auto& e : DisplayModeTable) e = DisplayMode{};
  DisplayModeCount = 0;
  for (const DisplayMode& m : candidates) {
    if (DisplayModeCount >= kDisplayModeCount) break;
    // Colour depth and flags must equal the desktop's, since the mode is a virtual surface shown
    // on the unchanged desktop.
    if (m.bitsPerPixel != desktop.bitsPerPixel || m.width < 1024 || m.flags != desktop.flags) continue;
    if (m.height != 600 && m.height != 720 && m.height != 768 && m.height != 900) continue;
    // At height 900 just 1600 wide passes; 1440x900 is dropped.
    if (m.height == 900 && m.width != 1600) continue;
    if (IsModeListed(m, DisplayModeCount)) continue;
    DisplayModeTable[DisplayModeCount++] = m;
    char text[64];
    snprintf(text, sizeof text, "%4d %s %d : %3dHz", m.width, SJ("×"), m.height, m.frequency);
    // Pushed together with the table entry, so one index serves both lists.
    DisplayModeTexts.push_back(text);
  }
}

void RestoreDesktopMode() {
  // With no letterbox, GdiPaintBlits paints from the corner and adds no bars.
  Letterbox = nullptr;
  ScaleX = ScaleY = 1.0f;
}

SurfacePlacement PlaceSurface(int32_t surfaceW, int32_t surfaceH, int32_t screenW, int32_t screenH) {
  SurfacePlacement p;
  if (surfaceW <= 0 || surfaceH <= 0 || screenW <= 0 || screenH <= 0) return p;
  // The smaller ratio fits both axes: 1280x720 on 1920x1200 gives min(1.5, 1.67) = 1.5, so
  // 1920x1080 with top 60.
  p.factor = std::min(static_cast<double>(screenW) / surfaceW, static_cast<double>(screenH) / surfaceH);
  p.width = std::min(screenW, static_cast<int32_t>(std::lround(surfaceW * p.factor)));
  p.height = std::min(screenH, static_cast<int32_t>(std::lround(surfaceH * p.factor)));
  p.left = (screenW - p.width) / 2;
  p.top = (screenH - p.height) / 2;
  return p;
}

void ScreenToSurface(const SurfacePlacement& place, double x, double y, int32_t& sx, int32_t& sy) {
  // Clamped to a little beyond any screen: the pointer can be far off the window.
  auto map = [&](double v, int32_t origin) {
    // Rounding down keeps a point just left of the surface outside: -0.5 becomes -1, not 0.
    double s = std::floor((v - origin) / place.factor);
    return static_cast<int32_t>(std::clamp(s, -100000.0, 100000.0));
  };
  sx = map(x, place.left);
  sy = map(y, place.top);
}

std::vector<PaintBlit> GdiPaintBlits(int32_t sx, int32_t sy, int32_t screenW, int32_t screenH) {
  std::vector<PaintBlit> out;
  int32_t ox = Letterbox ? Letterbox->left : 0;
  int32_t oy = Letterbox ? Letterbox->top : 0;
  // A vertical shake wins over a horizontal one. With sy = -10, source rows 10 to 599 move to the
  // top and the lowest 10 rows turn black.
  if (sy != 0) {
    int32_t s = std::abs(sy);
    if (s > 600) s = 600;
    if (sy < 0) {
      out.push_back({false, ox, oy, 1024, 600 - s, 0, s});
      out.push_back({true, ox, oy + 600 - s, 1024, s, 0, 0});
    } else {
      out.push_back({false, ox, oy + s, 1024, 600 - s, 0, 0});
      out.push_back({true, ox, oy, 1024, s, 0, 0});
    }
  } else if (sx != 0) {
    int32_t s = std::abs(sx);
    if (s > 1024) s = 1024;
    if (sx < 0) {
      out.push_back({false, ox, oy, 1024 - s, 600, s, 0});
      out.push_back({true, ox + 1024 - s, oy, s, 600, 0, 0});
    } else {
      out.push_back({false, ox + s, oy, 1024 - s, 600, 0, 0});
      out.push_back({true, ox, oy, s, 600, 0, 0});
    }
  } else {
    out.push_back({false, ox, oy, 1024, 600, 0, 0});
  }
  if (Letterbox) {
    if (ox != 0) {
      out.push_back({true, 0, 0, ox, screenH, 0, 0});
      // The right bar reuses the left one's width, which relies on a centred picture.
      out.push_back({true, screenW - ox, 0, ox, screenH, 0, 0});
    }
    if (oy != 0) {
      out.push_back({true, ox, 0, 1024, oy, 0, 0});
      out.push_back({true, ox, Letterbox->bottom, 1024, oy, 0, 0});
    }
  }
  return out;
}
