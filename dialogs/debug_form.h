// The debug window: the current line, the page text, the scene's picture and
// sound names, the external editor's settings and the search for the first
// unread voiced message. The script error window is the same window; outside
// debug mode it shows only the error.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class QDialog;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TDebugForm {
 public:
  TDebugForm();
  ~TDebugForm();
  // The error in the window, modal; timers (and so the frame pump) keep running
  // while it is up. All texts Shift-JIS.
  void ShowScriptError(const char* scriptName, int line, const char* message, const char* sourceLine);
  // Modal, with what the fields hold.
  void ShowModal();
  void FormShow();
  void BtUnreadClick();
  // Scans one script for the first unread "vo"; a hit goes into the memo.
  bool ScanUnreadMessage(const char* scriptName, const uint8_t* text, size_t length);
  void BtEdJumpClick();

  // Field texts (Shift-JIS in, UTF-8 out).
  void SetField(QLineEdit* edit, const char* sjis);
  void AddMemoLine(const char* sjis);
  std::string MemoText() const;

  QDialog* dialog = nullptr;
  QLineEdit* EdLine = nullptr;
  QPlainTextEdit* Memo = nullptr;
  QLineEdit *EdBg = nullptr, *EdSp0 = nullptr, *EdSp1 = nullptr, *EdSp2 = nullptr, *EdSp3 = nullptr;
  QLineEdit *EdBgm = nullptr, *EdSe = nullptr, *EdVo = nullptr;
  QPushButton* BtClose = nullptr;
  QPushButton* BtUnread = nullptr;
  QGroupBox* EditorGroup = nullptr;
  QLineEdit *EdEditorPath = nullptr, *EdScrPath = nullptr, *EdJumpOption = nullptr;
  QPushButton* BtEdJump = nullptr;
};

extern TDebugForm* DebugForm;

// The editor's argument words: the template split at blanks (double quotes
// group and are dropped), "%s" in a word the script path, '%' with any other
// character (or alone at the end) the line. An empty template gives the path.
std::vector<std::string> EditorArguments(const std::string& jumpOption, const std::string& scriptPath,
                                         const std::string& lineText);
// Starts the editor of the settings on a script (Shift-JIS name, no folder or
// ".scr") at a line, with no shell in between; a failure shows "起動エラー".
bool StartEditor(const char* scriptName, int line);
