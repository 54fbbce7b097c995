#pragma once

class QDialog;

class TComForm {
 public:
  TComForm();
  ~TComForm();
  QDialog* dialog = nullptr;
};

extern TComForm* ComForm;
