#pragma once

class QDialog;

class TNameForm {
 public:
  TNameForm();
  ~TNameForm();
  QDialog* dialog = nullptr;
};

extern TNameForm* NameForm;
