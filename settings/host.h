// What the engine asks of the window and the dialogs that host it.
//
// The engine (everything below app/ and dialogs/) never includes those folders.
// It reaches the window through two things declared here:
//
//  * `MainForm`: the main form's state that the frame pump and the statements
//    read and write (pointer, close and title requests, fonts). The window side
//    derives its TMainForm from TMainFormState, so `MainForm->Terminating` reads
//    the same field on either side. Null while no window runs (tool programs and
//    tests of the engine): callers test it first, as they always did.
//  * `Host`: the requests themselves, as plain function pointers. app/ installs
//    the window's when a TMainForm is made, dialogs/ the forms' when they are
//    created. The defaults let the engine run with no window: nothing is shown,
//    the program counts as active, a script error goes to stderr. Tests replace
//    single entries; whoever replaces one puts the old one back.
//
// Every call comes from the main thread. Texts are Shift-JIS.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "settings/globals.h"

struct THost {
  // The main window's caption.
  void (*SetCaption)(const char* sjis);
  // Asks for a repaint of the window from the current frame; returns at once.
  void (*Invalidate)();
  // Asks the window to close; deferred, since it may come from inside a statement.
  void (*Close)();
  // The main form is the active window (not a dialog of ours, not another program).
  bool (*IsActiveWindow)();
  // The application has the focus at all.
  bool (*ApplicationActive)();
  // The modal script-error window: script name and line, message, source line.
  // Timers (and so the frame pump) keep running while it is up.
  void (*ShowScriptError)(const char* scriptName, int line, const char* message, const char* sourceLine);
  // The modal option dialog "詳細設定"; true when closed with OK.
  bool (*ShowOptionForm)();
  // ---- asked by the in-game screens ----
  // "タイトル画面に戻りますか？"; Yes requests the return to the title.
  void (*MnTitleClick)();
  // The display mode flips between the window and full screen.
  void (*CmDispClick)();
  // Writes the settings file; a failure is reported to the player (false).
  bool (*SaveSettings)();
  // The modal comment dialog "コメントの入力" of a save: `comment` (size bytes)
  // holds the proposed comment and, after OK, the one to store. False: cancelled.
  bool (*ShowComForm)(char* comment, size_t size);
  // ---- asked by the option dialog ----
  // The main form's font choice; its cursor file (null: the arrow); whether
  // the window shows in full screen.
  void (*ChooseFont)();
  void (*SetCustomCursor)(const char* fileName);
  bool (*IsFullScreen)();
  // ---- the author's debug tools ----
  // Flags or variables changed: an open flag viewer shows them again.
  void (*RefreshFlagViewer)();
  // The debug skip reached its line: the jump dialog's target is emptied.
  void (*SkipTargetReached)();
};
extern THost Host;
// The safe defaults above (tests put them back with this).
THost DefaultHost();

// The main form's engine-side state. Members keep the main form's names.
class TMainFormState {
 public:
  uint8_t Terminating = 0;   // the program is ending: waits and pumps return
  LogicalFont MessageFonts[4];  // normal, big, label, ruby
  int32_t MouseX = 0, MouseY = 0;  // pointer in picture pixels
  uint8_t MovieDone = 0;
  uint8_t ReturnToTitle = 0;  // the main loop reloads the title script
  uint8_t DroppedScript = 0;
  uint8_t FontChanged = 0;  // the message fonts were rebuilt: text pages follow
  uint8_t ReturnToMenu = 0;
  uint8_t NoPaint = 0;
  uint8_t DisplayToggled = 0;
  // Captions of the (never shown) main menu's play-mode items.
  std::string MnSkipCaption = "自動再生(&A)", MnSkip2Caption = "スキップ(&S)";

  // The message font of the given height in the chosen face and style.
  LogicalFont CreateMessageFont(int height) const;

  // Through `Host`.
  bool IsActiveWindow() const { return Host.IsActiveWindow(); }
  bool ApplicationActive() const { return Host.ApplicationActive(); }
  void Close() { Host.Close(); }
  void SetCaption(const char* sjis) { Host.SetCaption(sjis); }
  void Invalidate() { Host.Invalidate(); }
};

extern TMainFormState* MainForm;

// What the wait loops ask before each pass: the program is ending, a return
// to the title is pending, or either.
inline bool Terminating() { return MainForm && MainForm->Terminating; }
inline bool ReturningToTitle() { return MainForm && MainForm->ReturnToTitle; }
inline bool Closing() { return Terminating() || ReturningToTitle(); }

// Script errors reach the player through ReportScriptError; a test sets a hook
// to see them instead (it goes before Host.ShowScriptError).
struct ScriptErrorRecord {
  std::string script, message, source;  // UTF-8
  int line;
};
using ScriptErrorHook = void (*)(const ScriptErrorRecord&);
void SetScriptErrorHook(ScriptErrorHook hook);
void ReportScriptError(const char* scriptName, int line, const char* message, const char* sourceLine);
