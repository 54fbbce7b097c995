// TMainForm: the main form. Its engine-side state is TMainFormState
// (settings/host.h); the Qt window behind it is app/main_window.*.
#pragma once
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "app/popup_menu.h"
#include "platform/winconst.h"
#include "settings/globals.h"
#include "settings/host.h"
#include "settings/settings.h"

class MainWindow;

class TMainForm : public TMainFormState {
 public:
  TMainForm(int argc, char** argv, bool gdiBuild);
  ~TMainForm();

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
  // The desktop ends the session (a signal): the program closes without a
  // question, keeping what a confirmed quit keeps.
  void EndSession();
  // An exception escaped a step of the program (start-up, the main loop, an
  // event handler): its box, once, and the program stops as a failed start
  // does: the window stays until closed, and nothing is saved.
  void StopOnException(std::exception_ptr error);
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

  // The right-click menu (app/popup_menu.cpp). Refuses (true: handled, no menu)
  // or opens the menu at the pointer and runs the chosen command (false).
  bool FormContextPopup();
  // The items with their visibility and captions, set anew as the menu opens.
  std::vector<PopupMenuItem> PopupMenu1Popup();
  void CmCancelClick();
  void CmHideClick();
  void MnQLoadClick();
  void MnQSaveClick();
  void MnNextClick();
  void MnPrevClick();
  void CmReturnClick();
  void MnKeyHelpClick();
  void MnExitClick();
  // The option dialog's font button: the face and style of the message text.
  void MnFontClick();
  // The chosen font's face (Shift-JIS) and style into FontName and FontStyle;
  // underline or strike-out keep the style. The fonts are then rebuilt.
  void ApplyChosenFont(const char* faceSjis, bool bold, bool italic, bool underline, bool strikeOut);

  // The author's commands (app/debug_commands.cpp).
  void MnNowLineClick();
  void MnDebugCopyClick();
  void MnGetSp3Click();
  void MnEditorClick();
  void MnFlagClick();
  void MnJumpClick();
  void MnNextScrClick();
  void MnMakeCgClick();
  void MnOmakeClick();
  // One handler for the four debug switches, told apart by the item that sent it.
  void MnDebugRootClick(const char* sender);
  void CmDebugSelectClick() { MnDebugRootClick("CmDebugSelect"); }
  void CmDebugRootClick() { MnDebugRootClick("CmDebugRoot"); }
  void CmVoiceChkClick() { MnDebugRootClick("CmVoiceChk"); }
  void CmBackOffClick() { MnDebugRootClick("CmBackOff"); }
  // Files dropped on the window (debug mode only): a script restarts the main
  // loop on it, a sound plays on the first voice channel, a picture is shown.
  // Paths are UTF-8.
  void WMDropFiles(const std::vector<std::string>& paths);
  void ResumeDisplay();
  // The application's activation hooks: full screen gives way to the window while
  // another program is in front.
  void AppActivate();
  void AppDeactivate();
  // The answer to a suspension: refused while the Direct3D path draws, allowed
  // otherwise. The login manager holds the refusal and does not ask the
  // program when someone suspends, so this states the answer ahead of time
  // (at start-up, once the drawing path is known) and shows no box.
  void WMPowerBroadcast();
  // The window-mode mark of the (never shown) main menu: window mode is chosen.
  bool MnWindowChecked = true;

  MainWindow* Window = nullptr;

 private:
  // Stops start-up with a "ver 3.60" box.
  void StopStartup(const char* messageSjis, bool close);
  // Queues a step of this form on the event loop; an exception that escapes it
  // stops the program (StopOnException) instead of passing through Qt.
  void Post(void (TMainForm::*step)());
  // The settings and the read registry, as a quit keeps them; failures are
  // told in boxes when `report` (someone is there to read them).
  void SaveQuitFiles(bool report);
  // Start-up is complete: the registry is loaded and the game runs.
  bool mainLoopStarted_ = false;
  // An exception has stopped the program (its box was shown).
  bool stoppedByException_ = false;
  // The name the program gives itself in its messages.
  const char* programName_ = "kaleno";
};

// The text of a box for an exception: the memory message for an allocation
// that failed, else what the exception says (Shift-JIS).
std::string ExceptionText(std::exception_ptr error);
