// The right-click menu's items: names, captions and handlers in menu order.
#pragma once
#include <string>
#include <vector>

class TMainForm;

struct PopupMenuItem {
  const char* name;     // "CmCancel"; "-" for a separator
  std::string caption;  // UTF-8, as the menu shows it
  bool visible = true;
  bool enabled = true;
  bool checkable = false;
  bool checked = false;
  void (TMainForm::*handler)() = nullptr;
};
