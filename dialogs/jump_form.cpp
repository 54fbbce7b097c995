/*
 * A small modal box whose line edit keeps its text between uses, since closing just hides the
 * dialog; ShowModal reports OK or cancel, Text gives the raw text, and ParseWholeNumber can turn
 * such text into a number.
 */
#include "dialogs/jump_form.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <charconv>

#include "dialogs/dialog_shell.h"
#include "platform/modal.h"

TJumpForm* JumpForm = nullptr;

TJumpForm::TJumpForm() {
  dialog = MakeDialog("スキップ先");
  dialog->resize(170, 89);
  EdJump = new QLineEdit(dialog);
  BtOk = new QPushButton(QStringLiteral("OK"), dialog);
  BtOk->setDefault(true);
  BtCancel = new QPushButton(QString::fromUtf8("キャンセル"), dialog);
  QObject::connect(BtOk, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(BtCancel, &QPushButton::clicked, dialog, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BtOk);
  buttons->addWidget(BtCancel);
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(EdJump);
  layout->addLayout(buttons);
}

TJumpForm::~TJumpForm() { delete dialog; }

bool TJumpForm::ShowModal() {
  const bool ok = dialog->exec() == QDialog::Accepted;
  GiveFocusBack();
  return ok;
}

std::string TJumpForm::Text() const { return EdJump->text().toStdString(); }
void TJumpForm::SetText(const std::string& utf8) { EdJump->setText(QString::fromStdString(utf8)); }

bool ParseWholeNumber(const std::string& text, int32_t& value) {
  size_t b = text.find_first_not_of(" \t"), e = text.find_last_not_of(" \t");
  if (b == std::string::npos) return false;
  const char* first = text.data() + b;
  const char* last = text.data() + e + 1;
  // from_chars takes a minus sign but no plus, so one plus is stepped over; a plus alone leaves
  // nothing and is refused.
  if (*first == '+') ++first;
  if (first == last) return false;
  // The number must reach the last character: "12a" fails although value is already 12, and
  // 2147483648 fails as out of range.
  auto [end, error] = std::from_chars(first, last, value);
  return error == std::errc() && end == last;
}
