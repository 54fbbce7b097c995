#pragma once
#include <string>

class QComboBox;
class QDialog;
class QPushButton;

// "ドライブの設定": picks the mounted disc that holds the game's sound archive.
// The discs are the optical file systems (iso9660, udf) in the mount table.
class TDrvForm {
 public:
  TDrvForm();
  ~TDrvForm();
  // Lists the mounted discs, each as its mount point with a trailing "/"
  // (Shift-JIS), and selects the first.
  void FormShow();
  void BtOkClick();
  // Shows the list modally and returns the chosen root; "" when none is
  // selected (no disc mounted: the list is empty).
  std::string ShowModalForRoot();
  // The chosen root, "" when nothing is selected.
  std::string SelectedRoot() const;

  // The mount table read by FormShow (tests point it at their own file).
  std::string MountTable = "/proc/self/mounts";
  QDialog* dialog = nullptr;
  QComboBox* CBox = nullptr;
  QPushButton* BtOk = nullptr;
};

extern TDrvForm* DrvForm;
