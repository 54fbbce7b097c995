// The real message box as a player on any desktop sees it: the buttons say
// what a Japanese system says, the default and Escape buttons are the right
// ones, and a button's access letter answers it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <set>
#include <string>

#include "fixtures/qt_app.h"
#include "platform/boxes.h"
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
