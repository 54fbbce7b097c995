// The Ctrl key's state, with key events delivered the way the window system
// delivers them (the offscreen platform answers a keyboard query from the last
// reported modifiers).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include "fixtures/qt_app.h"
#include "platform/clock.h"
#include "platform/events.h"

namespace {
int64_t g_now = 1000;

void Key(QWindow* w, QEvent::Type type, Qt::KeyboardModifiers mods) {
  QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(w, type, Qt::Key_Control,
                                                                                      mods);
  ProcessPendingMessages();
}

// Changes the reported modifiers with no key event: what the keyboard does
// while another program holds it.
void ModifiersWithoutKey(QWindow* w, Qt::KeyboardModifiers mods) {
  static int x = 5;
  const QPointF at(++x, 5);  // a move that goes nowhere is dropped
  QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
      w, at, at, Qt::NoButton, Qt::NoButton, QEvent::MouseMove, mods);
  ProcessPendingMessages();
}
}  // namespace

TEST(CtrlKey, FollowsKeyEventsAtOnceAndOtherChangesWithinHalfASecond) {
  EnsureQtApp();
  SetClockHook([] { return g_now; }, [](int64_t ms) { g_now += ms; });
  QWindow window;
  window.resize(64, 64);
  window.show();
  ProcessPendingMessages();
  ASSERT_FALSE(CtrlKeyDown());

  Key(&window, QEvent::KeyPress, Qt::ControlModifier);
  EXPECT_TRUE(CtrlKeyDown()) << "a press is seen in the same frame";
  Key(&window, QEvent::KeyRelease, Qt::NoModifier);
  EXPECT_FALSE(CtrlKeyDown()) << "so is the release";

  ModifiersWithoutKey(&window, Qt::ControlModifier);
  g_now += 100;
  EXPECT_FALSE(CtrlKeyDown()) << "no event: the keyboard is not asked every frame";
  g_now += 400;
  EXPECT_TRUE(CtrlKeyDown()) << "but is asked again after half a second";
  ModifiersWithoutKey(&window, Qt::NoModifier);
  g_now += 500;
  EXPECT_FALSE(CtrlKeyDown());

  SetClockHook(nullptr);
}
