// The few globals every subsystem reads, whatever window hosts the engine.
#pragma once
#include <cstdint>
#include <string>

// "OpenDebugMode" on the command line: debug keys, the editor keys of the
// settings file, script errors shown at length.
extern uint8_t DebugMode;
// The GDI build or "GDIMode": the display device draws without Direct3D.
extern uint8_t GdiRequested;

// A message font as the glyph renderer needs it (the logical font of GDI).
struct LogicalFont {
  std::string face;  // Shift-JIS
  int height = 0;    // cell height in pixels
  int weight = 400;
  bool italic = false;
};

// Start-up boxes carry this caption.
constexpr const char* kVersionCaption = "ver 3.60";
// The program's error box: the version caption, the error icon, the main window
// as owner. Text in Shift-JIS.
void ShowVersionError(const std::string& textSjis);
