#include <gtest/gtest.h>

#include <QApplication>
#include <qpa/qwindowsysteminterface.h>

#include "app/mode_switch.h"
#include "app/main_form.h"
#include "app/main_window.h"
#include "settings/settings.h"
#include "fixtures/qt_app.h"
#include "fixtures/temp_dir.h"
#include "script/script.h"

namespace {
// The state change a desktop reports when another program comes to the front and
// when the player returns, delivered as the platform delivers it.
void ApplicationState(Qt::ApplicationState state) {
  QWindowSystemInterface::handleApplicationStateChanged<QWindowSystemInterface::SynchronousDelivery>(state);
  QCoreApplication::processEvents();
}
}  // namespace

// While full screen is chosen, another program in front gets the desktop back with
// the window, and returning restores full screen; the choice itself stays. Both
// edges reach the interpreter's activation notice.
TEST(Activation, FullScreenGivesWayWhileTheApplicationIsInTheBackground) {
  EnsureQtApp();
  TempDir dir("activation");
  EnterAsProgramFolder(dir.Path());
  ApplicationState(Qt::ApplicationActive);
  auto* form = new TMainForm(1, KalenoArgv(), false);
  MainForm = form;
  Script = new CScript;
  BuildFullScreenModes({1920, 1080, 32, 60, 0}, {{1280, 720, 32, 60, 0}});
  DisplayRefresh = 0;
  form->Window->show();
  form->SwitchDisplayMode(false, true);
  QCoreApplication::processEvents();  // the window system's own activation of the shown window
  ASSERT_TRUE(form->Window->isFullScreen());
  ASSERT_NE(Letterbox, nullptr);

  ApplicationState(Qt::ApplicationInactive);
  EXPECT_FALSE(form->Window->isFullScreen());
  EXPECT_EQ(form->Window->size(), QSize(1024, 600));
  EXPECT_EQ(Letterbox, nullptr);
  EXPECT_FALSE(form->MnWindowChecked) << "full screen stays chosen";
  EXPECT_EQ(Script->ActivationNotice, 0);

  ApplicationState(Qt::ApplicationActive);
  EXPECT_TRUE(form->Window->isFullScreen());
  EXPECT_NE(Letterbox, nullptr);
  EXPECT_EQ(Script->ActivationNotice, 1);

  // In a window nothing moves; the notice still follows.
  form->SwitchDisplayMode(true, true);
  Script->ActivationNotice = 1;
  ApplicationState(Qt::ApplicationHidden);
  EXPECT_FALSE(form->Window->isFullScreen());
  EXPECT_EQ(Script->ActivationNotice, 0);
  ApplicationState(Qt::ApplicationActive);
  EXPECT_FALSE(form->Window->isFullScreen());
  EXPECT_EQ(Script->ActivationNotice, 1);

  QCoreApplication::processEvents();  // the posted display resumes
  delete Script;
  Script = nullptr;
  MainForm = nullptr;
  delete form;
}
