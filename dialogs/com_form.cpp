#include "dialogs/com_form.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include "dialogs/dialog_shell.h"
#include "platform/modal.h"
#include "platform/sjis.h"
#include "script/save_slots.h"
#include "script/slot_screen.h"

TComForm* ComForm = nullptr;

namespace {
// Half-width katakana and their marks: one byte each, read by the engine as the
// first half of a two-byte character.
bool IsHalfWidthKana(char32_t c) { return c >= 0xFF61 && c <= 0xFF9F; }

std::string Utf8(char32_t c) { return QString::fromUcs4(&c, 1).toStdString(); }

// The Shift-JIS form of one character; empty when the code page has none.
std::string Sjis(char32_t c) {
  const std::string utf8 = Utf8(c);
  const std::string sjis = Utf8ToSjis(utf8);
  return sjis == "?" && c != U'?' ? std::string() : sjis;
}
}  // namespace

TComForm::TComForm() {
  dialog = MakeDialog("コメントの入力");
  auto* grid = new QGridLayout(dialog);
  grid->addWidget(new QLabel(QString::fromUtf8("［ＯＫ］で上書き"), dialog), 0, 0, 1, 2);
  grid->addWidget(new QLabel(QString::fromUtf8("［キャンセル］でセーブしない"), dialog), 1, 0, 1, 2);
  grid->addWidget(new QLabel(QString::fromUtf8("コメント"), dialog), 2, 0);
  EdComment = new QLineEdit(dialog);
  grid->addWidget(EdComment, 2, 1);
  LbRefused = new QLabel(dialog);
  LbRefused->setStyleSheet("color: #c00000");
  LbRefused->setWordWrap(true);
  grid->addWidget(LbRefused, 3, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  BtOk = new QPushButton("OK", dialog);
  BtCansel = new QPushButton(QString::fromUtf8("キャンセル"), dialog);
  BtOk->setDefault(true);
  // Named, so a whole-program run can click them.
  EdComment->setObjectName("EdComment");
  BtOk->setObjectName("BtOk");
  BtCansel->setObjectName("BtCansel");
  buttons->addStretch();
  buttons->addWidget(BtOk);
  buttons->addWidget(BtCansel);
  grid->addLayout(buttons, 4, 0, 1, 2);
  dialog->resize(394, 115);
  QObject::connect(BtOk, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(BtCansel, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(EdComment, &QLineEdit::textChanged, [this] { EdCommentChange(); });
}

TComForm::~TComForm() { delete dialog; }

std::string TComForm::FilterComment(const std::string& text, std::string* refused) {
  std::string out;
  if (refused) refused->clear();
  size_t bytes = 0;
  for (char32_t c : QString::fromStdString(text).toUcs4()) {
    const std::string sjis = Sjis(c);
    // The backslash's byte, also typed as the yen sign that the code page
    // stores in it: a comment holds no 0x5C of its own.
    if (sjis == "\\") continue;
    if (sjis.empty() || IsHalfWidthKana(c)) {
      if (refused) *refused += Utf8(c);
      continue;
    }
    // Whole characters only: the cut never leaves half of one.
    if (bytes + sjis.size() > SAVE_COMMENT_DEFAULT) break;
    bytes += sjis.size();
    out += Utf8(c);
  }
  return out;
}

void TComForm::EdCommentChange() {
  if (filtering_) return;
  std::string refused;
  const std::string text = EdComment->text().toStdString();
  const std::string filtered = FilterComment(text, &refused);
  LbRefused->setText(refused.empty() ? QString()
                                     : QString::fromUtf8("「%1」はコメントに使えません").arg(QString::fromStdString(refused)));
  if (filtered == text) return;
  const int caret = EdComment->cursorPosition();
  filtering_ = true;
  EdComment->setText(QString::fromStdString(filtered));
  EdComment->setCursorPosition(std::min(caret, static_cast<int>(EdComment->text().size())));
  filtering_ = false;
}

void TComForm::FormShow() {
  if (EdComment->text() == QString(QChar(1))) EdComment->clear();
  EdComment->setFocus();
}

bool TComForm::ShowModal(char* comment, size_t size) {
  LbRefused->clear();
  EdComment->setText(QString::fromStdString(SjisToUtf8(comment)));
  FormShow();
  const bool ok = dialog->exec() == QDialog::Accepted;
  GiveFocusBack();
  if (!ok) return false;
  const std::string sjis = Utf8ToSjis(EdComment->text().toStdString());
  CopyWholeCharacters(comment, size, sjis.c_str(), sjis.size() + 1);
  return true;
}
