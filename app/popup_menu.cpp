// The right-click menu: when it may open, which items it shows, and the
// commands behind them. The menu itself is a platform popup at the pointer.
#include "app/popup_menu.h"

#include <QFont>
#include <cstring>

#include "app/main_form.h"
#include "dialogs/forms.h"
#include "platform/boxes.h"
#include "platform/faces.h"
#include "platform/modal.h"
#include "platform/popup.h"
#include "platform/qt_host.h"
#include "platform/sjis.h"
#include "platform/std_dialogs.h"
#include "script/debug_flags.h"
#include "script/input_words.h"
#include "script/script.h"
#include "script/slot_menu.h"
#include "settings/settings.h"

namespace {
// When an item is visible, worked out anew in PopupMenu1Popup. WindowShown asks for two things:
// the title menu is closed and the message window is up.
enum class Shown { Always, OutsideTitle, WindowShown, Debug };

struct ItemDef {
  const char* name;
  const char* caption;  // UTF-8
  // Null for separators, so FormContextPopup tests it before the call.
  void (TMainForm::*handler)();
  Shown shown;
};

// Table order is menu order. The names are also keys: SlotItem, DebugCheck and the CmHide caption
// find their items by comparing these strings, so a name changed here alone loses its enabling,
// check mark or caption without a compile error.
const ItemDef kItems[] = {
    {"CmCancel", "キャンセル(&A)", &TMainForm::CmCancelClick, Shown::Always},
    {"CmHide", "ウィンドウを隠す(&H)", &TMainForm::CmHideClick, Shown::OutsideTitle},
    {"-", "", nullptr, Shown::Always},
    {"CmQLoad", "クイックロード(&1)", &TMainForm::MnQLoadClick, Shown::WindowShown},
    {"CmQSave", "クイックセーブ(&2)", &TMainForm::MnQSaveClick, Shown::WindowShown},
    {"-", "", nullptr, Shown::Always},
    {"CmNext", "次の選択肢へ(&W)", &TMainForm::MnNextClick, Shown::WindowShown},
    {"CmPrev", "最後に選択した選択肢へ(&U)", &TMainForm::MnPrevClick, Shown::WindowShown},
    {"CmReturn", "選択肢ジャンプ前に戻る(&R)", &TMainForm::CmReturnClick, Shown::WindowShown},
    {"-", "", nullptr, Shown::Always},
    {"-", "", nullptr, Shown::Always},
    {"CmOption", "詳細オプション(&G)...", &TMainForm::MnOptionClick, Shown::Always},
    {"CmDisp", "ウィンドウ⇔全画面(&Z)", &TMainForm::CmDispClick, Shown::Always},
    {"CmKeyHelp", "キーボード説明(&K)......", &TMainForm::MnKeyHelpClick, Shown::Always},
    {"-", "", nullptr, Shown::Always},
    {"CmTitle", "タイトル画面に戻る(&T)", &TMainForm::MnTitleClick, Shown::Always},
    {"CmExit", "ゲームの終了(&X)", &TMainForm::MnExitClick, Shown::Always},
    {"-", "", nullptr, Shown::Always},
    {"CmNowLine", "実行中の行(&D)...", &TMainForm::MnNowLineClick, Shown::Debug},
    {"CmDebugCopy", "行をコピー(&C)", &TMainForm::MnDebugCopyClick, Shown::Debug},
    {"CmGetSp3", "立ちキャラをコピー(&P)", &TMainForm::MnGetSp3Click, Shown::Debug},
    {"CmEditor", "エディタで開く(&E)", &TMainForm::MnEditorClick, Shown::Debug},
    {"CmFlag", "フラグ(&F)...", &TMainForm::MnFlagClick, Shown::Debug},
    {"CmJump", "指定行番号までスキップ(&J)...", &TMainForm::MnJumpClick, Shown::Debug},
    {"CmNextScr", "次のスクリプトまでスキップ(&N)", &TMainForm::MnNextScrClick, Shown::Debug},
    {"CmMakeCg", "仮データ自動作成", &TMainForm::MnMakeCgClick, Shown::Debug},
    {"CmOmake", "おまけＡＬＬオン(&O)", &TMainForm::MnOmakeClick, Shown::Debug},
    {"CmDebugSelect", "選択肢を自動で選択(&L)", &TMainForm::CmDebugSelectClick, Shown::Debug},
    {"CmDebugRoot", "分岐無視(&R)", &TMainForm::CmDebugRootClick, Shown::Debug},
    {"CmVoiceChk", "音声存在チェック(&V)", &TMainForm::CmVoiceChkClick, Shown::Debug},
    {"CmBackOff", "背景オフ(&B)", &TMainForm::CmBackOffClick, Shown::Debug},
};

// The slot items: enabling and any slot text come from the engine.
const SlotMenuItem* SlotItem(const char* name) {
  // Null means the item has no engine state: it then stays enabled and keeps its caption from the
  // table.
  SlotMenuItems& m = SlotMenu();
  if (!std::strcmp(name, "CmQLoad")) return &m.CmQLoad;
  if (!std::strcmp(name, "CmQSave")) return &m.CmQSave;
  if (!std::strcmp(name, "CmNext")) return &m.CmNext;
  if (!std::strcmp(name, "CmPrev")) return &m.CmPrev;
  if (!std::strcmp(name, "CmReturn")) return &m.CmReturn;
  return nullptr;
}

// The check marks of the debug switches are the switches themselves.
const uint8_t* DebugCheck(const char* name) {
  // The address is returned, not the value, so null can mean "not a switch" while a switch that is
  // off still gives a checkable item.
  if (!std::strcmp(name, "CmMakeCg")) return &DebugMakeTempData;
  if (!std::strcmp(name, "CmOmake")) return &DebugExtrasAllOn;
  if (!std::strcmp(name, "CmDebugSelect")) return &DebugAutoSelect;
  if (!std::strcmp(name, "CmDebugRoot")) return &DebugIgnoreBranches;
  if (!std::strcmp(name, "CmVoiceChk")) return &DebugVoiceCheck;
  if (!std::strcmp(name, "CmBackOff")) return &DebugBackgroundOff;
  return nullptr;
}
}  // namespace

