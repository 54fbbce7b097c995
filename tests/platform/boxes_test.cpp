// The real message box as a player on any desktop sees it: the buttons say
// what a Japanese system says, the default and Escape buttons are the right
// ones, a button's access letter answers it, and the keyboard focus stands on
// the preselected button, so Enter and Space take it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>
#include <set>
#include <string>

#include "fixtures/qt_app.h"
#include "platform/boxes.h"
#include "platform/qt_host.h"
#include "platform/sjis.h"

namespace {
struct Seen {
  std::set<std::string> texts;
  std::string defaultText;
};

// Shows a real box, looks at it once it is up, then presses `key` in it.
int ShowAndPress(unsigned type, int key, Seen& seen) {
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    poll.stop();
    for (QAbstractButton* b : box->buttons()) seen.texts.insert(b->text().toStdString());
    if (QPushButton* d = box->defaultButton()) seen.defaultText = d->text().toStdString();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(box, &press);
  });
  poll.start(10);
  return ShowMessageBox(BoxOwner::None, SJ("本当に終了してもよろしいですか？"), SJ("確認"), type);
}
}  // namespace

TEST(Boxes, TheButtonsSpeakJapaneseAndAnswerToTheirLetters) {
  EnsureQtApp();
  SetBoxHook(nullptr);
  const std::string yes = "はい(&Y)", no = "いいえ(&N)", ok = "OK", cancel = "キャンセル";
  struct Case {
    unsigned type;
    std::set<std::string> texts;
    std::string defaultText;
    int key;
    int answer;
  };
  const Case cases[] = {
      {MB_OK | MB_ICONERROR, {ok}, ok, Qt::Key_Return, IDOK},
      {MB_OKCANCEL, {ok, cancel}, ok, Qt::Key_Escape, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, {yes, no}, no, Qt::Key_Y, IDYES},
      {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, {yes, no}, no, Qt::Key_Return, IDNO},
      {MB_YESNO, {yes, no}, yes, Qt::Key_N, IDNO},
      {MB_YESNOCANCEL, {yes, no, cancel}, yes, Qt::Key_Escape, IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Seen seen;
    EXPECT_EQ(ShowAndPress(c.type, c.key, seen), c.answer);
    EXPECT_EQ(seen.texts, c.texts);
    EXPECT_EQ(seen.defaultText, c.defaultText);
  }
}

namespace {
struct FocusSeen {
  std::string focused;  // the text of the button with the keyboard focus
  std::string lit;      // the text of the button drawn as the default
};

// Shows a real box owned by a shown main window and, once it is up, presses
// `key` as the window system delivers it: to the window with the keyboard
// focus, which hands it to its focused control.
int ShowAndPressWhereTheFocusIs(unsigned type, int key, Qt::KeyboardModifiers modifiers, FocusSeen& seen) {
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isActiveWindow()) return;
    poll.stop();
    if (auto* b = qobject_cast<QAbstractButton*>(QApplication::focusWidget())) seen.focused = b->text().toStdString();
    for (QAbstractButton* b : box->buttons())
      if (auto* p = qobject_cast<QPushButton*>(b); p && p->isDefault()) seen.lit += p->text().toStdString();
    QWindow* to = QGuiApplication::focusWindow();
    const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : key == Qt::Key_Escape ? QString() : QStringLiteral("\r");
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(to, QEvent::KeyPress, key,
                                                                                        modifiers, text);
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(to, QEvent::KeyRelease, key,
                                                                                        modifiers, text);
  });
  poll.start(10);
  return ShowMessageBox(BoxOwner::MainWindow, SJ("上書きしてよろしいですか？"), SJ("ver 3.60"), type);
}
}  // namespace

TEST(Boxes, EnterAndSpaceTakeThePreselectedButtonWhereTheKeyboardFocusIs) {
  EnsureQtApp();
  SetBoxHook(nullptr);
  QWidget main;
  main.resize(320, 200);
  main.show();
  main.activateWindow();
  SetMainWindowWidget(&main);
  const std::string yes = "はい(&Y)", no = "いいえ(&N)", ok = "OK", cancel = "キャンセル";
  struct Case {
    unsigned type;
    std::string preselected;
    int answer;
  };
  const Case cases[] = {
      {MB_YESNO | MB_ICONQUESTION, yes, IDYES},
      {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, no, IDNO},
      {MB_OKCANCEL, ok, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, cancel, IDCANCEL},
      {MB_YESNOCANCEL, yes, IDYES},
      {MB_OK | MB_ICONERROR, ok, IDOK},
  };
  const std::pair<int, Qt::KeyboardModifiers> keys[] = {
      {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_Space, Qt::NoModifier}};
  for (const Case& c : cases)
    for (const auto& [key, modifiers] : keys) {
      SCOPED_TRACE(std::to_string(c.type) + " key " + std::to_string(key));
      FocusSeen seen;
      EXPECT_EQ(ShowAndPressWhereTheFocusIs(c.type, key, modifiers, seen), c.answer);
      EXPECT_EQ(seen.focused, c.preselected) << "the keyboard focus";
      EXPECT_EQ(seen.lit, c.preselected) << "the button drawn as the default";
    }
  SetMainWindowWidget(nullptr);
}
