#pragma once

class QDialog;

class TJumpForm {
 public:
  TJumpForm();
  ~TJumpForm();
  QDialog* dialog = nullptr;
};

extern TJumpForm* JumpForm;