std::vector<PopupMenuItem> TMainForm::PopupMenu1Popup() {
  // Without a Script both flags are false: the WindowShown items are hidden, while CmHide stays
  // visible with its "show" caption.
  const bool title = Script && Script->IsTitleMenuOpen();
  const bool windowShown = Script && Script->IsMessageWindowShown();
  std::vector<PopupMenuItem> items;
  for (const ItemDef& d : kItems) {
    // Only name and caption are given here; the other members start from their defaults, visible
    // and enabled, and the steps below change just what differs.
    PopupMenuItem item{d.name, d.caption};
    item.handler = d.handler;
    switch (d.shown) {
      case Shown::Always: break;
      case Shown::Debug: item.visible = DebugMode != 0; break;
      case Shown::OutsideTitle: item.visible = !title; break;
      case Shown::WindowShown: item.visible = !title && windowShown; break;
    }
    // One command serves both directions, so its caption follows the message window's present
    // state.
    if (!std::strcmp(d.name, "CmHide") && !windowShown) item.caption = "ウィンドウを表示する(&H)";
    if (const SlotMenuItem* slot = SlotItem(d.name)) {
      item.enabled = slot->Enabled;
      // The engine's text is Shift-JIS and the menu's is UTF-8, hence the conversion. An empty
      // text leaves the caption from the table.
      if (!slot->Caption.empty()) item.caption = SjisToUtf8(slot->Caption);
    }
    if (const uint8_t* check = DebugCheck(d.name)) {
      item.checkable = true;
      item.checked = *check != 0;
    }
    items.push_back(std::move(item));
  }
  return items;
}

