// Save files and the special slots: writing and loading the record, the flag
// file, quick save and load, the jumps to the next and the last choice, and the
// slot items of the menus.
//
// A save file is always written whole to a temporary file and renamed into
// place, so a failed or interrupted save leaves the old file as it was.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "files/file.h"
#include "files/read_list.h"
#include "files/system_error.h"
#include "graphics/dib.h"
#include "graphics/sprite.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/sjis.h"
#include "script/command_table.h"
#include "script/layers.h"
#include "script/message.h"
#include "script/save_slots.h"
#include "script/script.h"
#include "script/slot_menu.h"
#include "script/window_sprites.h"

namespace {
constexpr int kQuickSaveNote = 406;
constexpr int kNotePasses = 100;
constexpr int kQuickSaveSound = 16;
constexpr int kScreenSpritesFirst = 130, kScreenSpritesLast = 395;
constexpr int kSlotScreenFirst = 330, kSlotScreenLast = 389;
constexpr int kIconsFirst = 51, kIconsLast = 55;
constexpr int kWindowPieces[] = {48, 49};

void ReleaseSprites(int first, int last) {
  for (int i = first; i <= last; ++i) ReleaseWindowSprite(i);
}

std::string SlotFile(int slot) {
  char name[32];
  SaveSlotFileName(slot, name, sizeof name);
  return name;
}

// The slot file's last-write time, or false when it cannot be read.
bool SlotFileTime(int slot, char* text) {
  CFile f;
  if (!f.Open(SlotFile(slot).c_str(), GENERIC_READ)) return false;
  f.GetTimeText(text);
  return true;
}

void SetItem(SlotMenuItem& item, bool enabled, const char* caption = nullptr) {
  item.Enabled = enabled;
  if (caption) item.Caption = caption;
}

// An image of the record with the written file's own fields: the version of
// this program and the sum. The live record is left as it is.
std::unique_ptr<tagSAVE_DATA> FileImage(const tagSAVE_DATA& live) {
  auto image = std::make_unique<tagSAVE_DATA>(live);
  image->Version = RECORD_VERSION;
  return image;
}

// The scene as the current message began (its backlog entry's snapshot): a
// save made while the message waits comes back to the start of the message.
void TakeNewestScene(tagSAVE_DATA& image) {
  if (image.BacklogCount <= 0) return;  // nothing recorded yet: the live scene
  const tagBACKLOG_ENTRY& e = image.Backlog[(image.BacklogHead - 1) & (BACKLOG_SIZE - 1)];
  for (int slot = 0; slot < SLOT_COUNT; ++slot) {
    // An entry keeps 31 bytes of a name: a longer live name it was cut from stays.
    char cut[sizeof e.SlotName[0]];
    CopyWholeCharacters(cut, sizeof cut, image.SlotName[slot], sizeof image.SlotName[slot]);
    if (std::strcmp(cut, e.SlotName[slot]) == 0) continue;
    CopyWholeCharacters(image.SlotName[slot], sizeof image.SlotName[slot], e.SlotName[slot], sizeof e.SlotName[slot]);
  }
  CopySlotBlock(image, e);
  image.ScreenPan = e.ScreenPan;
}

bool WriteImage(int slot, tagSAVE_DATA& image) {
  image.StampChecksum();
  return ReplaceFileAtomically(SlotFile(slot).c_str(), &image, sizeof image);
}

void ShowWriteFailure() {
  ShowSystemError("SCRIPT", SAVE_PLACE_WRITE_FAILED, SaveFileMessage(SAVE_PLACE_WRITE_FAILED), "");
}

// A mark over the scene (skip, return) from "cg\<name>.bmp", else ".psd".
void ShowMark(CScript& script, const char* name) {
  char path[64];
  std::snprintf(path, sizeof path, "cg\\%s.bmp", name);
  if (!script.DataFileExists(path, true)) {
    std::snprintf(path, sizeof path, "cg\\%s.psd", name);
    if (!script.DataFileExists(path, true)) return;
  }
  CDIBSprite* mark = WindowSprite(OBJ_OVERLAY);
  if (!mark || !mark->LoadImage(path, false)) return;
  script.PresentFrame(1);
}
}  // namespace

// ---------------------------------------------------------------- writing

int CScript::WriteSaveSlot(int slot) {
  if (TitleMenuOpen || ConfigScreenOpen) return 1;
  if (!Record) return 0;
  auto image = FileImage(*Record);
  TakeNewestScene(*image);
  if (WriteImage(slot, *image)) return 1;
  ShowWriteFailure();
  return 0;
}

int CScript::CmdFlagUpdate(const CommandArgs& args) { return UpdateFlagFile(static_cast<uint8_t>(args.n[0])); }

