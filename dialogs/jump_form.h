// The skip-target dialog: a line number to fast-forward to. Its text stays
// between uses until the skip reaches the line.
#pragma once
#include <cstdint>
#include <string>

class QDialog;
class QLineEdit;
class QPushButton;

class TJumpForm {
 public:
  TJumpForm();
  ~TJumpForm();
  // Modal; true when closed with OK.
  bool ShowModal();
  // EdJump's text (UTF-8).
  std::string Text() const;
  void SetText(const std::string& utf8);

  QDialog* dialog = nullptr;
  QLineEdit* EdJump = nullptr;
  QPushButton* BtOk = nullptr;
  QPushButton* BtCancel = nullptr;
};

extern TJumpForm* JumpForm;

// A whole number as the dialog takes it: blanks around it, an optional sign,
// decimal digits, within 32 bits. False for anything else.
bool ParseWholeNumber(const std::string& text, int32_t& value);
