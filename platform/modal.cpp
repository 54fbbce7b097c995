#include "platform/modal.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

#include "platform/qt_host.h"

namespace {
bool g_ended = false;
// Runs from the moment a window of ours closed while the program was in
// front until the window below it has the activation back; the hand-back is
// waited for that long at most.
QElapsedTimer g_handBack;
constexpr int kFocusBackMs = 500;

bool IsModalWindow(const QWidget* w) {
  return w->isWindow() && (w->isModal() || w->windowType() == Qt::Popup);
}

// Ends one modal window's loop the way its close box would.
void End(QWidget* w) {
  if (!w || !w->isVisible()) return;
  if (qobject_cast<QMessageBox*>(w))
    w->close();  // its Escape button answers
  else if (auto* d = qobject_cast<QDialog*>(w))
    d->done(QDialog::Rejected);  // also a dialog whose own close is refused
  else
    w->close();  // a popup menu: nothing chosen
}

// A window of ours that takes the activation from the main window while it is
// up: a box, a dialog (modal or not), a menu; not the main window itself.
bool TakesActivation(const QWidget* w) {
  if (!w->isWindow() || w == MainWindowWidget()) return false;
  const Qt::WindowType type = w->windowType();
  return w->isModal() || type == Qt::Dialog || type == Qt::Window || type == Qt::Popup;
}

// The window below one of ours that closed: the modal window still up, else
// the main window; null when it is active already or a menu is up.
QWidget* WindowToActivate() {
  if (QApplication::activePopupWidget()) return nullptr;
  QWidget* below = QApplication::activeModalWidget();
  if (!below) below = MainWindowWidget();
  return below && below->isVisible() && !below->isActiveWindow() ? below : nullptr;
}

void ActivateBelow() {
  if (QWidget* below = WindowToActivate()) below->activateWindow();
}

// A hand-back is over once a window of ours is in front again, or once it has
// had its time: a later window that ends while another program is in front
// does not wait for it.
bool HandBackPending() {
  if (g_handBack.isValid() && g_handBack.elapsed() < kFocusBackMs && WindowToActivate()) return true;
  g_handBack.invalidate();
  return false;
}

class ModalWatch : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Show && e->type() != QEvent::Hide && e->type() != QEvent::WindowActivate) return false;
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || !w->isWindow()) return false;
    if (e->type() == QEvent::WindowActivate) {
      g_handBack.invalidate();
    } else if (e->type() == QEvent::Show) {
      if (!IsModalWindow(w)) return false;
      Log(w);
      // Queued: the window's own loop starts after it is shown.
      if (g_ended) QMetaObject::invokeMethod(w, [p = QPointer<QWidget>(w)] { End(p); }, Qt::QueuedConnection);
    } else if (TakesActivation(w) && QGuiApplication::applicationState() == Qt::ApplicationActive) {
      // Queued: the window leaves the modal stack and gives up the activation
      // after this event.
      g_handBack.start();
      QMetaObject::invokeMethod(qApp, ActivateBelow, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  static void Log(const QWidget* w) {
    const char* path = getenv("KALENO_MODAL_LOG");
    if (!path || !*path) return;
    if (FILE* f = fopen(path, "a")) {
      fprintf(f, "%s\t%s\n", w->metaObject()->className(), w->windowTitle().toUtf8().constData());
      fclose(f);
    }
  }
};

QPointer<ModalWatch> g_watch;
}  // namespace

void WatchModalWindows() {
  if (g_watch || !qApp) return;
  g_watch = new ModalWatch(qApp);
  qApp->installEventFilter(g_watch);
}

void GiveFocusBack() {
  // After the session has ended the program only winds down.
  if (g_ended) return;
  // The hand-back queued as the window hid runs among these events.
  while (HandBackPending()) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    QThread::msleep(5);
  }
}

void EndModalWindows() {
  g_ended = true;
  // Each loop is told to end; nested ones unwind as control returns to them.
  for (int i = 0; i < 16 && QApplication::activePopupWidget(); ++i) End(QApplication::activePopupWidget());
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && IsModalWindow(w)) End(w);
}

bool ModalWindowsEnded() { return g_ended; }
