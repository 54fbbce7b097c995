#include "platform/present.h"

#include <QWidget>

#include "platform/qt_host.h"

namespace {
void (*g_hook)() = nullptr;
}

void SetPresentHook(void (*hook)()) { g_hook = hook; }

void PresentFrameToWindow() {
  if (g_hook) {
    g_hook();
    return;
  }
  if (QWidget* w = MainWindowWidget(); w && w->isVisible()) w->repaint();
}
