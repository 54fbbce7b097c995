/*
 * Builds and drives one window that serves as both the script error box and the debug mode panel.
 * ShowScriptError fills the line and the memo, then goes through ShowModal, which lets FormShow
 * fit the window to DebugMode before it runs. The editor fields write to the global settings
 * strings as the user types, and FormShow loads them back. The unread search walks scripts as raw
 * bytes up to the first unread "vo", and the editor jump builds an argument list and starts the
 * program itself. Engine texts stay Shift-JIS until they enter a widget.
 */
#include "dialogs/debug_form.h"

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "dialogs/dialog_shell.h"
#include "files/arc_file.h"
#include "files/data_file.h"
#include "files/read_list.h"
#include "platform/modal.h"
#include "platform/paths.h"
#include "platform/sjis.h"
#include "script/save_data.h"
#include "script/script.h"
#include "settings/host.h"
#include "settings/settings.h"

TDebugForm* DebugForm = nullptr;

namespace {
// Null becomes an empty text, so callers may pass a string they do not have.
QString Text(const char* sjis) { return QString::fromStdString(SjisToUtf8(sjis ? sjis : "")); }

QLineEdit* ReadOnlyEdit(QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setReadOnly(true);
  return e;
}

// Selected text is drawn in the text colour over a highlight half way to the
// field's background. The common sans faces put the underscore on the last row
// of the line, which the highlight ends on: drawn in the usual highlighted-text
// colour it melts into the field below ("_Open" read " Open").
void KeepUnderscoresInSelections(QWidget* dialog) {
  QPalette p = dialog->palette();
  // The inactive group matters too: FormShow selects the whole memo and then gives the focus to
  // EdLine, so that selection is drawn without focus.
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    const QColor h = p.color(group, QPalette::Highlight), base = p.color(group, QPalette::Base);
    // The mean is taken per channel: a red of 48 over a base of 255 gives 303 / 2 = 151.
    p.setColor(group, QPalette::Highlight,
               QColor((h.red() + base.red()) / 2, (h.green() + base.green()) / 2, (h.blue() + base.blue()) / 2));
    p.setColor(group, QPalette::HighlightedText, p.color(group, QPalette::Text));
  }
  dialog->setPalette(p);
}

// The case is ignored, so "A01.SCR" passes. The size test must come first, because size() - 4 on a
// shorter name would wrap round and make substr throw.
bool EndsWithScr(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
  return tail == ".scr";
}

// The loose scripts of scr/, by name (the order the folder lists them in is
// no order at all on Linux).
std::vector<std::string> LooseScriptNames() {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code a missing scr folder gives an empty list instead of an exception, and
  // BtUnreadClick then turns to the archive.
  for (const auto& entry : std::filesystem::directory_iterator(ResolvePath("scr"), ec)) {
    if (!entry.is_regular_file(ec)) continue;
    const std::string name = entry.path().filename().string();
    if (!EndsWithScr(name)) continue;
    // The way back to UTF-8 shows up characters the conversion lost or changed. The backslash is
    // looked for by byte, so a double-byte character ending in 0x5C, such as "ソ" (0x83 0x5C),
    // rules a name out too.
    const std::string sjis = Utf8ToSjis(name);
    // A name the engine cannot write in its own paths cannot be loaded either.
    if (sjis.empty() || SjisToUtf8(sjis) != name || sjis.find('\\') != std::string::npos) continue;
    names.push_back(sjis);
  }
  std::sort(names.begin(), names.end());
  return names;
}
}  // namespace

