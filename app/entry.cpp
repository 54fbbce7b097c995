#include "app/entry.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <csignal>
#include <cstdlib>
#include <unistd.h>
#include <exception>
#include <memory>

#include "app/input_script.h"
#include "app/main_form.h"
#include "app/main_window.h"
#include "dialogs/forms.h"
#include "files/mutex.h"
#include "platform/awake.h"
#include "platform/boxes.h"
#include "platform/modal.h"
#include "platform/popup.h"
#include "platform/paths.h"
#include "script/script.h"

namespace {
int g_signalPipe[2] = {-1, -1};
void OnCloseSignal(int) {
  char c = 1;
  [[maybe_unused]] ssize_t n = write(g_signalPipe[1], &c, 1);
}
}  // namespace

int KalenoMain(int argc, char** argv, bool gdiBuild) {
  SetProgramPath(argc > 0 ? argv[0] : nullptr);
  CMutex mutex;
  if (!mutex.Acquire(kMutexName)) return 1;

  // The game is laid out in 1024x600 logical pixels; no desktop scaling.
  if (!getenv("QT_ENABLE_HIGHDPI_SCALING")) setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  if (!getenv("QT_SCALE_FACTOR")) setenv("QT_SCALE_FACTOR", "1", 1);
  MarkSessionBusAbsentWhenNone();
  int qtArgc = 1;  // The engine reads its own words; Qt sees only the program name.
  QApplication app(qtArgc, argv);
  app.setQuitOnLastWindowClosed(true);
  InstallBoxHookFromEnvironment();
  InstallPopupHookFromEnvironment();
  WatchModalWindows();

  // SIGTERM, SIGINT and SIGHUP end the session (a logout, a service manager,
  // Ctrl+C): nobody is there to answer the quit question.
  TMainForm* form = nullptr;
  std::unique_ptr<QSocketNotifier> closeNotifier;
  if (pipe(g_signalPipe) == 0) {
    closeNotifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(closeNotifier.get(), &QSocketNotifier::activated, [&form] {
      char buf[16];
      [[maybe_unused]] ssize_t n = read(g_signalPipe[0], buf, sizeof buf);
      if (form) form->EndSession();
    });
    signal(SIGTERM, OnCloseSignal);
    signal(SIGINT, OnCloseSignal);
    signal(SIGHUP, OnCloseSignal);
  }

  try {
    MainForm = form = new TMainForm(argc, argv, gdiBuild);
    CreateDialogForms();
    form->FormCreate();
    form->Window->show();
    form->Window->activateWindow();
    InstallInputScriptFromEnvironment(form->Window, [] { return Script ? Script->InputWaitsBegun() : 0u; });
    form->FormShow();
    app.exec();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, QString(), QString::fromUtf8(e.what()));
  }
  if (form) form->FormDestroy();
  DestroyDialogForms();
  MainForm = nullptr;
  delete form;
  mutex.Release();
  return 0;
}
