#pragma once

class QDialog;
class QTimer;

// The option dialog "詳細設定". Its frame timer keeps the game's frames going
// while it is up.
class TOptionForm {
 public:
  TOptionForm();
  ~TOptionForm();
  // The 17 ms frame timer: runs from creation to destruction, shown or not.
  void Timer1Timer();
  // Modal "詳細設定"; true when closed with OK.
  bool ShowModal();
  bool IsActive() const;
  QDialog* dialog = nullptr;
  QTimer* Timer1 = nullptr;
};

extern TOptionForm* OptionForm;