TDebugForm::TDebugForm() {
  dialog = MakeDialog("デバッグ");
  dialog->resize(394, 473);
  KeepUnderscoresInSelections(dialog);
  EdLine = ReadOnlyEdit(dialog);
  Memo = new QPlainTextEdit(dialog);
  Memo->setReadOnly(true);
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(new QLabel(QString::fromUtf8("実行中の行"), dialog));
  layout->addWidget(EdLine);
  layout->addWidget(new QLabel(QString::fromUtf8("メッセージ"), dialog));
  layout->addWidget(Memo);
  auto* fields = new QGridLayout;
  const char* labels[] = {"背景", "立ち１", "立ち２", "立ち３", "立ち４", "ＢＧＭ", "ＳＥ", "音声"};
  QLineEdit** edits[] = {&EdBg, &EdSp0, &EdSp1, &EdSp2, &EdSp3, &EdBgm, &EdSe, &EdVo};
  // Labels and edits are paired by index, so both arrays must keep the same order. They fill two
  // columns of four: i = 5 goes to row 1, its label in grid column 2 and its edit in column 3.
  for (int i = 0; i < 8; ++i) {
    *edits[i] = ReadOnlyEdit(dialog);
    fields->addWidget(new QLabel(QString::fromUtf8(labels[i]), dialog), i % 4, (i / 4) * 2);
    fields->addWidget(*edits[i], i % 4, (i / 4) * 2 + 1);
  }
  layout->addLayout(fields);

  EditorGroup = new QGroupBox(QStringLiteral("Text Editor"), dialog);
  auto* editor = new QGridLayout(EditorGroup);
  EdEditorPath = new QLineEdit(EditorGroup);
  EdScrPath = new QLineEdit(EditorGroup);
  EdJumpOption = new QLineEdit(EditorGroup);
  editor->addWidget(new QLabel(QStringLiteral("Editor Path"), EditorGroup), 0, 0);
  editor->addWidget(EdEditorPath, 0, 1);
  editor->addWidget(new QLabel(QStringLiteral("Scr Path"), EditorGroup), 1, 0);
  editor->addWidget(EdScrPath, 1, 1);
  editor->addWidget(new QLabel(QStringLiteral("Jump Option"), EditorGroup), 2, 0);
  editor->addWidget(EdJumpOption, 2, 1);
  editor->addWidget(new QLabel(QString::fromUtf8("※ %s…ファイル名 %d…行番号"), EditorGroup), 3, 0, 1, 2);
  editor->addWidget(new QLabel(QStringLiteral("-g %s:%d"), EditorGroup), 4, 0, 1, 2);
  editor->addWidget(new QLabel(QStringLiteral("+%d \"%s\""), EditorGroup), 5, 0, 1, 2);
  BtEdJump = new QPushButton(QStringLiteral("Editor Jump"), EditorGroup);
  editor->addWidget(BtEdJump, 6, 1);
  layout->addWidget(EditorGroup);
  // The fields are the settings: what is typed is what the settings file keeps.
  QObject::connect(EdEditorPath, &QLineEdit::textEdited, dialog,
                   [](const QString& t) { EditorPath = Utf8ToSjis(t.toStdString()); });
  // textEdited is sent for typing but not for setText, so FormShow can load the fields without
  // writing the settings again.
  QObject::connect(EdScrPath, &QLineEdit::textEdited, dialog,
                   [](const QString& t) { EditorScrPath = Utf8ToSjis(t.toStdString()); });
  QObject::connect(EdJumpOption, &QLineEdit::textEdited, dialog,
                   [](const QString& t) { EditorJumpOption = Utf8ToSjis(t.toStdString()); });

  BtUnread = new QPushButton(QString::fromUtf8("未読位置確認"), dialog);
  BtClose = new QPushButton(QString::fromUtf8("閉じる"), dialog);
  BtClose->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BtUnread);
  buttons->addStretch();
  buttons->addWidget(BtClose);
  layout->addLayout(buttons);
  QObject::connect(BtClose, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(BtUnread, &QPushButton::clicked, dialog, [this] { BtUnreadClick(); });
  QObject::connect(BtEdJump, &QPushButton::clicked, dialog, [this] { BtEdJumpClick(); });
}

// The widgets are children of the dialog and go with it. The connections use it as their context,
// so no lambda runs with this form's pointer afterwards.
TDebugForm::~TDebugForm() { delete dialog; }

