#pragma once

class QDialog;

class THelpForm {
 public:
  THelpForm();
  ~THelpForm();
  QDialog* dialog = nullptr;
};

extern THelpForm* HelpForm;
