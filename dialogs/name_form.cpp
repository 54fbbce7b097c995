/*
 * Edits a name kept in Shift-JIS and lets only two-byte characters stay in the field. ShowModal
 * loads EditName into the line edit, each change of the text then passes through EdNameChange,
 * which writes it back without the refused characters, and OK converts the result into EditName.
 * EditName and DefaultName have to be filled before the dialog is shown; cancel leaves EditName as
 * it was.
 */
#include "dialogs/name_form.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>

#include "dialogs/dialog_shell.h"
#include "platform/modal.h"
#include "platform/sjis.h"

TNameForm* NameForm = nullptr;

TNameForm::TNameForm() {
  dialog = MakeDialog("名前の変更");
  EdName = new QLineEdit(dialog);
  LbRefused = new QLabel(QString::fromUtf8("Shift-JIS にない文字は使えません"), dialog);
  LbRefused->hide();
  BtOk = new QPushButton(QString::fromUtf8("OK"), dialog);
  BtOk->setDefault(true);
  BtCansel = new QPushButton(QString::fromUtf8("キャンセル"), dialog);
  BtDefault = new QPushButton(QString::fromUtf8("デフォルト"), dialog);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BtDefault);
  buttons->addStretch();
  buttons->addWidget(BtOk);
  buttons->addWidget(BtCansel);
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(EdName);
  layout->addWidget(LbRefused);
  layout->addLayout(buttons);
  QObject::connect(EdName, &QLineEdit::textChanged, dialog, [this] { EdNameChange(); });
  QObject::connect(BtOk, &QPushButton::clicked, dialog, [this] { BtOkClick(); });
  QObject::connect(BtCansel, &QPushButton::clicked, dialog, [this] { BtCanselClick(); });
  QObject::connect(BtDefault, &QPushButton::clicked, dialog, [this] { BtDefaultClick(); });
}
TNameForm::~TNameForm() { delete dialog; }

void TNameForm::FormShow() {
  LbRefused->hide();
  EdName->setText(QString::fromStdString(SjisToUtf8(EditName)));
  BtOk->setEnabled(true);
  EdName->setFocus();
}

void TNameForm::EdNameChange() {
  // The setText below raises textChanged again; the flag ends that nested call at once.
  if (filtering_) return;
  const QString text = EdName->text();
  const int caret = EdName->cursorPosition();
  QString kept;
  bool refused = false;
  int count = 0;
  // Walk by characters: a surrogate pair is one character.
  for (int i = 0; i < text.size(); ++i) {
    int len = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const QString ch = text.mid(i, len);
    i += len - 1;
    const std::string utf8 = ch.toStdString();
    if (!FitsCp932(utf8)) {
      refused = true;
      continue;
    }
    // One-byte characters, such as ASCII letters, and the full-width space are dropped without the
    // message, which is for characters outside the code page.
    if (Utf8ToSjis(utf8).size() != 2 || ch == QString::fromUtf8("　")) continue;
    if (count >= MaxChars) continue;
    kept += ch;
    ++count;
  }
  LbRefused->setVisible(refused);
  if (kept != text) {
    filtering_ = true;
    EdName->setText(kept);
    // setText moves the caret to the end, so it is put back, held to the new length when
    // characters were dropped.
    EdName->setCursorPosition(std::min(caret, static_cast<int>(kept.size())));
    filtering_ = false;
  }
  BtOk->setEnabled(!kept.isEmpty());
}

void TNameForm::BtDefaultClick() {
  EdName->setText(QString::fromStdString(SjisToUtf8(DefaultName)));
  BtOk->setEnabled(true);
}

void TNameForm::BtOkClick() {
  // Cut to 255 bytes, so that the copy below fits EditName with its terminating zero.
  const std::string name = CutSjis(Utf8ToSjis(EdName->text().toStdString()), sizeof EditName - 1);
  std::memcpy(EditName, name.c_str(), name.size() + 1);
  dialog->accept();
}

void TNameForm::BtCanselClick() { dialog->reject(); }

bool TNameForm::ShowModal() {
  FormShow();
  const bool ok = dialog->exec() == QDialog::Accepted;
  GiveFocusBack();
  return ok;
}