int CScript::UpdateFlagFile(uint8_t advance) {
  if (advance) SkipWord();
  auto image = FileImage(SaveData);
  if (!WriteImage(SAVE_SLOT_FLAGS, *image) && !flagFileFailureShown_) {
    flagFileFailureShown_ = true;
    ShowWriteFailure();
  }
  return 1;
}

// ---------------------------------------------------------------- loading

int CScript::SeekScript(int32_t offset) {
  if (offset < 1 || offset > Size) offset = 1;
  Position = offset;
  int32_t line = 1;
  for (int32_t i = 0; Data && i < offset; ++i)
    if (Data[i] == '\n') ++line;
  Line = line;
  return 1;
}

int CScript::LoadSaveSlot(int slot, int fromPlayer) {
  const std::string name = SlotFile(slot);
  std::vector<uint8_t> bytes(SAVE_FILE_SIZE + 1);
  uint32_t read = 0;
  {
    CFile f;
    if (!f.Open(name.c_str(), GENERIC_READ)) {
      ShowSystemError("SCRIPT", SAVE_PLACE_MISSING, SaveFileMessage(SAVE_PLACE_MISSING), name.c_str());
      return 0;
    }
    read = f.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  auto loaded = std::make_unique<tagSAVE_DATA>();
  if (int place = CheckSaveFile(bytes.data(), read, loaded.get())) {
    ShowSystemError("SCRIPT", place, SaveFileMessage(place), "");
    return 0;
  }
  // Nothing changes unless the saved script is there and loads: a choice that
  // waits keeps its texts, sprites and waiting state.
  char path[sizeof loaded->ScriptName + 16];
  std::snprintf(path, sizeof path, "scr\\%s.scr", loaded->ScriptName);
  if (!DataFileExists(path, false) || !ScriptLoads(path)) return 0;

  // The game as it was, should the script go between the test and the load.
  auto before = std::make_unique<tagSAVE_DATA>(SaveData);
  char beforePath[SCRIPT_PATH_SIZE];
  std::memcpy(beforePath, ScriptPath, sizeof beforePath);
  const int32_t beforePosition = Position, beforeLine = Line;
  const uint8_t beforeTop = TopScript;

  FastForward = 0;
  ReleaseWindowSprite(OBJ_OVERLAY);
  ReleaseSprites(kScreenSpritesFirst, kScreenSpritesLast);
  uint8_t persistent[FLAG_PERSISTENT_LAST - FLAG_PERSISTENT_FIRST + 1];
  std::memcpy(persistent, SaveData.Flags + FLAG_PERSISTENT_FIRST, sizeof persistent);
  SaveData = *loaded;
  if (!LoadScript(path, &SaveData, true)) {
    SaveData = *before;
    if (beforePath[0] && LoadScript(beforePath, &SaveData, beforeTop)) {
      Position = beforePosition;
      Line = beforeLine;
    }
    return 0;
  }
  // The record holds window 0: text may be shown even if no window statement
  // has run in this session.
  PageReady = 1;
  SeekScript(ReadList.PositionOf(ScriptPath, SaveData.ReadId));

  DrawWindowFrame();
  ReleaseWindowSprite(SPRITE_TEXT);
  DrawNamePlate(0, TEXT_WHITE);
  SetTextSize(1, SaveData.Flags[FLAG_TEXT_SIZE] + 1);
  if (PageText) PageText[0] = 0;
  MessageWindowShown = 1;
  if (SaveRecall && fromPlayer) {
    UpdateSlotMenuItems(0);
    SaveLoadScreenOpen = 0;
    ReleaseSprites(kSlotScreenFirst, kSlotScreenLast);
    ReleaseSprites(kIconsFirst, kIconsLast);
    RecallHook("recall");
  }
  UpdateSlotMenuItems(1);

  RestoreSlotSprites(*loaded);
  if (Display) Display->SetScroll(SaveData.ScreenPan);
  std::memcpy(SaveData.Flags + FLAG_PERSISTENT_FIRST, persistent, sizeof persistent);
  RestartRecordSounds();

  // The newest message runs again from its voice statement, which records it anew.
  NewPage = 1;
  if (SaveData.BacklogCount > 0) {
    SaveData.BacklogHead = (SaveData.BacklogHead - 1) & (BACKLOG_SIZE - 1);
    SaveData.BacklogCount = SaveData.BacklogCount - 1;
    NewPage = SaveData.Backlog[SaveData.BacklogHead].Complete;
    if (!NewPage && PageText && SaveData.BacklogCount > 0)
      AppendText(PageText, PAGE_TEXT_SIZE, SaveData.Backlog[(SaveData.BacklogHead - 1) & (BACKLOG_SIZE - 1)].PageText);
  }
  RedrawTextSurface(false);
  ShowAffectionMeter(1);
  ReapplyEffects();
  for (int i : kWindowPieces) ReleaseWindowSprite(i);
  // The mark of the wait the load ended: nothing waits in the loaded moment yet,
  // and the script may run to its end without another wait to take it down.
  ShowWindowSprite(SPRITE_RETURN_CURSOR, false);
  // The loaded scene is shown at once: what the script runs next may draw
  // nothing for a while (or end), and the screen must not keep the old game.
  PresentFrame();
  return 1;
}

// ---------------------------------------------------------------- menu items

void CScript::UpdateSlotMenuItems(uint8_t enable) {
  SlotMenuItems& m = SlotMenu();
  if (!enable) {
    EnableSlotMenuItems(0);
    return;
  }
  SetItem(m.MnNext, true);
  SetItem(m.CmNext, true);
  // A slot's items are on while its file is there, captioned with its time.
  auto offer = [](int slot, const char* caption, std::initializer_list<SlotMenuItem*> items) {
    char time[32], text[128];
    const bool there = SlotFileTime(slot, time);
    if (there) std::snprintf(text, sizeof text, "%s %s", caption, time);
    for (SlotMenuItem* item : items) SetItem(*item, there, there ? text : nullptr);
  };
  offer(SAVE_SLOT_LAST_CHOICE, SJ("最後に選択した選択肢へ(&U)"), {&m.MnPrev, &m.CmPrev});
  offer(SAVE_SLOT_BEFORE_JUMP, SJ("選択肢ジャンプ前に戻る(&R)"), {&m.CmReturn});
  offer(SAVE_SLOT_QUICK, SJ("クイックロード(&1)"), {&m.MnQLoad, &m.CmQLoad});
  SetItem(m.MnQSave, true);
  SetItem(m.CmQSave, true);
}

void CScript::EnableSlotMenuItems(uint8_t enable) {
  SlotMenuItems& m = SlotMenu();
  for (SlotMenuItem* item : {&m.MnNext, &m.MnPrev, &m.MnQLoad, &m.MnQSave, &m.CmNext, &m.CmPrev, &m.CmQLoad, &m.CmQSave})
    item->Enabled = enable != 0;
}

// ---------------------------------------------------------------- requests

void CScript::JumpToNextChoice() {
  if (!MessageWindowShown) return;
  for (int i : kWindowPieces) ReleaseWindowSprite(i);
  // Without the way back, no jump.
  if (!WriteSaveSlot(SAVE_SLOT_BEFORE_JUMP)) return;
  FastForward = 1;
  ShowMark(*this, "_Skip");
}

void CScript::RequestLastChoiceLoad() {
  if (!MessageWindowShown || !FileExists(SlotFile(SAVE_SLOT_LAST_CHOICE).c_str())) return;
  LastChoiceLoadRequest = 1;
  ShowMark(*this, "_Return");
}

void CScript::RequestQuickLoad() {
  if (FileExists(SlotFile(SAVE_SLOT_QUICK).c_str())) QuickLoadRequest = 1;
}

void CScript::RequestQuickSave() { QuickSaveRequest = 1; }

int CScript::ServiceSlotRequests() {
  if (FastForward) {
    UpdateSlotMenuItems(0);
    return 2;
  }
  const bool readMarksOff = Record && Record->Flags[FLAG_READ_MARKS_OFF];
  if (LastChoiceLoadRequest) {
    LastChoiceLoadRequest = 0;
    if (LoadSaveSlot(SAVE_SLOT_LAST_CHOICE, 0)) {
      UpdateSlotMenuItems(0);
      return 1;
    }
    ReleaseWindowSprite(OBJ_OVERLAY);  // the return mark of the failed load
    return 0;
  }
  if (QuickLoadRequest) {
    QuickLoadRequest = 0;
    if (!readMarksOff && LoadSaveSlot(SAVE_SLOT_QUICK, 1)) {
      UpdateSlotMenuItems(0);
      return 1;
    }
    return 0;
  }
  if (QuickSaveRequest) {
    QuickSaveRequest = 0;
    if (readMarksOff || !WriteSaveSlot(SAVE_SLOT_QUICK)) return 0;
    PlayButtonSound(kQuickSaveSound, VolumeSe);
    if (CDIBSprite* note = WindowSprite(kQuickSaveNote)) {
      const char* text = SJ("［クイックセーブしました］");
      if (note->CreateLabel(text, MessageFont(0), TEXT_WHITE, 28, 0, 0, true))
        note->SetPos(SCREEN_WIDTH - 28 * static_cast<int32_t>(std::strlen(text) / 2), 4);
    }
    PresentFrame(1);
    for (int i = 0; i < kNotePasses; ++i) {
      PumpFrame();
      SleepMs(10);
    }
    ReleaseWindowSprite(kQuickSaveNote);
    PresentFrame(1);
    UpdateSlotMenuItems(1);
    return 0;
  }
  return 0;
}

void CScript::RedrawHook() {}
