// The eight dialog forms, created after the main form in their fixed order and
// kept (hidden) for the program's life. Qt stays behind these plain classes.
#pragma once
#include <string>

class QDialog;
class QTimer;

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

class TNameForm {
 public:
  TNameForm();
  ~TNameForm();
  QDialog* dialog = nullptr;
};

class TFlagForm {
 public:
  TFlagForm();
  ~TFlagForm();
  QDialog* dialog = nullptr;
};

class TComForm {
 public:
  TComForm();
  ~TComForm();
  QDialog* dialog = nullptr;
};

// Picks the drive that holds the game's disc; an empty root when none was chosen.
class TDrvForm {
 public:
  TDrvForm();
  ~TDrvForm();
  std::string ShowModalForRoot();
  QDialog* dialog = nullptr;
};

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

class TJumpForm {
 public:
  TJumpForm();
  ~TJumpForm();
  QDialog* dialog = nullptr;
};

class THelpForm {
 public:
  THelpForm();
  ~THelpForm();
  QDialog* dialog = nullptr;
};

extern TOptionForm* OptionForm;
extern TNameForm* NameForm;
extern TFlagForm* FlagForm;
extern TComForm* ComForm;
extern TDrvForm* DrvForm;
extern TDebugForm* DebugForm;
extern TJumpForm* JumpForm;
extern THelpForm* HelpForm;

// Creates the eight forms in order; the main form exists already.
void CreateDialogForms();
void DestroyDialogForms();

// Script errors reach the player through this call; tests replace what stands
// behind it. Texts are Shift-JIS.
struct ScriptErrorRecord {
  std::string script, message, source;  // UTF-8
  int line;
};
using ScriptErrorHook = void (*)(const ScriptErrorRecord&);
void SetScriptErrorHook(ScriptErrorHook hook);
