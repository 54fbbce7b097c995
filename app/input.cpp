// Keyboard, mouse and wheel: the main form's handlers turn events into the two
// input words and carry out the few keys that act at once.
#include <cstdio>
#include <ctime>

#include "app/main_form.h"
#include "dialogs/forms.h"
#include "graphics/bitmap.h"
#include "graphics/dib.h"
#include "graphics/sprite.h"
#include "platform/boxes.h"
#include "platform/paths.h"
#include "platform/sjis.h"
#include "script/input_words.h"
#include "script/script.h"
#include "settings/settings.h"
#include "sound/ds.h"

namespace {
// Window events become bits on the script's input state, through two helpers that do nothing
// without a script. Pressing a key or button sets its bit and releasing it clears it, with Enter,
// Escape and Space going through a player setting first. Shortcuts such as the title question, the
// options dialog or a screenshot act inside the handler instead. The pointer position is only
// stored, and returning to the title is only flagged for the main loop.
uint32_t KeySettingBit(int32_t setting) { return setting == 0 ? INPUT_DECIDE : INPUT_CANCEL; }

// InitializeGame creates Script and FormDestroy deletes it and nulls the pointer, so input
// arriving outside that span is dropped here.
void Set(uint32_t bits) {
  if (Script) Script->SetInputBits(bits, true);
}
void Clear(uint32_t bits) {
  if (Script) Script->ClearInputBits(bits, false);
}

// Debug key V: the background as a grey negative, until it is drawn anew.
void GreyNegativeOfBackground() {
  CDIBSprite* bg = Sprites[0];
  if (!bg || !bg->IsReady() || !bg->Bitmap()) return;
  CDIBitmap* bmp = bg->Bitmap();
  D3DLOCKED_RECT lr{};
  if (bmp->Lock(0, &lr, 0) != 0 || !lr.pBits) return;
  for (int y = 0; y < bmp->Height(); ++y) {
    // Rows are stepped by the locked pitch, which may be larger than Width() * 4.
    uint8_t* row = static_cast<uint8_t*>(lr.pBits) + static_cast<size_t>(y) * lr.Pitch;
    for (int x = 0; x < bmp->Width(); ++x) {
      uint8_t* p = row + x * 4;
      // The bytes run blue, green, red, and the weights add up to 1, so the result stays within a
      // byte. Pure red gives 0.299 * 255 = 76, stored as 255 - 76 = 179. The fourth byte is left
      // alone.
      int grey = static_cast<int>(0.299 * p[2] + 0.587 * p[1] + 0.114 * p[0]);
      p[0] = p[1] = p[2] = static_cast<uint8_t>(255 - grey);
    }
  }
  bmp->Unlock(0);
}

void TakeScreenshot() {
  time_t now = time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  char name[64];
  // tm_year counts from 1900 and tm_mon from 0, so 100 and 0 give a name starting "200001".
  snprintf(name, sizeof name, "%d%02d%02d_%02d%02d%02d.bmp", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
           tm.tm_hour, tm.tm_min, tm.tm_sec);
  // Always the program's own folder, whatever the current folder is.
  std::string path = Utf8ToSjis(ProgramFolder()) + "/" + name;
  SaveScreenshot(path.c_str());
}
}  // namespace

void TMainForm::FormKeyDown(int key, unsigned shift) {
  bool alt = shift & SS_ALT, sh = shift & SS_SHIFT;
  if (alt && key == VK_RETURN) {
    bool window = !MnWindowChecked;
    if (Display) {
      Display->SetWindowed(window);
      // Read back, so that the window and the menu check follow the mode the display really took.
      window = Display->IsWindowed();
    }
    SwitchDisplayMode(window, true);
    DisplayToggled = 1;
    // Leaving here keeps Alt+Enter from also counting as a plain Enter.
    return;
  }
  // Shift is tested before Alt, so Shift+Alt+Up still sets the shifted bit, while Alt alone sets
  // none.
  if (sh) {
    if (key == VK_UP) Set(INPUT_SHIFT_UP);
    if (key == VK_DOWN) Set(INPUT_SHIFT_DOWN);
    if (key == VK_F1) Set(INPUT_SHIFT_F1);
    if (key == VK_F2) Set(INPUT_SHIFT_F2);
  } else if (!alt) {
    if (key == VK_LEFT) Set(INPUT_LEFT);
    if (key == VK_UP) Set(INPUT_UP);
    if (key == VK_RIGHT) Set(INPUT_RIGHT);
    if (key == VK_DOWN) Set(INPUT_DOWN);
    if (key == VK_F1) Set(INPUT_F1);
    if (key == VK_F2) Set(INPUT_F2);
  }
  if (alt) return;
  switch (key) {
    case VK_RETURN: Set(KeySettingBit(KeyEnter)); break;
    case VK_ESCAPE: Set(KeySettingBit(KeyEsc)); break;
    case VK_SPACE: Set(KeySettingBit(KeySpace)); break;
    case VK_PRIOR: Set(INPUT_PAGE_UP); break;
    case VK_NEXT: Set(INPUT_PAGE_DOWN); break;
    case VK_END: Set(INPUT_END); break;
    case VK_HOME: Set(INPUT_HOME); break;
    case 'O':
      if (!Script || !Script->IsConfigScreenOpen()) MnOptionClick();
      break;
    case 'R':
      if (Script) Script->RequestReturnBeforeJump();
      break;
    case 'T': MnTitleClick(); break;
    case 'X': Close(); break;
    default: break;
  }
  if (DebugMode) {
    switch (key) {
      case 'B': MnDebugRootClick("CmBackOff"); break;
      case 'C': MnDebugCopyClick(); break;
      case 'D': MnNowLineClick(); break;
      case 'E': MnEditorClick(); break;
      case 'F': MnFlagClick(); break;
      case 'J': MnJumpClick(); break;
      case 'M': MnOmakeClick(); break;
      case 'N': MnNextScrClick(); break;
      case 'P': MnGetSp3Click(); break;
      case 'V': GreyNegativeOfBackground(); break;
      default: break;
    }
  }
  if (key == 'S' && Script) TakeScreenshot();
}

