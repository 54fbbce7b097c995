#include "app/entry.h"

#include <QApplication>
#include <QSocketNotifier>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>

#include "app/input_script.h"
#include "app/main_form.h"
#include "app/main_window.h"
#include "dialogs/forms.h"
#include "files/single_instance.h"
#include "platform/awake.h"
#include "platform/boxes.h"
#include "platform/close_signals.h"
#include "platform/modal.h"
#include "platform/module.h"
#include "platform/popup.h"
#include "platform/paths.h"
#include "platform/qt_folders.h"
#include "script/script.h"

namespace {
// Qt cannot carry an exception out of an event handler (it aborts): one that
// escapes a handler ends here and goes to `escaped`, and the event counts as
// handled.
class GameApplication : public QApplication {
 public:
  using QApplication::QApplication;
  std::function<void(std::exception_ptr)> escaped;

  bool notify(QObject* receiver, QEvent* event) override {
    std::exception_ptr error;
    try {
      return QApplication::notify(receiver, event);
    } catch (...) {
      error = std::current_exception();
    }
    if (escaped) escaped(error);
    return true;
  }
};

// The program with its application object, from the first window to the last
// object gone.
void RunGame(int argc, char** argv, bool gdiBuild) {
  // The game is laid out in 1024x600 logical pixels; no desktop scaling.
  if (!getenv("QT_ENABLE_HIGHDPI_SCALING")) setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  if (!getenv("QT_SCALE_FACTOR")) setenv("QT_SCALE_FACTOR", "1", 1);
  MarkSessionBusAbsentWhenNone();
  // Before the application object: making it loads plugins already.
  KeepQtToItsOwnFolders();
  int qtArgc = 1;  // The engine reads its own words; Qt sees only the program name.
  GameApplication app(qtArgc, argv);
  KeepQtToItsOwnFolders();
  app.setQuitOnLastWindowClosed(true);
  InstallBoxHookFromEnvironment();
  InstallPopupHookFromEnvironment();
  WatchModalWindows();

  // SIGTERM, SIGINT and SIGHUP end the session: nobody is there to answer the
  // quit question.
  TMainForm* form = nullptr;
  std::unique_ptr<QSocketNotifier> closeNotifier;
  if (const int signalled = CatchCloseSignals(); signalled >= 0) {
    closeNotifier = std::make_unique<QSocketNotifier>(signalled, QSocketNotifier::Read);
    QObject::connect(closeNotifier.get(), &QSocketNotifier::activated, [&form] {
      TakeCloseSignals();
      // Without a form only the box of a failed start can be up.
      if (form)
        form->EndSession();
      else
        EndModalWindows();
    });
  }

  // A failure nobody caught is a failed start: its box, and nothing saved.
  const auto stop = [&form](std::exception_ptr error) {
    if (form)
      form->StopOnException(error);
    else
      ShowVersionError(ExceptionText(error));
  };
  app.escaped = stop;
  std::exception_ptr failed;
  try {
    MainForm = form = new TMainForm(argc, argv, gdiBuild);
    CreateDialogForms();
    form->FormCreate();
    form->Window->show();
    form->Window->activateWindow();
    InstallInputScriptFromEnvironment(form->Window, [] { return Script ? Script->InputWaitsBegun() : 0u; });
    form->FormShow();
    app.exec();
  } catch (...) {
    failed = std::current_exception();
  }
  if (failed) stop(failed);
  StopWatchingCloseSignals();
  if (form) form->FormDestroy();
  DestroyDialogForms();
  MainForm = nullptr;
  delete form;
}
}  // namespace

int KalenoMain(int argc, char** argv, bool gdiBuild, const char* moduleFolder) {
  SetProgramPath(argc > 0 ? argv[0] : nullptr);
  SetModuleFolder(moduleFolder);
  CMutex mutex;
  if (!mutex.Acquire(kMutexName)) return 1;
  RunGame(argc, argv, gdiBuild);
  // Last: a second start is refused until everything of this one is gone.
  mutex.Release();
  return 0;
}
