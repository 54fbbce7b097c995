// The message window's icon bar and its input poll: hover with a button sound
// and an explanation, icon clicks, keyboard shortcuts, hiding the window, the
// slot requests and the window drag. Also the button-sound sets.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "files/file.h"
#include "platform/boxes.h"
#include "platform/sjis.h"
#include "script/debug_flags.h"
#include "script/input_words.h"
#include "script/message.h"
#include "script/save_data.h"
#include "script/script.h"
#include "script/slot_menu.h"
#include "script/window_sprites.h"
#include "settings/host.h"
#include "settings/settings.h"
#include "sound/ds.h"

// -1 is no icon. -2, set after a click outside the icons or on icon 12, equals no possible hover
// value, so the next poll that gets that far counts as a change and refreshes the hover state.
int32_t HoveredIcon = -1;
uint8_t WindowDragging = 0;

// Sound names are plain ASCII; the set's name is Shift-JIS "効果音".
const tagBUTTON_SOUND_SET ButtonSoundSets[] = {
    {"\x8C\xF8\x89\xCA\x89\xB9",
     {"se0001", "se0001", "se0001", "se0001", "se0001", "se0001", "se0001", "se0001", "se0001", "se0001", "se0001",
      "se0001", "se0001", "se0001", "se0001", "se0001", nullptr, nullptr, nullptr}},
    {nullptr, {}},
};

int ButtonSoundSetCount() {
  int sets = 0;
  while (ButtonSoundSets[sets].Name) ++sets;
  return sets;
}

// position counts from 1. A null slot in the set is silent, as is a set number outside the table.
void PlayButtonSound(int position, int level) {
  if (!VoiceGuide || position < 1 || position > BUTTON_SOUND_POSITIONS) return;
  if (VoiceGuideNo < 0 || VoiceGuideNo >= ButtonSoundSetCount()) return;
  const char* name = ButtonSoundSets[VoiceGuideNo].Sounds[position - 1];
  CDSB* channel = Channels[CHANNEL_SYSTEM];
  if (!name || !channel) return;
  char path[64];
  std::snprintf(path, sizeof path, "wav\\%s.wav", name);
  // A missing file plays nothing: the channel's load fails quietly.
  if (!channel->Load(path)) return;
  channel->SetVolume(level, true);
  channel->Play(false);
}

