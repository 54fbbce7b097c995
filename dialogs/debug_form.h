#pragma once

class QDialog;

// The script error window: script name and line, message, source line. Modal;
// timers (and so the frame pump) keep running while it is up.
class TDebugForm {
 public:
  TDebugForm();
  ~TDebugForm();
  // All texts Shift-JIS.
  void ShowScriptError(const char* scriptName, int line, const char* message, const char* sourceLine);
  QDialog* dialog = nullptr;
};

extern TDebugForm* DebugForm;
