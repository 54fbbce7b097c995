#include "app/input_script.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPointer>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/paths.h"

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
  // A letter or digit carries its character, which a menu's accelerators and
  // the edits read.
  QString text;
  if (!(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
      ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)))
    text = (modifiers & Qt::ShiftModifier) ? QString(QChar(key)) : QString(QChar(key)).toLower();
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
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

// Keys and named controls go to the popup menu, the modal dialog or the other
// window of ours that is in front, if any; clicks at pixels always go to the
// main window.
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
  if (kind == "wheelup" || kind == "wheeldown") {
    // One notch of a plain mouse wheel.
    QWheelEvent wheel(p, window->mapToGlobal(p), QPoint(), QPoint(0, kind == "wheelup" ? 120 : -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window, &wheel);
  }
  if (kind == "click" || kind == "rclick") Click(window, button, p);
}

void PlayNow(const QPointer<QWidget>& target, const std::string& event) {
  if (!target) return;
  QWidget* front = QApplication::activePopupWidget();
  if (!front) front = QApplication::activeModalWidget();
  if (!front && QApplication::activeWindow() != target) front = QApplication::activeWindow();
  Play(target, front, event);
}

struct Step {
  int ms;
  std::string event;
};

struct Player {
  QPointer<QWidget> target;
  std::vector<Step> steps;
  std::function<uint32_t()> waitsBegun;
};

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A step later than this puts the rest off by its lateness. Less is the event
// loop's own grain (a frame or so), which must not add up over a long list.
constexpr int64_t kLateMs = 50;

// Plays steps[i..], step k due at origin + its time. A step that came late
// moves the origin, so a program that was held up gets the rest about as far
// apart as written, not all at once in one frame; and no two steps come in one
// pass of the event loop. A hold ("after@FILE", "wait@") keeps the rest back
// until it is met; their times then count from that moment.
void Schedule(std::shared_ptr<const Player> player, size_t i, int64_t origin) {
  if (!player->target || i >= player->steps.size()) return;
  const Step& step = player->steps[i];
  // At least a millisecond: a timer, which the pass that starts it does not run.
  const int wait = int(std::max<int64_t>(1, origin + step.ms - NowMs()));
  std::function<bool()> met;
  if (step.event.rfind("after@", 0) == 0) {
    const QString file = QString::fromStdString(ProgramFolder() + "/" + step.event.substr(6));
    met = [file] { return QFileInfo::exists(file); };
  } else if (step.event == "wait@") {
    // Counted from the step before, which has just come (or from the start).
    const uint32_t before = player->waitsBegun ? player->waitsBegun() : 0;
    met = [player, before] { return player->waitsBegun && player->waitsBegun() != before; };
  } else {
    QTimer::singleShot(wait, Qt::PreciseTimer, player->target, [player, i, origin] {
      const int64_t late = NowMs() - (origin + player->steps[i].ms);
      // The next one is on its way first: this event may open a menu or a
      // dialog whose own loop runs until a later event closes it.
      Schedule(player, i + 1, late > kLateMs ? origin + late : origin);
      PlayNow(player->target, player->steps[i].event);
    });
    return;
  }
  auto* poll = new QTimer(player->target);
  QObject::connect(poll, &QTimer::timeout, poll, [player, i, met, poll] {
    if (!met()) return;
    poll->deleteLater();
    poll->stop();
    Schedule(player, i + 1, NowMs());
  });
  QTimer::singleShot(wait, Qt::PreciseTimer, poll, [poll] { poll->start(20); });
}
}  // namespace

void InstallInputScriptFromEnvironment(QWidget* window, std::function<uint32_t()> waitsBegun) {
  const char* script = getenv("KALENO_INPUT");
  if (!script || !*script) return;
  auto player = std::make_shared<Player>();
  player->target = window;
  player->waitsBegun = std::move(waitsBegun);
  std::stringstream ss(script);
  std::string item;
  while (std::getline(ss, item, ',')) {
    const size_t colon = item.find(':');
    if (colon == std::string::npos) continue;
    player->steps.push_back({std::atoi(item.substr(0, colon).c_str()), item.substr(colon + 1)});
  }
  Schedule(player, 0, NowMs());
}
