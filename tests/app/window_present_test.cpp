#include <gtest/gtest.h>

#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPaintEvent>
#include <QScreen>
#include <QWindow>
#include <vector>

#include "app/main_form.h"
#include "app/main_window.h"
#include "fixtures/qt_app.h"
#include "graphics/dib.h"
#include "platform/present.h"
#include "settings/display_modes.h"
#include "settings/settings.h"

namespace {

// Records the rectangles the window is asked to paint.
struct PaintLog : QObject {
  std::vector<QRect> rects;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) rects.push_back(static_cast<QPaintEvent*>(e)->rect());
    return false;
  }
};

// What the window system holds of the window: its backing store.
QImage Shown(QWidget* w) {
  return w->screen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

uint32_t* FrameOf(CDIB& dib) { return const_cast<uint32_t*>(dib.FrameBits()); }

void Fill(CDIB& dib, uint32_t seed) {
  uint32_t s = seed;
  uint32_t* f = FrameOf(dib);
  for (int i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i) {
    s = s * 1664525u + 1013904223u;
    f[i] = 0xFF000000u | (s >> 8);
  }
}

struct Placement {
  const char* name;
  int width, height, virtualW, virtualH;
  RECT box;  // letterbox when right > 0
};

}  // namespace

// A present after a small change repaints only around it, and the window then
// holds what a whole repaint gives; a shake repaints everything.
TEST(WindowPresent, PartialRepaintShowsWhatAWholeOneWould) {
  EnsureQtApp();
  const Placement placements[] = {
      {"full screen 1920x1080 from 1024x600", 1920, 1080, 1024, 600, {}},
      {"full screen 1366x768, letterboxed 1280x720", 1366, 768, 1280, 720, {128, 60, 1152, 660}},
  };
  for (int direct3d = 0; direct3d < 2; ++direct3d) {
    for (const Placement& c : placements) {
      SCOPED_TRACE(std::string(c.name) + (direct3d ? ", Direct3D" : ", GDI"));
      CDIB dib;
      ASSERT_TRUE(dib.Init(nullptr, !direct3d));
      Display = &dib;
      Direct3DMode = direct3d;
      if (c.box.right > 0) {
        LetterboxRect = c.box;
        Letterbox = &LetterboxRect;
      }
      {
        TMainForm form(1, KalenoArgv(), false);
        MainWindow* w = form.Window;
        w->SetVirtualSize(c.virtualW, c.virtualH);
        w->resize(c.width, c.height);
        w->show();
        for (int i = 0; i < 100 && !(w->windowHandle() && w->windowHandle()->isExposed()); ++i)
          QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
        PaintLog log;
        w->installEventFilter(&log);

        Fill(dib, 1);
        PresentFrameToWindow();
        ASSERT_FALSE(log.rects.empty());
        EXPECT_EQ(log.rects.back(), w->rect());

        // The return cursor's corner changes.
        log.rects.clear();
        for (int y = 540; y < 556; ++y)
          for (int x = 980; x < 997; ++x) FrameOf(dib)[y * SCREEN_WIDTH + x] ^= 0x00FFFFFFu;
        PresentFrameToWindow();
        ASSERT_EQ(log.rects.size(), 1u);
        EXPECT_LT(log.rects[0].width() * log.rects[0].height(), 60 * 60);
        const QImage partial = Shown(w);

        // Nothing changed: nothing painted.
        log.rects.clear();
        PresentFrameToWindow();
        EXPECT_TRUE(log.rects.empty());

        w->repaint();
        EXPECT_TRUE(partial == Shown(w));

        // The display names what it changed: only that is painted, and the
        // window again holds what a whole repaint gives.
        for (int y = 100; y < 116; ++y)
          for (int x = 10; x < 27; ++x) FrameOf(dib)[y * SCREEN_WIDTH + x] ^= 0x00FF00FFu;
        log.rects.clear();
        PresentFramePart(10, 100, 27, 116);
        ASSERT_EQ(log.rects.size(), 1u);
        EXPECT_LT(log.rects[0].width() * log.rects[0].height(), 60 * 60);
        const QImage named = Shown(w);
        w->repaint();
        EXPECT_TRUE(named == Shown(w));
        // Its copy of the shown frame took the change: a plain present finds nothing.
        log.rects.clear();
        PresentFrameToWindow();
        EXPECT_TRUE(log.rects.empty());

        dib.ShakeY = -6;
        log.rects.clear();
        PresentFrameToWindow();
        ASSERT_EQ(log.rects.size(), 1u);
        EXPECT_EQ(log.rects[0], w->rect());
        w->removeEventFilter(&log);
      }
      Letterbox = nullptr;
      Direct3DMode = 0;
      Display = nullptr;
      dib.Release();
    }
  }
}
