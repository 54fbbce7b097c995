// The save and load slot screen of the load and save words: 80 slots on 8
// pages of 10, drawn with sprites 330..396 over the hidden game screen.
#include "script/slot_screen.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "files/file.h"
#include "graphics/dib.h"
#include "platform/boxes.h"
#include "platform/clock.h"
#include "platform/sjis.h"
#include "script/command_table.h"
#include "script/debug_flags.h"
#include "script/input_words.h"
#include "script/message.h"
#include "script/save_slots.h"
#include "script/script.h"
#include "script/window_sprites.h"
#include "settings/host.h"
#include "settings/settings.h"

// Zero-based pages, stored when the screen closes and used again at its next opening unless the
// settings ask for the newest slot's page.
int32_t LastLoadPage = 0;
int32_t LastSavePage = 0;
// Nonzero while a decision on a slot erases it; each opening of the screen starts with it off.
uint8_t SaveLoadEraseMode = 0;

namespace {
constexpr int kBack = 330, kSelection = 331, kComment = 332, kEraseOff = 336, kEraseOn = 337;
// The first three are bases to which the place 0..9 is added, so place 4 uses sprites 344, 354 and
// 364. Tabs add the page number instead: 381..388.
constexpr int kDate = 340, kThumb = 350, kBigButton = 360, kTab = 381;
constexpr int kBigPicture = 395, kBigMessage = 396;
// The confirmation message, 396, lies outside this range; ConfirmByThumbnail releases it itself.
constexpr int kScreenFirst = 330, kScreenLast = 395;
constexpr int kGameSprites = 330;  // 0..329 are hidden while the screen is up
constexpr int kConfirmFirst = 330, kConfirmLast = 399;
// Button frames are 0 for normal, 1 for pointed and 2 for selected. Frame 2 also makes a tab or
// erase switch unpointable.
constexpr int kFrameSelected = 2;
constexpr int kCommentX = 118, kCommentY = 557;

// Pointed items: places 0..9, their thumbnails 10..19 and big-picture buttons
// 20..29, the tabs 41..48, the erase switch.
constexpr int kNone = -1, kThumbItem = 10, kButtonItem = 20, kTabItem = 41;
constexpr int kEraseOffItem = 49, kEraseOnItem = 50;

// Distinct from an empty string: a save file with a blank comment is still an occupied place and
// can be loaded.
constexpr char kEmpty = 1;  // comment of an empty place

struct tagSAVE_SLOT_VIEW {
  int32_t x, y, width, height;
  char comment[128];
};
// Describes the page on display only; the comments are replaced whenever a page is built.
tagSAVE_SLOT_VIEW SaveSlotViews[SAVE_SLOT_PLACES] = {};

const char* Mode(int load) { return load ? "_MLLoad" : "_MLSave"; }

// Slot 7 with ".dat" gives "Save007.dat"; the thumbnail and big picture share the stem, with
// "s.bmp" and "b.bmp".
std::string SlotFile(int slot, const char* suffix) {
  char name[32];
  std::snprintf(name, sizeof name, "Save%03d%s", slot, suffix);
  return name;
}

// Treats a sprite without a bitmap like a missing one, so the helpers below work when an optional
// picture was not loaded.
CDIBSprite* Ready(int index) {
  CDIBSprite* s = WindowSprite(index);
  return s && s->Bitmap() ? s : nullptr;
}

bool Hit(int index, int32_t x, int32_t y) {
  CDIBSprite* s = Ready(index);
  return s && s->IsVisible() && s->HitTest(x, y);
}

int FrameOf(int index) {
  CDIBSprite* s = Ready(index);
  return s ? s->Frame() : -1;
}

void SetFrameOf(int index, int frame) {
  if (CDIBSprite* s = Ready(index)) s->SetFrame(frame);
}

// A button picture: animation stopped, on `frame`.
void LoadButton(CScript& script, int index, const char* name, int32_t x, int32_t y, int frame) {
  char path[PARAMETER_SIZE + 16];
  PicturePath(path, sizeof path, name, ".psd");
  // Button pictures are optional: a missing file is passed over without an error.
  if (!script.DataFileExists(path, true) || !LoadWindowPicture(index, name, ".psd", x, y)) return;
  WindowSprite(index)->StopAnimation(true);
  WindowSprite(index)->SetFrame(frame);
}

enum class Preselected { Yes, No };

bool AskYesNo(const char* questionSjis, Preselected preselected) {
  // For a risky question the second button, No, is the default, so a hasty Enter does not confirm
  // it.
  const unsigned type = MB_YESNO | MB_ICONQUESTION | (preselected == Preselected::No ? MB_DEFBUTTON2 : 0);
  return ShowMessageBox(BoxOwner::MainWindow, questionSjis, kVersionCaption, type) == IDYES;
}

// The slot whose save file was written last; among equal stamps the higher slot.
int NewestSlot() {
  // With no readable file the result stays 1, which leads to the first page.
  int newest = 1;
  int32_t bestDate = 0, bestTime = 0;
  for (int slot = 1; slot <= SAVE_SLOT_PAGES * SAVE_SLOT_PLACES; ++slot) {
    CFile f;
    int32_t date = 0, time = 0;
    if (!f.Open(SlotFile(slot, ".dat").c_str(), GENERIC_READ) || !f.GetTimeStamp(&date, &time)) continue;
    if (date > bestDate || (date == bestDate && time >= bestTime)) {
      newest = slot;
      bestDate = date;
      bestTime = time;
    }
  }
  return newest;
}

// What a place shows of its save file: the comment, or a note when the file
// is not one this program can load. False: no file.
bool ReadSlotSummary(int slot, char* comment, size_t size, int32_t& date, int32_t& time) {
  // One byte of room beyond the valid size lets an overlong file show itself by its read count,
  // which is handed to CheckSaveFile.
  std::vector<uint8_t> bytes(SAVE_FILE_SIZE + 1);
  uint32_t read = 0;
  {
    CFile f;
    if (!f.Open(SlotFile(slot, ".dat").c_str(), GENERIC_READ)) return false;
    f.GetTimeStamp(&date, &time);
    read = f.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  // A scratch record, so listing slots does not disturb the running game's Record.
  auto record = std::make_unique<tagSAVE_DATA>();
  if (CheckSaveFile(bytes.data(), read, record.get()) != 0) {
    CopyWholeCharacters(comment, size, SJ("［読み込めないセーブデータ］"), SIZE_MAX);
    // An unloadable file still counts as occupied: its note is shown, and saving there can ask
    // about overwriting.
    return true;
  }
  CopyWholeCharacters(comment, size, record->SaveComment, sizeof record->SaveComment);
  // The empty mark never comes from a file.
  if (comment[0] == kEmpty) comment[0] = 0;
  return true;
}

// With show 0 this erases the slot's files for good; otherwise it rereads them. Slots count from
// 1, so slot 23 is drawn in place 2, and the caller must pass a slot of the page on display.
void ShowSaveSlot(CScript& script, int load, int show, int slot) {
  const int i = (slot - 1) % SAVE_SLOT_PLACES;
  tagSAVE_SLOT_VIEW& v = SaveSlotViews[i];
  // All three sprites go first, since the new slot may lack a file or picture and would otherwise
  // keep the previous page's one.
  for (int index : {kDate + i, kThumb + i, kBigButton + i}) ReleaseWindowSprite(index);
  if (!show) {
    for (const char* suffix : {".dat", "s.bmp", "b.bmp"}) CFile::Delete(SlotFile(slot, suffix).c_str());
    v.comment[0] = kEmpty;
    v.comment[1] = 0;
    return;
  }
  int32_t date = 0, time = 0;
  if (!ReadSlotSummary(slot, v.comment, sizeof v.comment, date, time)) {
    v.comment[0] = kEmpty;
    v.comment[1] = 0;
    return;
  }
  char label[64];
  // The stamps are packed decimal numbers: date 20240315 and time 93005 come out as "2024/03/15
  // 09:30", with the seconds dropped.
  std::snprintf(label, sizeof label, "%4d/%02d/%02d %02d:%02d", date / 10000, (date % 10000) / 100, date % 100,
                time / 10000, (time % 10000) / 100);
  if (CDIBSprite* s = WindowSprite(kDate + i); s && s->CreateLabel(label, MessageFont(0), TEXT_WHITE, 28, 0, 0, true))
    s->SetPos(v.x + 32, v.y + 10);
  const std::string small = SlotFile(slot, "s.bmp");
  if (FileExists(small.c_str()))
    if (CDIBSprite* s = WindowSprite(kThumb + i); s && s->LoadImage(small.c_str(), false)) s->SetPos(v.x - 155, v.y + 3);
  // The button appears only when there is a big picture to show, so PointedItem cannot hit it
  // otherwise.
  if (FileExists(SlotFile(slot, "b.bmp").c_str()))
    LoadButton(script, kBigButton + i, (std::string(Mode(load)) + "Big").c_str(), v.x + 52, v.y + 53, 0);
}

// Also serves as the full redraw after a refused load. The ten places must already have their
// positions from SetPlaces.
void BuildSaveLoadPage(CScript& script, int load, int page) {
  char path[PARAMETER_SIZE + 16];
  const std::string back = std::string(Mode(load)) + "Back";
  PicturePath(path, sizeof path, back.c_str(), ".bmp");
  // A .bmp background is preferred, with .psd as the fallback.
  const char* suffix = script.DataFileExists(path, true) ? ".bmp" : ".psd";
  if (LoadWindowPicture(kBack, back.c_str(), suffix, 0, 0) && DebugBackgroundOff) ShowWindowSprite(kBack, false);
  if (LoadWindowPicture(kSelection, (std::string(Mode(load)) + "Sel").c_str(), ".psd", 0, 0))
    ShowWindowSprite(kSelection, false);
  // Pages count from 0 and slots from 1: page 2 shows slots 21..30.
  for (int i = 0; i < SAVE_SLOT_PLACES; ++i) ShowSaveSlot(script, load, 1, page * SAVE_SLOT_PLACES + i + 1);
  for (int p = 0; p < SAVE_SLOT_PAGES; ++p) {
    char name[32];
    std::snprintf(name, sizeof name, "%sP%d", Mode(load), p + 1);
    // All tabs are placed at the same point, so PointedItem relies on HitTest to tell them apart.
    LoadButton(script, kTab + p, name, 616, 15, p == page ? kFrameSelected : 0);
  }
  LoadButton(script, kEraseOff, (std::string(Mode(load)) + "EraseOff").c_str(), 911, 0,
             SaveLoadEraseMode ? 0 : kFrameSelected);
  LoadButton(script, kEraseOn, (std::string(Mode(load)) + "EraseOn").c_str(), 911, 0,
             SaveLoadEraseMode ? kFrameSelected : 0);
}

// The text rectangle is tested before the thumbnail and button of the same place and wins where
// they overlap. Right and bottom edges are exclusive.
int PointedItem(int32_t x, int32_t y) {
  for (int i = 0; i < SAVE_SLOT_PLACES; ++i) {
    const tagSAVE_SLOT_VIEW& v = SaveSlotViews[i];
    if (x >= v.x && x < v.x + v.width && y >= v.y && y < v.y + v.height) return i;
    if (Hit(kThumb + i, x, y)) return kThumbItem + i;
    if (Hit(kBigButton + i, x, y)) return kButtonItem + i;
  }
  for (int p = 0; p < SAVE_SLOT_PAGES; ++p)
    if (Hit(kTab + p, x, y) && FrameOf(kTab + p) != kFrameSelected) return kTabItem + p;
  if (Hit(kEraseOff, x, y) && FrameOf(kEraseOff) != kFrameSelected) return kEraseOffItem;
  if (Hit(kEraseOn, x, y) && FrameOf(kEraseOn) != kFrameSelected) return kEraseOnItem;
  return kNone;
}

// Clears every highlight first and then sets at most one, so it needs no knowledge of the item
// pointed at before; kNone just clears.
void ShowHighlight(int item) {
  ShowWindowSprite(kSelection, false);
  for (int index = kComment; index <= kComment + 3; ++index) ReleaseWindowSprite(index);
  ReleaseWindowSprite(kBigPicture);
  // The selected switch keeps frame 2; only the other one moves between 0 and 1.
  for (int index : {kEraseOff, kEraseOn})
    if (FrameOf(index) != kFrameSelected)
      SetFrameOf(index, item == (index == kEraseOff ? kEraseOffItem : kEraseOnItem) ? 1 : 0);
  for (int p = 0; p < SAVE_SLOT_PAGES; ++p)
    if (FrameOf(kTab + p) != kFrameSelected) SetFrameOf(kTab + p, 0);
  for (int i = 0; i < SAVE_SLOT_PLACES; ++i) SetFrameOf(kBigButton + i, 0);
  if (item >= 0 && item < SAVE_SLOT_PLACES) {
    const tagSAVE_SLOT_VIEW& v = SaveSlotViews[item];
    if (CDIBSprite* frame = Ready(kSelection)) {
      frame->SetPos(v.x - 1, v.y - 1);
      frame->Show(true);
    }
    CDIBSprite* label = WindowSprite(kComment);
    // An empty place gets the frame but no comment line.
    if (v.comment[0] != kEmpty && label && label->CreateLabel(v.comment, MessageFont(0), TEXT_WHITE, 28, 0, 0, false))
      label->SetPos(kCommentX, kCommentY);
  } else if (item >= kThumbItem && item < kButtonItem + SAVE_SLOT_PLACES) {
    // Thumbnail and button items share this branch because both ranges start at a multiple of ten:
    // 13 and 23 both light the button of place 3.
    SetFrameOf(kBigButton + item % SAVE_SLOT_PLACES, 1);
  } else if (item >= kTabItem && item < kTabItem + SAVE_SLOT_PAGES) {
    SetFrameOf(kTab + item - kTabItem, 1);
  }
}

void SetPlaces() {
  for (int i = 0; i < SAVE_SLOT_PLACES; ++i) {
    tagSAVE_SLOT_VIEW& v = SaveSlotViews[i];
    // Two columns of five, filled downwards: place 7 is in the right column at x 705, third row, y
    // 65 + 2 * 95 = 255.
    v.x = i / 5 ? 705 : 202;
    v.y = 65 + (i % 5) * 95;
    v.width = 290;
    v.height = 51;
  }
}
}  // namespace

// Builds the suggested comment from page text: single-byte characters are dropped, double-byte
// ones kept, then name placeholders are expanded.
void MakeDefaultComment(CScript& script, const char* text, char* out, size_t size) {
  std::string wide;
  for (const char* p = text; *p;) {
    const int n = CScript::CharLength(p);
    if (n == 2) wide.append(p, 2);
    p += n;
  }
  // The hero's names come from the settings file and may hold any byte.
  std::vector<char> expanded(wide.size() * 4 + 256);
  script.ExpandNamePlaceholders(expanded.data(), expanded.size(), wide.c_str());
  // The limit is the smaller of the caller's buffer and the default length plus its terminator;
  // the copy ends on a whole character.
  CopyWholeCharacters(out, std::min(size, SAVE_COMMENT_DEFAULT + 1), expanded.data(), expanded.size());
}

int CScript::CmdLoadSave(const CommandArgs& args) {
  // A load moves the read position: the word is stepped over first.
  SkipWord();
  // The screen's result is not passed on; the word returns 1 whether or not a load happened.
  RunSaveLoadScreen(args.n[0]);
  return 1;
}

// Runs its own loop until a load succeeds, the player cancels or the program closes. True means a
// save was loaded; on false the game screen is put back as it was.
bool CScript::RunSaveLoadScreen(int load) {
  // The visibility is noted before hiding, because sprites the game had hidden must stay hidden
  // afterwards.
  bool visible[kGameSprites];
  for (int i = 0; i < kGameSprites; ++i) {
    visible[i] = WindowSpriteVisible(i);
    ShowWindowSprite(i, false);
  }
  SetPlaces();
  // A reference, so the assignment after the loop updates the page of the right mode.
  int32_t& remembered = load ? LastLoadPage : LastSavePage;
  // Slot 37 gives (37 - 1) / 10 = 3, the fourth page.
  if (load ? SaveLoadNew : SaveSaveNew) remembered = (NewestSlot() - 1) / SAVE_SLOT_PLACES;
  int page = std::clamp(remembered, 0, SAVE_SLOT_PAGES - 1);
  SaveLoadEraseMode = 0;
  BuildSaveLoadPage(*this, load, page);
  SetSaveLoadScreenOpen(true);

  int pointed = kNone, shown = kNone;
  bool refresh = true, loaded = false;
  // Values no real pointer position has, which force a hit test on the first pass.
  int32_t lastX = INT32_MIN, lastY = INT32_MIN;
  for (;;) {
    if (PollWaitFrame(false, true) || (MainForm && MainForm->Terminating)) break;
    // Testing only after a mouse move lets a selection made with the arrow keys survive while the
    // pointer rests elsewhere.
    if (MouseX != lastX || MouseY != lastY) {
      lastX = MouseX;
      lastY = MouseY;
      pointed = PointedItem(MouseX, MouseY);
    }
    const bool changed = refresh || pointed != shown;
    if (changed) ShowHighlight(pointed);
    shown = pointed;
    refresh = false;
    // Without Direct3D an unchanged screen is not drawn again; the loop sleeps instead of
    // spinning.
    if (changed || Direct3DMode)
      PresentFrame(1);
    else
      SleepMs(17);

    // Clears the bit it reports, so one press triggers one action and does not reach the game
    // after the screen closes.
    const auto take = [](uint32_t bit) {
      if (!(InputPressedMask & bit)) return false;
      InputPressedMask &= ~bit;
      return true;
    };
    if (take(INPUT_DECIDE)) {
      refresh = true;
      // The decision may change what lies under a resting pointer, so the next pass must test
      // again.
      lastX = lastY = INT32_MIN;
      int item = pointed;
      if (item >= kTabItem && item < kTabItem + SAVE_SLOT_PAGES) {
        page = item - kTabItem;
        BuildSaveLoadPage(*this, load, page);
      } else if (item == kEraseOffItem || item == kEraseOnItem) {
        // Only the two frames change here; the page itself looks the same in both modes.
        SaveLoadEraseMode = item == kEraseOnItem;
        SetFrameOf(kEraseOff, SaveLoadEraseMode ? 0 : kFrameSelected);
        SetFrameOf(kEraseOn, SaveLoadEraseMode ? kFrameSelected : 0);
      } else if (item >= 0 && item < kButtonItem + SAVE_SLOT_PLACES) {
        // Place, thumbnail and button lead to the same slot: on page 2, items 3, 13 and 23 all
        // give 2 * 10 + 3 + 1 = 24.
        const int slot = page * SAVE_SLOT_PLACES + item % SAVE_SLOT_PLACES + 1;
        if (SaveLoadEraseMode) {
          if (FileExists(SlotFile(slot, ".dat").c_str()) && AskYesNo(SJ("消去してよろしいですか？"), Preselected::No))
            ShowSaveSlot(*this, load, 0, slot);
          // Keeps the erasing click from going on to save or load the same slot.
          item = kNone;
        } else if (item >= kThumbItem) {
          // A confirmed picture turns the item into its plain place number, so it takes the same
          // path as a click on the text.
          item = ConfirmByThumbnail(load, slot) ? item % SAVE_SLOT_PLACES : kNone;
        }
        if (item >= 0 && item < SAVE_SLOT_PLACES) {
          if (!load) {
            // The slot is reread only after a successful write, to show its new stamp, comment and
            // pictures.
            if (SaveWithComment(slot)) ShowSaveSlot(*this, load, 1, slot);
          } else if (SaveSlotViews[item].comment[0] != kEmpty) {
            if (LoadSaveSlot(slot, 1)) {
              loaded = true;
              break;
            }
            // A refused load may have let the screen's sprites go.
            BuildSaveLoadPage(*this, load, page);
          }
        }
      }
    } else if (take(INPUT_CANCEL)) {
      break;
    } else if (take(INPUT_PAGE_UP)) {
      // Page up counts forward and wraps from the last page to the first.
      page = (page + 1) % SAVE_SLOT_PAGES;
      BuildSaveLoadPage(*this, load, page);
      refresh = true;
    } else if (take(INPUT_PAGE_DOWN)) {
      // Adding the page count keeps the value from going negative: page 0 becomes 7.
      page = (page + SAVE_SLOT_PAGES - 1) % SAVE_SLOT_PAGES;
      BuildSaveLoadPage(*this, load, page);
      refresh = true;
    } else if (take(INPUT_UP)) {
      // The clamp also gives the keys a start: with nothing pointed at, -1 - 1 becomes place 0.
      pointed = std::clamp(pointed - 1, 0, SAVE_SLOT_PLACES - 1);
    } else if (take(INPUT_DOWN)) {
      pointed = std::clamp(pointed + 1, 0, SAVE_SLOT_PLACES - 1);
    } else if (take(INPUT_LEFT)) {
      // Five places make a column, so this moves from 8 to 3; from 2 it stops at 0.
      pointed = std::clamp(pointed - 5, 0, SAVE_SLOT_PLACES - 1);
    } else if (take(INPUT_RIGHT)) {
      pointed = std::clamp(pointed + 5, 0, SAVE_SLOT_PLACES - 1);
    }
  }
  remembered = page;
  SetSaveLoadScreenOpen(false);
  // After a load the noted visibility belongs to the abandoned state, so it must not be applied to
  // the loaded game's sprites.
  if (loaded) return true;
  // The screen's sprites are released before the game's reappear.
  for (int i = kScreenFirst; i <= kScreenLast; ++i) ReleaseWindowSprite(i);
  for (int i = 0; i < kGameSprites; ++i) ShowWindowSprite(i, visible[i]);
  return false;
}

// Returns 0 without writing when there is no record, the comment form is cancelled or overwriting
// is declined; otherwise the result of WriteSaveSlot.
int CScript::SaveWithComment(int slot) {
  if (!Record) return 0;
  char comment[sizeof Record->SaveComment];
  MakeDefaultComment(*this, GetPageText(), comment, sizeof comment);
  if (!Host.ShowComForm(comment, sizeof comment)) return 0;
  CopyWholeCharacters(Record->SaveComment, sizeof Record->SaveComment, comment, sizeof comment);
  // The question comes only for an existing file and with the setting on. Yes is preselected here,
  // unlike for erasing.
  if (FileExists(SlotFile(slot, ".dat").c_str()) && SaveOverWriteCheck &&
      !AskYesNo(SJ("上書きしてよろしいですか？"), Preselected::Yes))
    return 0;
  return WriteSaveSlot(slot);
}

// Shows the slot's big picture alone and waits: 1 for decide, 0 for cancel, closing or a slot
// without that picture.
int CScript::ConfirmByThumbnail(int load, int slot) {
  const std::string big = SlotFile(slot, "b.bmp");
  {
    CFile f;
    if (!f.Open(big.c_str(), GENERIC_READ)) return 0;
  }
  bool visible[kConfirmLast - kConfirmFirst + 1];
  // Covers the whole slot screen, and the array index is shifted by 330: sprite 350 is kept at 20.
  for (int i = kConfirmFirst; i <= kConfirmLast; ++i) {
    visible[i - kConfirmFirst] = WindowSpriteVisible(i);
    ShowWindowSprite(i, false);
  }
  if (CDIBSprite* s = WindowSprite(kBigPicture)) s->LoadImage(big.c_str(), false);
  LoadWindowPicture(kBigMessage, (std::string(Mode(load)) + "Msg").c_str(), ".psd", 0, 287);
  PresentFrame(1);
  int result = 0;
  for (;;) {
    // A stopped run or a closing program counts as a refusal, so nothing is saved or loaded on the
    // way out.
    if (!PumpFrame() || Closing()) break;
    SleepMs(17);
    if (InputPressedMask & INPUT_DECIDE) {
      // Taken out here, or the calling loop would see the same press as a new decision.
      InputPressedMask &= ~INPUT_DECIDE;
      result = 1;
      break;
    }
    if (InputPressedMask & INPUT_CANCEL) {
      InputPressedMask &= ~INPUT_CANCEL;
      break;
    }
  }
  for (int i = kConfirmFirst; i <= kConfirmLast; ++i) ShowWindowSprite(i, visible[i - kConfirmFirst]);
  // Released after visibility is restored, so neither the picture nor its message stays over the
  // slot screen.
  for (int i = kBigPicture; i <= kBigPicture + 3; ++i) ReleaseWindowSprite(i);
  return result;
}
