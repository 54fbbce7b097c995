// Popup menus at the pointer. The menu runs a nested event loop, so timers (and
// with them sound and animation) go on while it is open.
#pragma once
#include <functional>
#include <string>
#include <vector>

struct PopupEntry {
  std::string caption;  // UTF-8; '&' marks the access key
  bool separator = false;
  bool enabled = true;
  bool checkable = false;
  bool checked = false;
};

// Shows the entries at the pointer; the index of the chosen one, or -1.
int ShowPopupMenu(const std::vector<PopupEntry>& entries);

// Tests replace the real menu: the hook sees the entries and gives the choice.
using PopupHook = std::function<int(const std::vector<PopupEntry>&)>;
void SetPopupHook(PopupHook hook);

// Whole-program runs: $KALENO_MENU_LOG names a file that receives one line per
// menu (the captions, separated by '|', "-" for a separator, a disabled entry
// followed by "(off)", a checked one by "(checked)"), and $KALENO_MENU_ANSWERS a
// comma list of captions that answer the menus in order ("" or an unknown
// caption: nothing chosen). Without either, real menus.
void InstallPopupHookFromEnvironment();
