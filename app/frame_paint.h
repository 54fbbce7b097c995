// What the main window shows of the display's frame, painted into any QPainter
// whose device is the window's size: the window's paint and the benchmarks share it.
#pragma once
#include <QRect>
#include <cstdint>

#include "platform/winconst.h"

class QPainter;

struct FrameView {
  const uint32_t* bits = nullptr;  // the 1024x600 frame; null paints black
  bool direct3d = false;
  int32_t shakeX = 0, shakeY = 0;  // the GDI paint's shake
  const RECT* letterbox = nullptr;
  int32_t virtualW = 1024, virtualH = 600;  // the surface the picture is placed in
  int32_t width = 1024, height = 600;       // the device's
};

// Paints the device pixels of `area` (all of them, black where no picture is).
void PaintFrame(QPainter& p, const FrameView& view, const QRect& area);
// The device pixels whose colour depends on the frame pixels of `frameRect`.
QRect DevicePixelsOfFrameRect(const FrameView& view, const QRect& frameRect);