void TDebugForm::SetField(QLineEdit* edit, const char* sjis) { edit->setText(Text(sjis)); }

void TDebugForm::AddMemoLine(const char* sjis) { Memo->appendPlainText(Text(sjis)); }

std::string TDebugForm::MemoText() const { return Memo->toPlainText().toStdString(); }

void TDebugForm::ShowScriptError(const char* scriptName, int line, const char* message, const char* sourceLine) {
  // Whole-program runs under test record the window in the box log instead.
  if (const char* log = getenv("KALENO_BOX_LOG"); log && *log) {
    // The doubled backslash writes the two characters \n, not a line break, which joins head,
    // message and source line in one record.
    if (FILE* f = fopen(log, "a")) {
      fprintf(f, "Debug\t%s(%d)\\n%s\\n%s\t0\n", SjisToUtf8(scriptName ? scriptName : "").c_str(), line,
              SjisToUtf8(message ? message : "").c_str(), SjisToUtf8(sourceLine ? sourceLine : "").c_str());
      fclose(f);
    }
    // Returns even when the log could not be opened, so a logged run is never held up by a modal
    // window.
    return;
  }
  // Widgets need an application object; without one the error is dropped.
  if (!QApplication::instance()) return;
  char head[128];
  std::snprintf(head, sizeof head, " (%d)", line);
  EdLine->setText(Text(scriptName) + QString::fromLatin1(head));
  Memo->clear();
  Memo->appendPlainText(QString::fromUtf8("スクリプトエラー"));
  Memo->appendPlainText(Text(message));
  Memo->appendPlainText(Text(sourceLine));
  ShowModal();
}

// The same window is used again each time, so FormShow has to run first to pick up the current
// mode and settings. exec returns only when the dialog is closed, and the focus is handed back
// after that.
void TDebugForm::ShowModal() {
  FormShow();
  dialog->exec();
  GiveFocusBack();
}

void TDebugForm::FormShow() {
  // Outside debug mode this is only the script error window.
  BtUnread->setVisible(DebugMode != 0);
  EditorGroup->setVisible(DebugMode != 0);
  EdEditorPath->setText(Text(EditorPath.c_str()));
  EdScrPath->setText(Text(EditorScrPath.c_str()));
  EdJumpOption->setText(Text(EditorJumpOption.c_str()));
  Memo->selectAll();
  EdLine->setFocus();
}

// A small scanner over the raw bytes. It leaves i on the 'v' of the first unread "vo" that is
// followed by a blank or tab, and that offset serves both for the lookup in ReadList and for the
// report.
bool TDebugForm::ScanUnreadMessage(const char* scriptName, const uint8_t* text, size_t length) {
  size_t i = 0;
  bool hit = false;
  while (i < length) {
    const uint8_t b = text[i];
    // Both bytes are stepped over together, since the second may have the value of a letter such
    // as 'v' and would be taken for a command.
    if (CScript::IsLeadByte(b)) {
      i += 2;
    } else if (b == ';') {
      while (i < length && text[i] != '\n') ++i;
      // Steps over the line end. After a comment that closes the file i is one past length, which
      // the loop test allows for.
      ++i;
    } else if (b == 'v' && i + 2 < length && text[i + 1] == 'o' && (text[i + 2] == ' ' || text[i + 2] == '\t')) {
      // The offset must count from the start of the script as loaded; ReadList turns it into the
      // id that IsRead asks for.
      const int32_t id = ReadList.IndexOf(scriptName, static_cast<int32_t>(i));
      if (!ReadList.IsRead(scriptName, id, false)) {
        hit = true;
        break;
      }
      ++i;
    } else {
      ++i;
    }
  }
  if (!hit) return false;
  AddMemoLine(SJ("ここが未読です"));
  char where[64];
  // An offset of 500 is written as " 0x1F4 (500) ".
  std::snprintf(where, sizeof where, " 0x%zX (%zu) ", i, i);
  AddMemoLine((std::string(scriptName) + where + SJ("バイト")).c_str());
  // Shows up to three lines, the first from the "vo" itself. With i = 40 and the '\r' at 52, 12
  // bytes are copied and the next line starts at 54, past "\r\n". A last line without '\r' runs to
  // the end of the text and ends the loop.
  for (int n = 0; n < 3 && i < length; ++n) {
    size_t end = i;
    while (end < length && text[end] != '\r') ++end;
    AddMemoLine(std::string(reinterpret_cast<const char*>(text) + i, end - i).c_str());
    i = end + 2;
  }
  return true;
}

