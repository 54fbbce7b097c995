// The keyboard help: a text file beside the program, named as the program with
// ".hlp", read once at start and shown in a window that can stay open.
#pragma once
#include <string>

class QDialog;
class QPlainTextEdit;
class QPushButton;

class THelpForm {
 public:
  THelpForm();
  ~THelpForm();
  // Shows the window without making it modal.
  void Show();
  void BtCloseClick();
  // The memo's text, UTF-8.
  std::string Text() const;

  QDialog* dialog = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* BtClose = nullptr;
};

extern THelpForm* HelpForm;
