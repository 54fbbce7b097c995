#include "platform/events.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

void ProcessPendingMessages() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void PostToMainLoop(std::function<void()> fn) {
  if (auto* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

namespace {
bool (*g_ctrlHook)() = nullptr;
}

void SetCtrlKeyHook(bool (*hook)()) { g_ctrlHook = hook; }

bool CtrlKeyDown() {
  if (g_ctrlHook) return g_ctrlHook();
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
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
