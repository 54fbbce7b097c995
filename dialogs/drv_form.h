#pragma once
#include <string>

class QDialog;

// Picks the drive that holds the game's disc; an empty root when none was chosen.
class TDrvForm {
 public:
  TDrvForm();
  ~TDrvForm();
  std::string ShowModalForRoot();
  QDialog* dialog = nullptr;
};

extern TDrvForm* DrvForm;
