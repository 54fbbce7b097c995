// Modal message boxes. They run a nested event loop, so timers and painting go on.
#pragma once
#include <functional>
#include <string>

#include "platform/winconst.h"

enum class BoxOwner { None, MainWindow };

struct BoxRecord {
  std::string caption;  // UTF-8
  std::string text;     // UTF-8
  unsigned type;        // MB_* flags
  BoxOwner owner;
};

// Shows a box; text and caption are Shift-JIS. Returns IDOK, IDYES, IDNO, ...
int ShowMessageBox(BoxOwner owner, const char* textSjis, const char* captionSjis, unsigned type);

// The answer a box gets when nobody presses a button: its default button.
int DefaultBoxAnswer(unsigned type);

// Tests replace the real box: the hook sees every box and gives its answer.
using BoxHook = std::function<int(const BoxRecord&)>;
void SetBoxHook(BoxHook hook);

// Whole-program runs: $KALENO_BOX_LOG names a file that receives one line per box
// ("caption<TAB>text<TAB>type", newlines in the text written as \n), and
// $KALENO_BOX_ANSWERS a comma list (ok, yes, no, cancel) answering the boxes in
// order; past its end a box takes its default button. Without either, real boxes.
void InstallBoxHookFromEnvironment();