// Modifiers are ignored, so a plain bit is cleared even if Shift or Alt went down after the key
// did.
void TMainForm::FormKeyUp(int key, unsigned) {
  switch (key) {
    case VK_RETURN: Clear(KeySettingBit(KeyEnter)); break;
    case VK_ESCAPE: Clear(KeySettingBit(KeyEsc)); break;
    case VK_SPACE: Clear(KeySettingBit(KeySpace)); break;
    case VK_PRIOR: Clear(INPUT_PAGE_UP); break;
    case VK_NEXT: Clear(INPUT_PAGE_DOWN); break;
    case VK_END: Clear(INPUT_END); break;
    case VK_HOME: Clear(INPUT_HOME); break;
    case VK_LEFT: Clear(INPUT_LEFT); break;
    case VK_UP: Clear(INPUT_UP); break;
    case VK_RIGHT: Clear(INPUT_RIGHT); break;
    case VK_DOWN: Clear(INPUT_DOWN); break;
    case VK_F1: Clear(INPUT_F1); break;
    case VK_F2: Clear(INPUT_F2); break;
    default: break;
  }
}

void TMainForm::FormMouseDown(MouseButton button) {
  if (button == mbLeft) Set(INPUT_DECIDE);
  if (button == mbMiddle) Set(INPUT_HOME);
}

bool TMainForm::PopupTakesRightClick() const {
  return Script && Script->IsWaitingForInput() && !Script->IsBacklogOpen() && !Script->IsSaveLoadScreenOpen() &&
         !Script->IsConfigScreenOpen() && KeyContext;
}

void TMainForm::FormMouseUp(MouseButton button) {
  if (button == mbLeft) Clear(INPUT_DECIDE);
  if (button == mbMiddle) Clear(INPUT_HOME);
  if (button == mbRight) {
    // A right press does nothing in FormMouseDown; the whole cancel happens on release, set and
    // cleared in one event. When the popup takes the click, only the clear runs.
    if (!PopupTakesRightClick()) Set(INPUT_CANCEL);
    Clear(INPUT_CANCEL);
  }
}

void TMainForm::FormMouseMove(int x, int y) {
  if (OptionForm && OptionForm->IsActive()) {
    // Parks the pointer just outside the 1024x600 picture, whose last pixel is 1023, 599.
    MouseX = 1024;
    MouseY = 600;
    return;
  }
  MouseX = x;
  MouseY = y;
}

void TMainForm::FormMouseWheel(bool up, unsigned shift) {
  // Shift picks which of the two settings applies: 0 turns pages, 1 changes the volume by 25 a
  // notch, and other values ignore the wheel.
  int32_t setting = (shift & SS_SHIFT) ? WheelShiftUoDown : WheelUoDown;
  if (setting == 0) {
    Set(up ? INPUT_PAGE_UP : INPUT_PAGE_DOWN);
  } else if (setting == 1 && SoundDevice) {
    SoundDevice->SetVolume(SoundDevice->GetVolume() + (up ? 25 : -25));
  }
}

void TMainForm::MnOptionClick() {
  if (OptionForm) OptionForm->ShowModal();
}

void TMainForm::MnTitleClick() {
  int r = ShowMessageBox(BoxOwner::MainWindow, SJ("タイトル画面に戻りますか？"), SJ("確認"),
                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  // RunMainLoop acts on the flag once the current statement has returned, so the script is not
  // reloaded from inside an event.
  if (r == IDYES) ReturnToTitle = 1;
}
