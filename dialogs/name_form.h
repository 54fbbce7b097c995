#pragma once

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;

// "名前の変更": the hero's name in full-width characters (Shift-JIS two-byte
// characters other than the full-width space), at most MaxChars of them.
class TNameForm {
 public:
  TNameForm();
  ~TNameForm();
  void FormShow();
  // The name filter; OK is enabled exactly when a name remains.
  void EdNameChange();
  void BtDefaultClick();
  void BtOkClick();
  void BtCanselClick();
  // FormShow, then modal; true when closed with OK.
  bool ShowModal();

  char DefaultName[256] = {};  // Shift-JIS, put back by the default button
  char EditName[256] = {};     // Shift-JIS, shown on opening, the result after OK
  int MaxChars = 3;
  QDialog* dialog = nullptr;
  QLineEdit* EdName = nullptr;
  QPushButton* BtOk = nullptr;
  QPushButton* BtCansel = nullptr;
  QPushButton* BtDefault = nullptr;
  // Says why a typed character was refused; hidden otherwise.
  QLabel* LbRefused = nullptr;

 private:
  bool filtering_ = false;
};

extern TNameForm* NameForm;
