// Where no window manager hands the activation on (the offscreen platform is
// one), our own windows do: closing one of them puts the window below in front
// again, unless another program is in front.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QWidget>
#include <qpa/qwindowsysteminterface.h>

#include "fixtures/qt_app.h"
#include "platform/modal.h"
#include "platform/qt_host.h"

namespace {
void ApplicationState(Qt::ApplicationState state) {
  QWindowSystemInterface::handleApplicationStateChanged<QWindowSystemInterface::SynchronousDelivery>(state);
  QCoreApplication::processEvents();
}

void Settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

struct QtApp {
  QtApp() { EnsureQtApp(); }
};

struct Windows : QtApp {
  QWidget main;
  QDialog modeless{&main};
  Windows() {
    WatchModalWindows();
    SetMainWindowWidget(&main);
    main.resize(320, 200);
    main.show();
    main.activateWindow();
    Settle();
  }
  ~Windows() {
    SetMainWindowWidget(nullptr);
    ApplicationState(Qt::ApplicationActive);
  }
};
}  // namespace

TEST(OwnWindows, ClosingAModelessWindowPutsTheMainWindowInFront) {
  Windows w;
  ASSERT_TRUE(w.main.isActiveWindow());
  w.modeless.show();
  Settle();
  ASSERT_TRUE(w.modeless.isActiveWindow());
  ASSERT_FALSE(w.main.isActiveWindow());

  w.modeless.close();
  Settle();
  EXPECT_TRUE(w.main.isActiveWindow());
}

// Chosen from the menu, the window the item opens stays in front of the main
// window when the menu closes.
TEST(OwnWindows, AWindowOpenedFromTheMenuStaysInFront) {
  Windows w;
  QMenu menu(&w.main);
  menu.addAction(QStringLiteral("help"));
  menu.popup(w.main.mapToGlobal(QPoint(10, 10)));
  Settle();
  ASSERT_TRUE(menu.isVisible());
  menu.hide();
  w.modeless.show();
  Settle();
  EXPECT_TRUE(w.modeless.isActiveWindow());
  EXPECT_FALSE(w.main.isActiveWindow());
}

TEST(OwnWindows, NothingIsTakenFromAnotherProgramInFront) {
  Windows w;
  w.modeless.show();
  Settle();
  ASSERT_TRUE(w.modeless.isActiveWindow());
  ApplicationState(Qt::ApplicationInactive);
  w.modeless.close();
  Settle();
  EXPECT_FALSE(w.main.isActiveWindow());
  EXPECT_EQ(QApplication::activeWindow(), nullptr);
}

// The hand-back of a closed window is over once the window below is in front:
// a box that ends later, while another program is in front, does not wait for
// it with the player's input shut out.
TEST(OwnWindows, AHandBackThatHappenedIsNotWaitedForAgain) {
  Windows w;
  w.modeless.show();
  Settle();
  w.modeless.close();
  Settle();
  ASSERT_TRUE(w.main.isActiveWindow());
  // Another program comes in front.
  QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(nullptr);
  ApplicationState(Qt::ApplicationInactive);
  ASSERT_FALSE(w.main.isActiveWindow());
  QElapsedTimer waited;
  waited.start();
  GiveFocusBack();
  EXPECT_LT(waited.elapsed(), 200);
  EXPECT_FALSE(w.main.isActiveWindow());
}
