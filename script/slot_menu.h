// The slot items of the main menu and the right-click menu. The engine keeps
// their enabling and captions (with the slot file's time); the menus only show
// them and call back into the engine.
#pragma once
#include <string>

struct SlotMenuItem {
  bool Enabled = false;
  std::string Caption;  // Shift-JIS
};

struct SlotMenuItems {
  SlotMenuItem MnNext, MnPrev, MnQLoad, MnQSave;
  SlotMenuItem CmNext, CmPrev, CmQLoad, CmQSave, CmReturn;
};

// The one set of items, made with their plain captions on first use.
SlotMenuItems& SlotMenu();