bool TMainForm::FormContextPopup() {
  // The refusals come before any item is built: KeyContext at zero turns the menu off, and an open
  // backlog, save/load or config screen blocks it.
  if (!KeyContext) return true;
  if (Script && (Script->IsBacklogOpen() || Script->IsSaveLoadScreenOpen() || Script->IsConfigScreenOpen()))
    return true;
  std::vector<PopupMenuItem> items = PopupMenu1Popup();
  std::vector<PopupEntry> entries;
  // Runs parallel to entries, so that an index into the visible menu leads back to its item. On
  // the title screen CmHide is skipped, and index 1 is the separator that stands third in the
  // table. The pointers go into items, which must not grow or be reordered while they are in use.
  std::vector<const PopupMenuItem*> shown;
  for (const PopupMenuItem& item : items) {
    if (!item.visible) continue;
    PopupEntry e;
    e.separator = item.name[0] == '-';
    e.caption = item.caption;
    e.enabled = item.enabled;
    e.checkable = item.checkable;
    e.checked = item.checked;
    entries.push_back(e);
    shown.push_back(&item);
  }
  const int chosen = ShowPopupMenu(entries);
  // A negative or too large index, or a separator, runs nothing. The command starts after
  // ShowPopupMenu has returned, and the result is false even when nothing was chosen, since the
  // menu was opened.
  if (chosen >= 0 && chosen < static_cast<int>(shown.size()) && shown[chosen]->handler)
    (this->*(shown[chosen]->handler))();
  return false;
}

// This and the other Script commands below do nothing while there is no Script.
void TMainForm::CmCancelClick() {
  if (Script) Script->ClearInputBits(0, true);
}
void TMainForm::CmHideClick() {
  if (Script) Script->RequestHideWindow();
}
void TMainForm::MnQLoadClick() {
  if (Script) Script->RequestQuickLoad();
}
void TMainForm::MnQSaveClick() {
  if (Script) Script->RequestQuickSave();
}
void TMainForm::MnPrevClick() {
  if (Script) Script->RequestLastChoiceLoad();
}
void TMainForm::CmReturnClick() {
  if (Script) Script->RequestReturnBeforeJump();
}
void TMainForm::MnNextClick() {
  if (Script) Script->JumpToNextChoice();
}
void TMainForm::MnKeyHelpClick() {
  // Called before HelpForm is read, and the pointer is still tested afterwards.
  EnsureDialogForms();
  if (HelpForm) HelpForm->Show();
}
void TMainForm::MnExitClick() { Close(); }

void TMainForm::ApplyChosenFont(const char* faceSjis, bool bold, bool italic, bool underline, bool strikeOut) {
  // Bit 0 is bold and bit 1 italic, so both together give 3. With underline or strike-out chosen
  // the old style stays, though the face below still changes.
  if (!underline && !strikeOut) FontStyle = (bold ? 1 : 0) | (italic ? 2 : 0);
  FontName = faceSjis;
  // Takes no arguments, so the new face and style have to be in FontName and FontStyle before this
  // call.
  BuildMessageFonts();
  FontChanged = 1;
}

void TMainForm::MnFontClick() {
  // The list holds installed families: the one the message text is drawn in
  // stands for the face the settings name.
  QFont current = FaceFont(QString::fromStdString(SjisToUtf8(FontName)));
  // Kept for the comparison after the dialog: it is the family actually found, which may differ
  // from the name in FontName.
  const QString currentFamily = current.family();
  current.setBold(FontStyle & 1);
  current.setItalic(FontStyle & 2);
  // The dialog works on a copy that starts as the present font, so a cancelled dialog changes no
  // setting.
  QFont chosen = current;
  const bool ok = ChooseFontDialog(MainWindowWidget(), &chosen);
  // Comes before the test of ok, so focus is given back after a cancel too.
  GiveFocusBack();
  if (!ok) return;
  // The same font keeps its name from the settings, which names it on every machine.
  const std::string face = chosen.family() == currentFamily ? FontName : Utf8ToSjis(chosen.family().toStdString());
  // The face passed on is a string of its own, not FontName's buffer, which ApplyChosenFont
  // overwrites.
  ApplyChosenFont(face.c_str(), chosen.bold(), chosen.italic(), chosen.underline(), chosen.strikeOut());
}
