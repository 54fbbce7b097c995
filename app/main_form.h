// TMainForm: the main window's engine side. The Qt window behind it stays in
// app/main_window.*; this header is what the engine's subsystems read.
#pragma once
#include <cstdint>
#include <string>

#include "platform/winconst.h"

class MainWindow;

// A message font as the glyph renderer needs it (the logical font of GDI).
struct LogicalFont {
  std::string face;  // Shift-JIS
  int height = 0;    // cell height in pixels
  int weight = 400;
  bool italic = false;
};

class TMainForm {
 public:
  TMainForm(int argc, char** argv, bool gdiBuild);
  ~TMainForm();

  uint8_t Terminating = 0;
  LogicalFont MessageFonts[4];
  int32_t MouseX = 0, MouseY = 0;
  uint8_t MovieDone = 0;
  uint8_t ReturnToTitle = 0;
  uint8_t DroppedScript = 0;
  uint8_t FontChanged = 0;
  uint8_t ReturnToMenu = 0;
  uint8_t NoPaint = 0;
  uint8_t DisplayToggled = 0;

  void FormCreate();
  void FormShow();
  // True when the window may close.
  bool FormCloseQuery();
  void FormDestroy();
  void InitializeGame();
  void RunMainLoop();

  // Reads the settings file; returns its Display/Window value.
  int LoadSettings();
  // Writes the settings file; false when it could not be written (reported).
  bool SaveSettings();
  LogicalFont CreateMessageFont(int height) const;
  void BuildMessageFonts();
  void SetCustomCursor(const char* fileName);
  // Window (1) or full screen (0); `updateChecks` moves the window-mode mark.
  void SwitchDisplayMode(bool window, bool updateChecks);
  void CmDispClick();

  // Input handlers; keys are Windows key codes, shift holds SS_* bits.
  void FormKeyDown(int key, unsigned shift);
  void FormKeyUp(int key, unsigned shift);
  void FormMouseDown(MouseButton button);
  void FormMouseUp(MouseButton button);
  void FormMouseMove(int x, int y);
  void FormMouseWheel(bool up, unsigned shift);
  // The popup menu, not the cancel bit, gets this right click.
  bool PopupTakesRightClick() const;
  void MnOptionClick();
  void MnTitleClick();
  void ResumeDisplay();
  // The application's activation hooks: full screen gives way to the window while
  // another program is in front.
  void AppActivate();
  void AppDeactivate();
  // The window-mode mark of the (never shown) main menu: window mode is chosen.
  bool MnWindowChecked = true;
  // Captions of the (never shown) main menu's play-mode items.
  std::string MnSkipCaption = "自動再生(&A)", MnSkip2Caption = "スキップ(&S)";

  // The main form is the active window (not a dialog of ours, not another program).
  bool IsActiveWindow() const;
  // The application has the focus at all.
  bool ApplicationActive() const;
  void Close();
  void SetCaption(const char* sjis);
  void Invalidate();

  MainWindow* Window = nullptr;

 private:
  // Stops start-up with a "ver 3.60" box.
  void StopStartup(const char* messageSjis, bool close);
};

extern TMainForm* MainForm;
extern std::string FontName;  // Shift-JIS
extern int32_t FontStyle;

extern uint8_t DebugMode;
extern uint8_t GdiRequested;

// Start-up boxes carry this caption.
constexpr const char* kVersionCaption = "ver 3.60";
// The program's error box: the version caption, the error icon, the main window
// as owner. Text in Shift-JIS.
void ShowVersionError(const std::string& textSjis);
