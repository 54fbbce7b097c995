/*
 * Sends a finished frame to the first taker in a fixed order: the hook, then, if a main window
 * exists, its own present, else a repaint when it is visible.
 */
#include "platform/present.h"

#include <QWidget>

#include "platform/qt_host.h"

namespace {
void (*g_hook)() = nullptr;
void (*g_windowPresent)(const int*) = nullptr;
}  // namespace

void SetPresentHook(void (*hook)()) { g_hook = hook; }
void SetWindowPresent(void (*present)(const int*)) { g_windowPresent = present; }

namespace {
void Present(const int* part) {
  if (g_hook) {
    g_hook();
    return;
  }
  QWidget* w = MainWindowWidget();
  if (!w) return;
  // Called for a hidden window too; visibility is asked only before the plain repaint.
  if (g_windowPresent)
    g_windowPresent(part);
  else if (w->isVisible())
    w->repaint();
}
}  // namespace

void PresentFrameToWindow() { Present(nullptr); }

void PresentFramePart(int left, int top, int right, int bottom) {
  const int part[4] = {left, top, right, bottom};
  Present(part);
}
