// The comment of a save, "コメントの入力": at most 56 Shift-JIS bytes, whole
// characters, no backslash (nor the yen sign, which is its byte). Characters
// the code page cannot hold, and half-width katakana (their bytes read as lead
// bytes), are refused with a note in the dialog.
#pragma once
#include <cstddef>
#include <string>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;

class TComForm {
 public:
  TComForm();
  ~TComForm();
  // The comment filter on `text` (UTF-8): what stays, and in `refused` the
  // characters taken out for not fitting the code page (UTF-8, empty if none).
  static std::string FilterComment(const std::string& text, std::string* refused);
  // Puts `comment` (Shift-JIS; the empty mark 0x01 opens empty) into the edit,
  // runs the dialog modally and on OK gives back the edited comment.
  bool ShowModal(char* comment, size_t size);
  void FormShow();
  void EdCommentChange();

  QDialog* dialog = nullptr;
  QLineEdit* EdComment = nullptr;
  QLabel* LbRefused = nullptr;
  QPushButton* BtOk = nullptr;
  QPushButton* BtCansel = nullptr;

 private:
  bool filtering_ = false;
};

extern TComForm* ComForm;
