// The author's commands of the main window (debug mode): the current line and
// its copies, the editor, the flag viewer, the skips, the switches and files
// dropped on the window.
#include <QClipboard>
#include <QPlainTextEdit>
#include <QGuiApplication>
#include <cstdio>
#include <cstring>

#include "app/main_form.h"
#include "dialogs/forms.h"
#include "graphics/sprite.h"
#include "platform/boxes.h"
#include "platform/sjis.h"
#include "script/debug_flags.h"
#include "script/save_data.h"
#include "script/script.h"
#include "script/slot_menu.h"
#include "settings/settings.h"
#include "sound/ds.h"

namespace {
void Toggle(uint8_t& flag) { flag = flag ? 0 : 1; }

const tagSAVE_DATA& LiveRecord() { return Script && Script->Record ? *Script->Record : SaveData; }

// A record cell as text: cells need not be terminated.
std::string Cell(const char* cell, size_t size) { return std::string(cell, strnlen(cell, size)); }

// "name (line)" of the running statement.
std::string NowLine() {
  char line[32];
  std::snprintf(line, sizeof line, " (%d)", Script ? Script->GetLine() : 0);
  return Cell(LiveRecord().ScriptName, sizeof LiveRecord().ScriptName) + line;
}

// The line-feed-terminated pieces of the speaker's name and the page text
// (one text, the name first), without their line feeds; what follows the last
// line feed is not a line yet.
std::vector<std::string> PageLines() {
  std::vector<std::string> lines;
  if (!Script) return lines;
  std::string piece;
  for (const char* p = Script->GetPageText(); *p; ++p) {
    if (*p == '\n') {
      lines.push_back(piece);
      piece.clear();
    } else if (*p != '\r') {
      piece += *p;
    }
  }
  return lines;
}

void ToClipboard(const std::string& sjis) {
  if (QClipboard* c = QGuiApplication::clipboard()) c->setText(QString::fromStdString(SjisToUtf8(sjis)));
}

bool EndsWithIgnoringCase(const std::string& path, const char* ending) {
  const size_t n = std::strlen(ending);
  if (path.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != ending[i]) return false;
  return true;
}

// Cuts a text to fit a cell of `size` bytes without splitting a character.
void CopyWhole(char* cell, size_t size, const std::string& text) {
  size_t n = 0;
  while (n < text.size()) {
    const size_t step = CScript::CharLength(text.c_str() + n);
    if (n + step > size - 1) break;
    n += step;
  }
  std::memcpy(cell, text.data(), n);
  cell[n] = 0;
}
}  // namespace

void TMainForm::MnNowLineClick() {
  EnsureDialogForms();
  if (!DebugForm) return;
  TDebugForm& f = *DebugForm;
  const tagSAVE_DATA& r = LiveRecord();
  f.SetField(f.EdLine, NowLine().c_str());
  f.Memo->clear();
  for (const std::string& line : PageLines()) f.AddMemoLine(line.c_str());
  QLineEdit* slotEdits[] = {f.EdBg, f.EdSp0, f.EdSp1, f.EdSp2, f.EdSp3};
  for (int i = 0; i < 5; ++i) f.SetField(slotEdits[i], Cell(r.SlotName[i], sizeof r.SlotName[i]).c_str());
  f.SetField(f.EdBgm, Cell(r.BgmName, sizeof r.BgmName).c_str());
  f.SetField(f.EdSe, Cell(r.SeName, sizeof r.SeName).c_str());
  f.SetField(f.EdVo, Cell(r.VoiceName, sizeof r.VoiceName).c_str());
  f.ShowModal();
}

void TMainForm::MnDebugCopyClick() {
  if (!DebugMode) return;
  std::string text = NowLine() + "\r\n";
  for (const std::string& line : PageLines()) text += line + "\r\n";
  ToClipboard(text);
}

void TMainForm::MnGetSp3Click() {
  if (!DebugMode) return;
  const tagSAVE_DATA& r = LiveRecord();
  auto name = [&r](int slot) { return Cell(r.SlotName[slot], sizeof r.SlotName[slot]); };
  ToClipboard("sp3_cf \"" + name(2) + "\" \"" + name(1) + "\" \"" + name(3) + "\"\n");
}