// Searches the loose scripts, or the archive's entries when there are no loose ones, and stops at
// the first hit. Both lists use the engine's form of the name, such as "scr\a01.scr".
void TDebugForm::BtUnreadClick() {
  Memo->clear();
  std::vector<std::string> names;
  for (const std::string& name : LooseScriptNames()) names.push_back("scr\\" + name);
  if (names.empty() && ScriptArc)
    for (int32_t i = 0; i < ScriptArc->EntryCount(); ++i)
      if (const char* entry = ScriptArc->EntryName(i)) names.push_back(std::string("scr\\") + entry);
  for (const std::string& name : names) {
    // Read as the loader reads it, so the offsets are the ones it registered.
    std::vector<uint8_t> bytes;
    // A script that cannot be read is passed over and the search goes on.
    if (ReadDataFile(name.c_str(), DataFileKind::Script, bytes) != DataFileError::None) continue;
    if (ScanUnreadMessage(name.c_str(), bytes.data(), bytes.size())) break;
  }
  // An empty memo stands for "no hit", because a hit adds at least its heading. This is why the
  // memo has to be cleared at the start.
  if (Memo->toPlainText().isEmpty()) AddMemoLine(SJ("未読は見つかりませんでした"));
}

// Without a running script, or one with a record, the name comes from SaveData; without a script
// the line is 0. The window closes whether or not the editor started.
void TDebugForm::BtEdJumpClick() {
  const tagSAVE_DATA* record = Script && Script->Record ? Script->Record : &SaveData;
  StartEditor(record->ScriptName, Script ? Script->GetLine() : 0);
  dialog->accept();
}

std::vector<std::string> EditorArguments(const std::string& jumpOption, const std::string& scriptPath,
                                         const std::string& lineText) {
  if (jumpOption.empty()) return {scriptPath};
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, quoted = false;
  for (size_t i = 0; i < jumpOption.size(); ++i) {
    const char c = jumpOption[i];
    if (!quoted && (c == ' ' || c == '\t')) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    // Set before the quote is looked at, so that a bare pair of quotes still counts as a word and
    // gives an empty argument.
    inWord = true;
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '%') {
      // At the end of the template next is 0, and the index is then not moved on.
      const char next = i + 1 < jumpOption.size() ? jumpOption[i + 1] : 0;
      word += next == 's' ? scriptPath : lineText;
      if (next) ++i;
    } else {
      word += c;
    }
  }
  // Takes the last word, also when its quote was never closed.
  if (inWord) words.push_back(word);
  return words;
}

bool StartEditor(const char* scriptName, int line) {
  // The parts are joined as they are, so the folder setting must end in its own separator:
  // "scripts/" and "a01" give "scripts/a01.scr".
  const std::string path = SjisToUtf8((EditorScrPath + (scriptName ? scriptName : "") + ".scr").c_str());
  QStringList args;
  for (const std::string& word :
       EditorArguments(SjisToUtf8(EditorJumpOption.c_str()), path, std::to_string(line)))
    args << QString::fromStdString(word);
  // The program gets its words as they are: no shell reads them.
  const QString program = QString::fromStdString(SjisToUtf8(EditorPath.c_str()));
  // startDetached does not wait for the editor, which may outlive the game. An empty program
  // setting goes straight to the error.
  if (!program.isEmpty() && QProcess::startDetached(program, args)) return true;
  ShowVersionError(SJ("起動エラー"));
  return false;
}
