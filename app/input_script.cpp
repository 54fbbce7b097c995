#include "app/input_script.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {
void Click(QWidget* w, Qt::MouseButton button, QPointF at) {
  const QPointF global = w->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, button, button, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, button, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

void Key(QWidget* w, int key, Qt::KeyboardModifiers modifiers) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QApplication::sendEvent(w, &release);
}

void Play(QWidget* w, const std::string& event) {
  const size_t at = event.find('@');
  if (at == std::string::npos) return;
  const std::string kind = event.substr(0, at), arg = event.substr(at + 1);
  if (kind == "key") {
    QKeySequence seq = QKeySequence::fromString(QString::fromStdString(arg));
    if (!seq.isEmpty()) Key(w, seq[0].key(), seq[0].keyboardModifiers());
    return;
  }
  const size_t colon = arg.find(':');
  if (colon == std::string::npos) return;
  const QPointF p(std::atof(arg.substr(0, colon).c_str()), std::atof(arg.substr(colon + 1).c_str()));
  if (kind == "move") {
    QMouseEvent move(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
  }
  if (kind == "click") Click(w, Qt::LeftButton, p);
  if (kind == "rclick") Click(w, Qt::RightButton, p);
}
}  // namespace

void InstallInputScriptFromEnvironment(QWidget* window) {
  const char* script = getenv("KALENO_INPUT");
  if (!script || !*script) return;
  std::stringstream ss(script);
  std::string item;
  QPointer<QWidget> target(window);
  while (std::getline(ss, item, ',')) {
    const size_t colon = item.find(':');
    if (colon == std::string::npos) continue;
    const int ms = std::atoi(item.substr(0, colon).c_str());
    const std::string event = item.substr(colon + 1);
    QTimer::singleShot(ms, window, [target, event] {
      if (target) Play(target, event);
    });
  }
}
