#include "dialogs/help_form.h"

#include <QDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/dialog_shell.h"
#include "platform/paths.h"
#include "platform/regular_file.h"
#include "platform/sjis.h"

THelpForm* HelpForm = nullptr;

namespace {
// A page of key names is a few kilobytes; a file far larger is no help text.
constexpr size_t kMaxHelpFile = 1u << 20;

// The program's path with its extension made ".hlp"; the file is CP932 text.
QString ReadHelpText() {
  std::string path = ProgramFolder() + "/" + ProgramBaseName() + ".hlp";
  std::string bytes;
  if (!ReadRegularFile(path, &bytes, kMaxHelpFile)) return QString::fromUtf8("ファイルが無い");
  return QString::fromStdString(SjisToUtf8(bytes));
}
}  // namespace

THelpForm::THelpForm() {
  dialog = MakeDialog("キーボード説明");
  dialog->resize(462, 336);
  Memo1 = new QPlainTextEdit(dialog);
  Memo1->setReadOnly(true);
  Memo1->setFocusPolicy(Qt::ClickFocus);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setFont(FixedPitchFont());
  Memo1->setPlainText(ReadHelpText());
  BtClose = new QPushButton(QString::fromUtf8("閉じる"), dialog);
  BtClose->setObjectName("BtClose");
  BtClose->setDefault(true);
  QObject::connect(BtClose, &QPushButton::clicked, dialog, [this] { BtCloseClick(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BtClose);
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(Memo1);
  layout->addLayout(buttons);
}

THelpForm::~THelpForm() { delete dialog; }

void THelpForm::Show() {
  dialog->setModal(false);
  dialog->show();
  dialog->raise();
  // Without a window manager nobody else hands it the keyboard.
  dialog->activateWindow();
}

void THelpForm::BtCloseClick() { dialog->close(); }

std::string THelpForm::Text() const { return Memo1->toPlainText().toStdString(); }
