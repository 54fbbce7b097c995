#pragma once

class QDialog;

class TFlagForm {
 public:
  TFlagForm();
  ~TFlagForm();
  QDialog* dialog = nullptr;
};

extern TFlagForm* FlagForm;