namespace {
constexpr int kIconCount = 14;
constexpr int kIconOffsetX = 263, kIconOffsetY = 178;
constexpr int kPlateOffsetY = -399;
// A release less than this far from the press, on both axes, counts as a click.
constexpr int kDragSlack = 4;

enum class Action { None, Backlog, Load, Save, LastChoice, NextChoice, Skip, Auto, Config, Hide, QuickLoad, QuickSave };

struct Icon {
  const char* picture;  // loaded when it exists; null: nothing loads one here
  Action action;
};
// Icon i is sprite 50 + i. Icon 12 (the affection meter) acts as a click elsewhere.
const Icon kIcons[kIconCount + 1] = {
    {nullptr, Action::None},         {"_iLog", Action::Backlog},   {nullptr, Action::Load},
    {nullptr, Action::Save},         {"_iPrevSel", Action::LastChoice}, {"_iNextSel", Action::NextChoice},
    {"_iSkip", Action::Skip},        {"_iAuto", Action::Auto},     {"_iOption", Action::Config},
    {nullptr, Action::None},         {"_iHide", Action::Hide},     {nullptr, Action::None},
    {nullptr, Action::None},         {nullptr, Action::None},      {nullptr, Action::Config},
};

constexpr int kChoiceSpriteCount = SPRITE_CHOICE_LAST - SPRITE_CHOICE_FIRST + 1;
// Visibility of the choice sprites, recorded when the window hides and put back when it returns.
uint8_t g_choiceVisible[kChoiceSpriteCount] = {};
// g_press is where the button went down; g_last is the pointer at the previous poll, since moves
// are relative.
int32_t g_pressX = 0, g_pressY = 0, g_lastX = 0, g_lastY = 0;

// Takes a pending press: every pressed bit is cleared.
bool Take(uint32_t bit) {
  if (!(InputPressedMask & bit)) return false;
  InputPressedMask = 0;
  return true;
}

bool Hits(int index, int32_t x, int32_t y) {
  CDIBSprite* s = WindowSprite(index);
  return s && s->IsVisible() && s->HitTest(x, y);
}

bool AskYesNo(const char* questionSjis) {
  return ShowMessageBox(BoxOwner::MainWindow, questionSjis, kVersionCaption,
                        MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

// The hover sound of an icon; 0 none.
int HoverSoundPosition(int icon, const tagSAVE_DATA* record) {
  if (icon >= 1 && icon <= 8) return icon;
  if (icon == 9) return record && record->Flags[FLAG_METER_MODE] == 1 ? 10 : 9;
  if (icon == 14) return 10;
  return 0;
}
}  // namespace

// Loads what exists first, then hides by state and settings. An icon without a picture is left
// out, and the poll's hover loop passes over it because Hits needs a visible sprite.
void CScript::LoadIconBar() {
  if (!Record) return;
  const int32_t a = GeometrySum(Record->ActiveWindow.Geometry[0], 0), b = GeometrySum(Record->ActiveWindow.Geometry[1], 0);
  char path[PARAMETER_SIZE + 16];
  auto exists = [&](const char* name) {
    PicturePath(path, sizeof path, name, ".psd");
    return DataFileExists(path, true);
  };
  if (exists("_iBack")) LoadWindowPicture(SPRITE_ICON_PLATE, "_iBack", ".psd", a, b + kPlateOffsetY);
  for (int i = 1; i <= kIconCount; ++i) {
    if (!kIcons[i].picture || !exists(kIcons[i].picture)) continue;
    const int index = SPRITE_ICON_PLATE + i;
    if (!LoadWindowPicture(index, kIcons[i].picture, ".psd", a + kIconOffsetX, b + kIconOffsetY)) continue;
    CDIBSprite* s = WindowSprite(index);
    // The frame is the highlight, 0 plain and 1 hovered, and PollWindowInput sets it, so the
    // picture must not animate by itself.
    s->StopAnimation(true);
    s->SetFrame(0);
    if (i == 1 && Record->BacklogCount <= 0) s->Show(false);
    if (i == 4 && !SlotMenu().CmPrev.Enabled) s->Show(false);
  }
  if (exists("_iMessage") && LoadWindowPicture(SPRITE_ICON_GUIDE, "_iMessage", ".psd", a, b + kPlateOffsetY)) {
    WindowSprite(SPRITE_ICON_GUIDE)->StopAnimation(true);
    ShowWindowSprite(SPRITE_ICON_GUIDE, false);
  }
  if (!WindowWindow) {
    ShowWindowSprite(SPRITE_WINDOW, false);
    ShowWindowSprite(SPRITE_PLATE, false);
  }
  if (!WindowBoard) ShowWindowSprite(SPRITE_PLATE_BOARD, false);
  if (!WindowIcon)
    for (int i = SPRITE_ICON_PLATE; i <= SPRITE_ICON_PLATE + 10; ++i) ShowWindowSprite(i, false);
}

// Returns 0 when nothing happened, 5 when the hovered icon changed, 4 after a screen closed, a
// quick load was requested or the window was hidden or shown, 3 when RunBacklogScreen returns
// true, 2 for a click outside the icons, page down, skip or auto, and 1 when the load screen or
// the way back succeeded. ServiceSlotRequests can also supply 1 or 2.
int CScript::PollWindowInput(int inChoice) {
  if (!GameActive()) return 0;
  // Effects under voices come back once no voice plays.
  if (VolumeSeXOn && Record && (!Record->VoiceName[0] || !VolumeSexOff) && !AnyVoicePlaying() &&
      Channels[CHANNEL_SE_X])
    Channels[CHANNEL_SE_X]->SetVolume(VolumeSeX, true);
  // Outside a choice the arrows act as page keys: down returns 2 below, up can open the backlog.
  // Take runs first because it clears every pressed bit and would wipe the one set here.
  if (!inChoice) {
    if (Take(INPUT_DOWN))
      SetInputBits(INPUT_PAGE_DOWN, true);
    else if (Take(INPUT_UP))
      SetInputBits(INPUT_PAGE_UP, true);
  }

  // With the window hidden, a click or cancel just brings it back: 4 is returned, not the 2 of an
  // ordinary click. A hide request made now works as a show request.
  if (!MessageWindowShown) {
    const bool show = Take(INPUT_DECIDE) || Take(INPUT_CANCEL) || HideWindowRequest;
    if (!show) return 0;
    SaveRestoreWindowObjects(1);
    UpdateSlotMenuItems(1);
    HideWindowRequest = 0;
    for (int i = 0; i < kChoiceSpriteCount; ++i) ShowWindowSprite(SPRITE_CHOICE_FIRST + i, g_choiceVisible[i] != 0);
    // In novel mode a rate of 100 gives 155; the clamp keeps the result within a byte.
    if (Record)
      Record->Flags[FLAG_NOVEL_DIM] =
          static_cast<uint8_t>(Record->Flags[FLAG_NOVEL_MODE] ? 255 - std::clamp(NovelNovelRate, 0, 255) : 0);
    return 4;
  }

  int result = 0;
  if (inChoice) ShowWindowSprite(SPRITE_ICON_PLATE + 5, false);
  ShowWindowSprite(SPRITE_ICON_GUIDE, false);
  // Highlights are reset first, so at most one visible icon shows frame 1 after the loop below.
  for (int i = 1; i <= kIconCount; ++i)
    if (WindowSpriteVisible(SPRITE_ICON_PLATE + i)) WindowSprite(SPRITE_ICON_PLATE + i)->SetFrame(0);
  int hovered = -1;
  for (int i = 1; i <= kIconCount; ++i) {
    if (!Hits(SPRITE_ICON_PLATE + i, MouseX, MouseY)) continue;
    WindowSprite(SPRITE_ICON_PLATE + i)->SetFrame(1);
    hovered = i;
    if (WindowGuide && WindowSprite(SPRITE_ICON_GUIDE)) {
      WindowSprite(SPRITE_ICON_GUIDE)->SetFrame(i - 1);
      if (i <= 9) ShowWindowSprite(SPRITE_ICON_GUIDE, true);
    }
    break;
  }
  // Acts on changes alone; otherwise the sound would restart each poll.
  if (hovered != HoveredIcon) {
    if (VoiceGuide && hovered > 0)
      if (int position = HoverSoundPosition(hovered, Record)) PlayButtonSound(position, VolumeSe2);
    for (int meter : {SPRITE_ICON_PLATE + 12, SPRITE_ICON_PLATE + 14})
      if (CDIBSprite* s = WindowSprite(meter)) s->SetAlpha(hovered == 12 || hovered == 14 ? 255 : KoukandoAlpha);
    result = 5;
    HoveredIcon = hovered;
  }

  // The drag: a press on the window picture acts when the button is let go.
  if (WindowDragging && !(InputHeldMask & INPUT_DECIDE)) {
    WindowDragging = 0;
    // A press at (100,100) let go at (103,98) is within the slack: the click is put back for the
    // code below and the window shifted by (-3,2), which with WindowDrag 1 undoes the drag.
    if (std::abs(MouseX - g_pressX) < kDragSlack && std::abs(MouseY - g_pressY) < kDragSlack) {
      InputPressedMask |= INPUT_DECIDE;
      MoveMessageWindow(g_pressX - MouseX, g_pressY - MouseY);
    }
  } else if (WindowDragging) {
    if (WindowDrag == 1)
      MoveMessageWindow(MouseX - g_lastX, MouseY - g_lastY);
    else
      MoveMessageWindow(-10000, MouseY - g_lastY);
    g_lastX = MouseX;
    g_lastY = MouseY;
  } else if ((InputHeldMask & INPUT_DECIDE) && WindowDrag != 0 &&
             (Hits(SPRITE_WINDOW_GROUP_FIRST, MouseX, MouseY) || Hits(SPRITE_WINDOW, MouseX, MouseY))) {
    // Set before the click handling below, so the press waits for the release. An icon lying over
    // the window picture starts a drag too, and a short press reaches it as that restored click.
    WindowDragging = 1;
    g_pressX = g_lastX = MouseX;
    g_pressY = g_lastY = MouseY;
  }

  // The chain below is a priority order: Take clears every pressed bit, so one poll yields one
  // action.
  Action action = Action::None;
  if (!WindowDragging) {
    if (InputPressedMask & INPUT_DECIDE) {
      // A click on an icon is used up here; elsewhere the pressed bit stays set for the caller.
      if (hovered >= 1) InputPressedMask = 0;
      if (hovered < 1 || hovered == 12) {
        HoveredIcon = -2;
        return 2;
      }
      CDIBSprite* icon = WindowSprite(SPRITE_ICON_PLATE + hovered);
      if (icon && icon->IsVisible() && icon->Frame() == 1) action = kIcons[hovered].action;
    } else if (WindowSpriteHasPicture(SPRITE_ICON_PLATE + 1) && Take(INPUT_PAGE_UP)) {
      action = Action::Backlog;
    } else if (WindowSpriteHasPicture(SPRITE_ICON_PLATE + 2) && Take(INPUT_F1)) {
      action = Action::Load;
    } else if (WindowSpriteHasPicture(SPRITE_ICON_PLATE + 3) && Take(INPUT_F2)) {
      action = Action::Save;
    } else if (Take(INPUT_SHIFT_DOWN)) {
      action = Action::NextChoice;
    } else if (Take(INPUT_SHIFT_UP)) {
      action = Action::LastChoice;
    } else if (Take(INPUT_SHIFT_F1)) {
      action = Action::QuickLoad;
    } else if (Take(INPUT_SHIFT_F2)) {
      action = Action::QuickSave;
    } else if (Take(INPUT_PAGE_DOWN)) {
      return 2;
    } else if (Take(INPUT_CANCEL)) {
      HideWindowRequest = 1;
    }
  }
  // A choice is already on screen, so jumping to the next is void and fast-forwarding ends.
  if (inChoice) {
    if (action == Action::NextChoice) action = Action::None;
    FastForward = 0;
  }
  // A hide request outranks an icon or key action found above.
  if (HideWindowRequest) action = Action::Hide;

  switch (action) {
    case Action::None: break;
    case Action::Backlog: return RunBacklogScreen() ? 3 : 4;
    case Action::Load: return RunSaveLoadScreen(1) ? 1 : 4;
    case Action::Save: RunSaveLoadScreen(0); return 4;
    case Action::Skip: SetSkipMode(true); return 2;
    case Action::Auto: SetAutoMode(true); return 2;
    case Action::Config: RunConfigScreen(); return 4;
    case Action::QuickLoad: RequestQuickLoad(); return 4;
    // Breaks rather than returns, so ServiceSlotRequests runs in this same poll.
    case Action::QuickSave: RequestQuickSave(); break;
    case Action::Hide:
      // The dimming goes with the window; the show branch computes it again.
      if (Record) Record->Flags[FLAG_NOVEL_DIM] = 0;
      SaveRestoreWindowObjects(3);
      HideWindowRequest = 0;
      EnableSlotMenuItems(0);
      for (int i = 0; i < kChoiceSpriteCount; ++i) {
        // Must be read before the sprite is hidden, or every choice would stay hidden on return.
        g_choiceVisible[i] = WindowSpriteVisible(SPRITE_CHOICE_FIRST + i) ? 1 : 0;
        ShowWindowSprite(SPRITE_CHOICE_FIRST + i, false);
      }
      return 4;
    case Action::NextChoice:
    case Action::LastChoice:
      if (!SelectJumpYesNo || AskYesNo(SJ("選択肢ジャンプしますか？"))) {
        DebugSkipToLine = 0;
        if (action == Action::NextChoice) {
          JumpToNextChoice();  // writes the way back first
        } else if (FileExists("Save900.dat")) {
          // The way back is written only when the load will be asked for.
          if (WriteSaveSlot(600)) RequestLastChoiceLoad();
        }
      }
      break;
  }

  // Runs after the switch, so requests raised by actions that break out of it are served too.
  const int slot = ServiceSlotRequests();
  if (slot == 1 || slot == 2) return slot;
  if (ReturnBeforeJumpRequest) {
    // Cleared before asking, so a refusal or failed load is not asked again. Slot 600 holds the
    // way back.
    ReturnBeforeJumpRequest = 0;
    if ((!SelectJumpYesNo || AskYesNo(SJ("選択肢ジャンプ前に戻りますか？"))) && LoadSaveSlot(600, 1)) return 1;
  }
  return result;
}