void TMainForm::MnEditorClick() {
  // The name and line come from the interpreter, not from the caption: a
  // script name may hold a parenthesis.
  StartEditor(Cell(LiveRecord().ScriptName, sizeof LiveRecord().ScriptName).c_str(), Script ? Script->GetLine() : 0);
}

void TMainForm::MnFlagClick() {
  EnsureDialogForms();
  if (FlagForm) FlagForm->Show();
}

void TMainForm::MnJumpClick() {
  if (!DebugMode) return;
  EnsureDialogForms();
  if (!JumpForm || !JumpForm->ShowModal()) return;
  const std::string text = JumpForm->Text();
  int32_t n = 0;
  if (!text.empty() && !ParseWholeNumber(text, n)) {
    ShowVersionError(Utf8ToSjis("'" + text + "' is not a valid integer value"));
    return;
  }
  if (n <= 0 || !Script) return;
  DebugSkipToLine = n;
  Script->JumpToNextChoice();
}

void TMainForm::WMDropFiles(const std::vector<std::string>& paths) {
  if (!DebugMode) return;
  for (const std::string& utf8 : paths) {
    const std::string path = Utf8ToSjis(utf8);
    // A path the engine's own path rules would read otherwise names another file.
    if (path.empty() || SjisToUtf8(path) != utf8 || path.find('\\') != std::string::npos) continue;
    if (EndsWithIgnoringCase(path, ".scr")) {
      if (!Script || path.size() >= SCRIPT_PATH_SIZE) continue;
      if (!Script->LoadScript(path.c_str(), &SaveData, true)) continue;
      std::string name = path.substr(path.rfind('/') + 1);
      name.resize(name.size() - 4);
      CopyWhole(SaveData.ScriptName, sizeof SaveData.ScriptName, name);
      ReturnToTitle = 1;
      DroppedScript = 1;
    } else if (EndsWithIgnoringCase(path, ".wav")) {
      if (CDSB* voice = Channels[CHANNEL_VOICE]) {
        voice->Load(path.c_str());
        voice->SetVolume(VolumeVoice, true);
        voice->Play(false);
      }
    } else if (EndsWithIgnoringCase(path, ".bmp") || EndsWithIgnoringCase(path, ".psd")) {
      for (int i : {10, 14, 16, 18, 20})
        if (Sprites[i]) Sprites[i]->Release();
      if (Sprites[12]) Sprites[12]->LoadImage(path.c_str(), false);
    }
  }
}

void TMainForm::MnNextScrClick() {
  if (!DebugMode || !SlotMenu().CmNext.Enabled || !Script) return;
  DebugSkipToLine = 32000;
  Script->JumpToNextChoice();
}

void TMainForm::MnMakeCgClick() { Toggle(DebugMakeTempData); }

void TMainForm::MnOmakeClick() {
  Toggle(DebugExtrasAllOn);
  if (Script) Script->PresentFrame(1);
}

void TMainForm::MnDebugRootClick(const char* sender) {
  if (!std::strcmp(sender, "CmDebugRoot")) {
    if (DebugIgnoreBranches) {
      DebugIgnoreBranches = 0;
      return;
    }
    // Ignoring branches walks the script archive: it must be there.
    if (!Script || !Script->DataFileExists("scr.dat", false)) return;
    DebugIgnoreBranches = 1;
    DebugAutoSelect = 1;
  } else if (!std::strcmp(sender, "CmDebugSelect")) {
    Toggle(DebugAutoSelect);
  } else if (!std::strcmp(sender, "CmBackOff")) {
    Toggle(DebugBackgroundOff);
    for (int i : {0, 130, 330})
      if (Sprites[i]) Sprites[i]->Show(!DebugBackgroundOff);
    if (Script) Script->PresentFrame(1);
  } else if (!std::strcmp(sender, "CmVoiceChk")) {
    Toggle(DebugVoiceCheck);
  }
}
