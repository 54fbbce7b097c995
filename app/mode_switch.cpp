/*
 * Builds the table of full-screen modes from the primary screen and a fixed list of panel sizes,
 * and places the 1024x600 picture inside a chosen mode. The placement is left in shared globals:
 * Letterbox points at LetterboxRect, or is null when the mode is exactly 1024x600, and ScaleX and
 * ScaleY hold the magnification.
 */
#include "app/mode_switch.h"

#include <QGuiApplication>
#include <QScreen>

#include "graphics/dib.h"
#include "settings/settings.h"

void EnumerateFullScreenModes() {
  // These values stand when Qt reports no primary screen, so the table is still built.
  DisplayMode desktop{1024, 600, 32, 60, 0};
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    desktop.width = s->size().width();
    desktop.height = s->size().height();
    desktop.bitsPerPixel = s->depth();
    // Adding 0.5 before the cast rounds to the nearest whole rate: 59.94 gives 60, where plain
    // truncation would give 59.
    desktop.frequency = static_cast<int>(s->refreshRate() + 0.5);
  }
  // The virtual modes: the usual panel sizes at the desktop's depth and rate.
  static const int sizes[][2] = {{1024, 600}, {1024, 768}, {1280, 720}, {1280, 768}, {1280, 800},
                                 {1360, 768}, {1366, 768}, {1440, 900}, {1600, 900}, {1920, 1080}};
  std::vector<DisplayMode> candidates;
  for (auto& s : sizes)
    candidates.push_back({s[0], s[1], desktop.bitsPerPixel, desktop.frequency, desktop.flags});
  BuildFullScreenModes(desktop, candidates);
}

void EnterFullScreenMode(int32_t w, int32_t h) {
  if (w == 1024 && h == 600) {
    Letterbox = nullptr;
    ScaleX = ScaleY = 1.0f;
  } else if (!Direct3DMode || DisplayFullType == 0) {
    // Unscaled and centred: 1280x720 gives left 128, top 60, right 1152, bottom 660.
    LetterboxRect = {w / 2 - 512, h / 2 - 300, w / 2 + 512, h / 2 + 300};
    Letterbox = &LetterboxRect;
    ScaleX = ScaleY = 1.0f;
  } else if (DisplayFullType == 1) {
    float sx = static_cast<float>(w) * (1.0f / 1024.0f);
    float sy = static_cast<float>(h) * (1.0f / 600.0f);
    // The smaller factor keeps the whole picture inside the mode. For 1280x800, sx is 1.25 and sy
    // about 1.33, so 1.25 is taken: W is 1280, H is 750, and top is 400 - 375 = 25.
    ScaleX = ScaleY = sx < sy ? sx : sy;
    // The products are taken in double: 768/600 in single precision is just below
    // 1.28, and the picture is then 767 rows high, not 768.
    int32_t W = static_cast<int32_t>(static_cast<double>(ScaleX) * 1024.0);
    int32_t H = static_cast<int32_t>(static_cast<double>(ScaleY) * 600.0);
    int32_t left = w / 2 - W / 2, top = h / 2 - H / 2;
    LetterboxRect = {left, top, left + W, top + H};
    Letterbox = &LetterboxRect;
  } else if (DisplayFullType == 2) {
    LetterboxRect = {0, 0, w, h};
    Letterbox = &LetterboxRect;
    ScaleX = static_cast<float>(w) * (1.0f / 1024.0f);
    ScaleY = static_cast<float>(h) * (1.0f / 600.0f);
  }
}
