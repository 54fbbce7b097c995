#include "platform/present.h"

#include <QWidget>

#include "platform/qt_host.h"

namespace {
void (*g_hook)() = nullptr;
void (*g_windowPresent)() = nullptr;
}  // namespace

void SetPresentHook(void (*hook)()) { g_hook = hook; }
void SetWindowPresent(void (*present)()) { g_windowPresent = present; }

void PresentFrameToWindow() {
  if (g_hook) {
    g_hook();
    return;
  }
  QWidget* w = MainWindowWidget();
  if (!w) return;
  if (g_windowPresent)
    g_windowPresent();
  else if (w->isVisible())
    w->repaint();
}
