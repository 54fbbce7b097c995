// The flag viewer: a window that can stay open while the game runs, showing a
// page of 100 flags from a start number, the variables A..Z and a macro's value.
#pragma once
#include <string>

class QDialog;
class QLineEdit;
class QPushButton;
class QTableWidget;

class TFlagForm {
 public:
  TFlagForm();
  ~TFlagForm();
  // Shows the window without making it modal.
  void Show();
  void FormShow();
  // Fills both grids from the live record.
  void RefreshFlags();
  // The engine changed flags: refreshed once the pending events run, and only
  // while the window is up (a fast-forward changes flags far faster than a grid
  // can be drawn).
  void RequestRefresh();
  // -100 (prev) or +100.
  void BtPrevClick(bool prev);
  void EdMacroChange();
  void BtOkClick();

  // The start number as the grids use it: leading digits, 0..2047.
  int StartNumber() const;
  // A cell's text (UTF-8); row 0 and column 0 of SgFlag are the heads.
  std::string FlagCell(int column, int row) const;
  std::string SystemCell(int column, int row) const;

  QDialog* dialog = nullptr;
  QLineEdit* EdStart = nullptr;
  QPushButton* BtPrev = nullptr;
  QPushButton* BtNext = nullptr;
  QTableWidget* SgFlag = nullptr;
  QTableWidget* SgSystem = nullptr;
  QLineEdit* EdMacro = nullptr;
  QLineEdit* EdDefine = nullptr;
  QLineEdit* EdValue = nullptr;
  QPushButton* BtOk = nullptr;
  QPushButton* BtCancel = nullptr;

 private:
  bool refreshPending_ = false;
};

extern TFlagForm* FlagForm;

// The leading decimal digits of a text, saturated at `limit`; 0 when none.
int LeadingNumber(const std::string& text, int limit);
