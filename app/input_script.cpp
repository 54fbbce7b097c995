#include "app/input_script.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPointer>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>
#include <cstdio>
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

// A click on a control: Qt gives focus only for clicks from the window
// system, so the focus a real click would take is given here.
void ClickControl(QWidget* w, Qt::MouseButton button, QPointF at) {
  if (w->focusPolicy() & Qt::ClickFocus) w->setFocus(Qt::MouseFocusReason);
  Click(w, button, at);
}

void Key(QWidget* w, int key, Qt::KeyboardModifiers modifiers) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QApplication::sendEvent(w, &release);
}

// The control called `name` in `top`, clicked at its middle; a tab page is
// reached through its tab, as a player reaches it.
void ClickNamed(QWidget* top, const std::string& name, Qt::MouseButton button) {
  auto* w = top->findChild<QWidget*>(QString::fromStdString(name));
  if (!w) {
    std::fprintf(stderr, "KALENO_INPUT: no control %s\n", name.c_str());
    return;
  }
  if (auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget()))
    if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget())) {
      QTabBar* bar = tabs->tabBar();
      ClickControl(bar, button, bar->tabRect(tabs->indexOf(w)).center());
      return;
    }
  ClickControl(w, button, w->rect().center());
}

// Keys and named controls go to the popup menu or modal dialog that is up, if
// any; clicks at pixels always go to the main window.
void Play(QWidget* window, QWidget* modal, const std::string& event) {
  const size_t at = event.find('@');
  if (at == std::string::npos) return;
  const std::string kind = event.substr(0, at), arg = event.substr(at + 1);
  if (kind == "key") {
    QKeySequence seq = QKeySequence::fromString(QString::fromStdString(arg));
    QWidget* to = !modal ? window : modal->focusWidget() ? modal->focusWidget() : modal;
    if (seq.isEmpty() || seq[0].key() == Qt::Key_unknown)
      std::fprintf(stderr, "KALENO_INPUT: no key %s\n", arg.c_str());
    else
      Key(to, seq[0].key(), seq[0].keyboardModifiers());
    return;
  }
  const Qt::MouseButton button = kind == "rclick" ? Qt::RightButton : Qt::LeftButton;
  const size_t colon = arg.find(':');
  if (colon == std::string::npos) {
    if (kind == "click" || kind == "rclick") ClickNamed(modal ? modal : window, arg, button);
    return;
  }
  const QPointF p(std::atof(arg.substr(0, colon).c_str()), std::atof(arg.substr(colon + 1).c_str()));
  if (kind == "move") {
    QMouseEvent move(QEvent::MouseMove, p, window->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window, &move);
  }
  if (kind == "click" || kind == "rclick") Click(window, button, p);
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
      if (!target) return;
      QWidget* front = QApplication::activePopupWidget();
      Play(target, front ? front : QApplication::activeModalWidget(), event);
    });
  }
}
