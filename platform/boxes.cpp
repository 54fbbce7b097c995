/*
 * Puts a question to the player and returns the Windows code of the answer, by one of three ways:
 * the hook if one is set, the default answer if there is no QApplication, otherwise a Qt box. The
 * texts are converted to UTF-8 before that choice, so the hook sees what the box would show. The
 * hook for scripted runs logs each box and answers from a list. Hook and main window are plain
 * globals without a lock.
 */
#include "platform/boxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "platform/modal.h"
#include "platform/qt_host.h"
#include "platform/scripted_answers.h"
#include "platform/sjis.h"

namespace {
BoxHook g_hook;
// Turns null by itself when the window is destroyed, so a later box has no parent rather than a
// dangling one.
QPointer<QWidget> g_mainWindow;

int AnswerFromWord(const std::string& w, unsigned type) {
  if (w == "ok") return IDOK;
  if (w == "yes") return IDYES;
  if (w == "no") return IDNO;
  if (w == "cancel") return IDCANCEL;
  return DefaultBoxAnswer(type);
}
}  // namespace

void SetMainWindowWidget(QWidget* w) { g_mainWindow = w; }
QWidget* MainWindowWidget() { return g_mainWindow.data(); }

void SetBoxHook(BoxHook hook) { g_hook = std::move(hook); }

int DefaultBoxAnswer(unsigned type) {
  // The low four bits choose the buttons and a higher bit the default: MB_YESNO | MB_DEFBUTTON2 is
  // 0x104, which gives 4 here and IDNO as the answer.
  unsigned buttons = type & 0xF;
  bool second = (type & MB_DEFBUTTON2) != 0;
  switch (buttons) {
    case MB_YESNO: return second ? IDNO : IDYES;
    case MB_YESNOCANCEL: return second ? IDNO : IDYES;
    case MB_OKCANCEL: return second ? IDCANCEL : IDOK;
    default: return IDOK;
  }
}

void InstallBoxHookFromEnvironment() {
  auto scripted = ScriptedAnswersFromEnvironment("KALENO_BOX_LOG", "KALENO_BOX_ANSWERS");
  if (!scripted) return;
  SetBoxHook([scripted](const BoxRecord& r) {
    std::string t;
    for (char c : r.text) t += (c == '\n') ? std::string("\\n") : std::string(1, c);
    scripted->Log(r.caption + "\t" + t + "\t" + std::to_string(r.type));
    if (const std::string* answer = scripted->Next()) return AnswerFromWord(*answer, r.type);
    return DefaultBoxAnswer(r.type);
  });
}

int ShowMessageBox(BoxOwner owner, const char* textSjis, const char* captionSjis, unsigned type) {
  BoxRecord rec{SjisToUtf8(captionSjis ? captionSjis : ""), SjisToUtf8(textSjis ? textSjis : ""), type,
                owner};
  if (g_hook) return g_hook(rec);
  if (!QApplication::instance()) return DefaultBoxAnswer(type);

  // The interface is Japanese whatever the desktop's language: the buttons
  // say what they say on a Japanese system.
  struct B { QMessageBox::StandardButton qt; int id; const char* text; };
  const B yes{QMessageBox::Yes, IDYES, "はい(&Y)"}, no{QMessageBox::No, IDNO, "いいえ(&N)"},
      ok{QMessageBox::Ok, IDOK, "OK"}, cancel{QMessageBox::Cancel, IDCANCEL, "キャンセル"};
  // The order counts: the first button is the default, or the second with MB_DEFBUTTON2, and the
  // last one is the Escape answer.
  std::vector<B> buttons;
  switch (type & 0xF) {
    case MB_YESNO: buttons = {yes, no}; break;
    case MB_YESNOCANCEL: buttons = {yes, no, cancel}; break;
    case MB_OKCANCEL: buttons = {ok, cancel}; break;
    default: buttons = {ok}; break;
  }
  // After the session has ended nobody answers: the Escape answer at once.
  if (ModalWindowsEnded()) return buttons.back().id;
  QWidget* parent = owner == BoxOwner::MainWindow ? g_mainWindow.data() : nullptr;
  QMessageBox box(parent);
  box.setWindowTitle(QString::fromStdString(rec.caption));
  box.setText(QString::fromStdString(rec.text));
  switch (type & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
  }
  QMessageBox::StandardButtons set;
  for (auto& b : buttons) set |= b.qt;
  box.setStandardButtons(set);
  // The buttons exist only once setStandardButtons has run, so their texts are set after it.
  for (auto& b : buttons) box.button(b.qt)->setText(QString::fromUtf8(b.text));
  size_t def = (type & MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0;
  box.setDefaultButton(buttons[def].qt);
  // Escape answers like the close box of the Windows box: Cancel, No, or OK.
  box.setEscapeButton(buttons.back().qt);
  int r = box.exec();
  GiveFocusBack();
  // Qt's button codes differ from the Windows ones that callers compare with.
  for (auto& b : buttons)
    if (r == b.qt) return b.id;
  return DefaultBoxAnswer(type);
}
