#include "platform/modal.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

#include "platform/qt_host.h"

namespace {
bool g_ended = false;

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

// Hands the activation back to the owner of a modal window that closed.
void ActivateOwner() {
  if (QApplication::activePopupWidget()) return;
  QWidget* owner = QApplication::activeModalWidget();
  if (!owner) owner = MainWindowWidget();
  if (owner && owner->isVisible() && !owner->isActiveWindow()) owner->activateWindow();
}

class ModalWatch : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Show && e->type() != QEvent::Hide) return false;
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || !IsModalWindow(w)) return false;
    if (e->type() == QEvent::Show) {
      Log(w);
      // Queued: the window's own loop starts after it is shown.
      if (g_ended) QMetaObject::invokeMethod(w, [p = QPointer<QWidget>(w)] { End(p); }, Qt::QueuedConnection);
    } else if (QGuiApplication::applicationState() == Qt::ApplicationActive) {
      // Queued: the window leaves the modal stack after this event.
      QMetaObject::invokeMethod(qApp, ActivateOwner, Qt::QueuedConnection);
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

void EndModalWindows() {
  g_ended = true;
  // Each loop is told to end; nested ones unwind as control returns to them.
  for (int i = 0; i < 16 && QApplication::activePopupWidget(); ++i) End(QApplication::activePopupWidget());
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && IsModalWindow(w)) End(w);
}

bool ModalWindowsEnded() { return g_ended; }
