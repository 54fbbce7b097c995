#include "platform/events.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include "platform/clock.h"

void ProcessPendingMessages() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void PostToMainLoop(std::function<void()> fn) {
  if (auto* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

namespace {
bool (*g_ctrlHook)() = nullptr;

// Asking the display server for the keyboard is a round trip (and wakes Qt's
// event thread); asked every frame it was most of what an idle game cost. While
// the game is in front its keys come to it as events, so the answer can only
// change after a key event or a change of focus: it is asked again then, and
// now and then for what no event tells (a grab by another program, an input
// method that kept the key).
constexpr int64_t kCtrlRecheckMs = 500;

class KeyboardWatch : public QObject {
 public:
  using QObject::QObject;
  bool stale = true;
  bool ctrl = false;
  int64_t askedAt = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::FocusIn:
      case QEvent::FocusOut:
      case QEvent::WindowActivate:
      case QEvent::WindowDeactivate:
      case QEvent::ApplicationStateChange:
        stale = true;
        break;
      default:
        break;
    }
    return false;
  }
};

QPointer<KeyboardWatch> g_keyboard;
}  // namespace

void SetCtrlKeyHook(bool (*hook)()) { g_ctrlHook = hook; }

bool CtrlKeyDown() {
  if (g_ctrlHook) return g_ctrlHook();
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return false;
  if (!g_keyboard) {
    g_keyboard = new KeyboardWatch(app);
    app->installEventFilter(g_keyboard);
  }
  KeyboardWatch& k = *g_keyboard;
  const int64_t now = TickCount64();
  if (k.stale || now - k.askedAt >= kCtrlRecheckMs) {
    k.ctrl = QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
    k.stale = false;
    k.askedAt = now;
  }
  return k.ctrl;
}

namespace {
bool (*g_leftButtonHook)() = nullptr;
}

void SetLeftButtonHook(bool (*hook)()) { g_leftButtonHook = hook; }

bool LeftButtonDown() {
  if (g_leftButtonHook) return g_leftButtonHook();
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  return QGuiApplication::mouseButtons() & Qt::LeftButton;
}
