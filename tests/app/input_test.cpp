/*
 * Sends real Qt key, mouse and wheel events to the main window and checks what the engine makes of
 * them. Events set bits in two global words: InputHeldMask follows what is down, while
 * InputPressedMask keeps a bit until something consumes it. Script->PumpFrame then maps the
 * pointer into the picture, reads Ctrl and clears the held bits of keys that count once. The
 * fixture builds the form and the interpreter and fixes the key settings; tests reset the two
 * words by hand wherever an earlier event would blur the result.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <functional>
#include <sys/stat.h>

#include "app/mode_switch.h"
#include "app/main_form.h"
#include "app/main_window.h"
#include "dialogs/forms.h"
#include "fixtures/qt_app.h"
#include "fixtures/temp_dir.h"
#include "platform/boxes.h"
#include "platform/events.h"
#include "platform/popup.h"
#include "script/input_words.h"
#include "script/save_data.h"
#include "script/script.h"
#include "script/slot_menu.h"
#include "settings/settings.h"

namespace {
// A main form with an interpreter holding a tiny script, and real Qt events
// sent to its window.
class InputTest : public ::testing::Test {
 public:
  void SetUp() override {
    EnsureQtApp();
    EnterAsProgramFolder(dir.Path());
    form = new TMainForm(1, KalenoArgv(), false);
    form->Window->setFixedSize(1024, 600);
    MainForm = form;
    Script = new CScript;
    // Both words are globals, so bits from an earlier test would otherwise show up in this one.
    InputHeldMask = InputPressedMask = 0;
    // With these values Enter decides, Esc and Space cancel, the right button may open the menu,
    // the plain wheel pages and the wheel with Shift changes the volume.
    KeyEnter = 0;
    KeyEsc = 1;
    KeySpace = 1;
    KeyContext = 1;
    WheelUoDown = 0;
    WheelShiftUoDown = 1;
    // The right-click menu would run a real menu: record instead.
    SetPopupHook([this](const std::vector<PopupEntry>&) {
      ++menusOpened;
      return -1;
    });
  }
  void TearDown() override {
    delete Script;
    Script = nullptr;
    MainForm = nullptr;
    delete form;
    // The hooks are global and their lambdas refer to this fixture or to a test's locals, so they
    // must be gone before the next test runs.
    SetBoxHook(nullptr);
    SetPopupHook(nullptr);
  }
  int menusOpened = 0;

  void Key(QEvent::Type type, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, bool repeat = false) {
    QKeyEvent e(type, key, mods, QString(), repeat);
    // sendEvent delivers before it returns, so the words can be checked right after a call, with
    // no event loop running.
    QApplication::sendEvent(form->Window, &e);
  }
  void Press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) { Key(QEvent::KeyPress, key, mods); }
  void Release(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) { Key(QEvent::KeyRelease, key, mods); }
  void Mouse(QEvent::Type type, Qt::MouseButton b, QPointF at = {10, 10}) {
    // Qt's button state on a release no longer includes the button that was let go, hence NoButton
    // there.
    QMouseEvent e(type, at, form->Window->mapToGlobal(at), b, type == QEvent::MouseButtonRelease ? Qt::NoButton : b,
                  Qt::NoModifier);
    QApplication::sendEvent(form->Window, &e);
  }
  void Wheel(int delta, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QPointF at(10, 10);
    // The delta goes in as the angle delta, where 120 is one notch; the pixel delta stays empty.
    QWheelEvent e(at, form->Window->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(form->Window, &e);
  }

  TempDir dir{"input"};
  TMainForm* form = nullptr;
};

// One action and the two words expected after it. Steps run in order on the same words, so each
// expectation includes what earlier steps left behind.
struct Step {
  const char* what;
  std::function<void(InputTest&)> act;
  uint32_t held, pressed;
};
}  // namespace

TEST_F(InputTest, KeysSetAndClearTheTwoWords) {
  // Shift+Up and Up have separate bits. Letting go of Up without Shift clears only the plain Up
  // bit, so the Shift+Up bit stays held through all four steps.
  const Step steps[] = {
      {"Shift+Up", [](InputTest& t) { t.Press(Qt::Key_Up, Qt::ShiftModifier); }, INPUT_SHIFT_UP, INPUT_SHIFT_UP},
      {"release Up", [](InputTest& t) { t.Release(Qt::Key_Up); }, INPUT_SHIFT_UP, INPUT_SHIFT_UP},
      {"Up", [](InputTest& t) { t.Press(Qt::Key_Up); }, INPUT_SHIFT_UP | INPUT_UP, INPUT_SHIFT_UP | INPUT_UP},
      {"release Up again", [](InputTest& t) { t.Release(Qt::Key_Up); }, INPUT_SHIFT_UP,
       INPUT_SHIFT_UP | INPUT_UP},
  };
  for (auto& s : steps) {
    s.act(*this);
    EXPECT_EQ(InputHeldMask, s.held) << s.what;
    EXPECT_EQ(InputPressedMask, s.pressed) << s.what;
  }

  struct Edge {
    int key;
    uint32_t bit;
  } edges[] = {{Qt::Key_PageUp, INPUT_PAGE_UP}, {Qt::Key_PageDown, INPUT_PAGE_DOWN}, {Qt::Key_Home, INPUT_HOME},
               {Qt::Key_End, INPUT_END},        {Qt::Key_F1, INPUT_F1},              {Qt::Key_Left, INPUT_LEFT}};
  for (auto& e : edges) {
    // Without this the pressed bit of the key before would still be set and the exact comparison
    // would fail.
    InputHeldMask = InputPressedMask = 0;
    Press(e.key);
    EXPECT_EQ(InputHeldMask, e.bit);
    Release(e.key);
    EXPECT_EQ(InputHeldMask, 0u) << "release clears the held bit";
    EXPECT_EQ(InputPressedMask, e.bit) << "the pressed bit stays until consumed";
  }

  // Shift+F1 sets its own bit and no release clears it.
  InputHeldMask = InputPressedMask = 0;
  Press(Qt::Key_F1, Qt::ShiftModifier);
  Release(Qt::Key_F1, Qt::ShiftModifier);
  EXPECT_EQ(InputHeldMask, INPUT_SHIFT_F1);
}

TEST_F(InputTest, EnterEscSpaceFollowTheirSettingsAtPressAndRelease) {
  Press(Qt::Key_Escape);
  Press(Qt::Key_Space);
  // Both keys map to the same bit, so two keys down still give just that one value.
  EXPECT_EQ(InputHeldMask, INPUT_CANCEL);
  Release(Qt::Key_Escape);
  Release(Qt::Key_Space);
  KeyEnter = 1;
  InputHeldMask = InputPressedMask = 0;
  Press(Qt::Key_Return);
  EXPECT_EQ(InputHeldMask, INPUT_CANCEL);
  // The setting changes while the key is down: the release clears the other bit.
  KeyEnter = 0;
  // A release looks up the setting as it is now: Enter means decide again, so the decide bit is
  // cleared and the cancel bit from the press stays held.
  Release(Qt::Key_Return);
  EXPECT_EQ(InputHeldMask, INPUT_CANCEL);
  // Shift+Enter acts like Enter; Alt+Enter does not set it.
  InputHeldMask = InputPressedMask = 0;
  Press(Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(InputPressedMask, INPUT_DECIDE);
}

TEST_F(InputTest, AutoRepeatResetsThePressedBitAndItsReleasesAreIgnored) {
  Press(Qt::Key_Down);
  InputPressedMask = 0;  // a wait loop consumed it
  Key(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier, true);
  // The repeated press sets the pressed bit again after it was consumed, which lets a key kept
  // down go on acting.
  Key(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, true);
  EXPECT_EQ(InputHeldMask, INPUT_DOWN);
  EXPECT_EQ(InputPressedMask, INPUT_DOWN);
  Release(Qt::Key_Down);
  EXPECT_EQ(InputHeldMask, 0u);
}

TEST_F(InputTest, RightClickCancelsUnlessThePopupMenuTakesIt) {
  // The menu takes the click only when KeyContext is 1, the script waits for input and no backlog,
  // save or config screen is open. Each further row changes one of these conditions, and the click
  // then cancels.
  struct Case {
    int keyContext;
    bool waiting, backlog, saveScreen;
    uint32_t pressed;
    bool config = false;
  } cases[] = {
      {1, true, false, false, 0},             {0, true, false, false, INPUT_CANCEL},
      {1, false, false, false, INPUT_CANCEL}, {1, true, true, false, INPUT_CANCEL},
      {1, true, false, true, INPUT_CANCEL},
      // The config screen opened from a click wait leaves on the right button.
      {1, true, false, false, INPUT_CANCEL, true},
  };
  for (auto& c : cases) {
    KeyContext = c.keyContext;
    Script->WaitingForInput = c.waiting;
    Script->SetBacklogOpen(c.backlog);
    Script->SetSaveLoadScreenOpen(c.saveScreen);
    Script->ConfigScreenOpen = c.config;
    InputHeldMask = InputPressedMask = 0;
    Mouse(QEvent::MouseButtonPress, Qt::RightButton);
    Mouse(QEvent::MouseButtonRelease, Qt::RightButton);
    EXPECT_EQ(InputPressedMask, c.pressed) << c.keyContext << c.waiting << c.backlog << c.saveScreen << c.config;
    // The release clears the held bit, whichever way the press was used.
    EXPECT_EQ(InputHeldMask, 0u);
  }
  Script->SetBacklogOpen(false);
  Script->SetSaveLoadScreenOpen(false);
  Script->ConfigScreenOpen = 0;
  // Left and middle buttons hold their bits until released.
  InputHeldMask = InputPressedMask = 0;
  Mouse(QEvent::MouseButtonPress, Qt::LeftButton);
  Mouse(QEvent::MouseButtonPress, Qt::MiddleButton);
  EXPECT_EQ(InputHeldMask, INPUT_DECIDE | INPUT_HOME);
  Mouse(QEvent::MouseButtonRelease, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, Qt::MiddleButton);
  EXPECT_EQ(InputHeldMask, 0u);
  EXPECT_EQ(InputPressedMask, INPUT_DECIDE | INPUT_HOME);
}

TEST_F(InputTest, WheelStepsPerNotchAndGathersSmoothDeltas) {
  Wheel(120);
  EXPECT_EQ(InputPressedMask, INPUT_PAGE_UP);
  InputPressedMask = 0;
  Wheel(40);
  Wheel(40);
  // 40 + 40 = 80 is short of a notch, so nothing happens yet; the third 40 completes 120 and gives
  // one step.
  EXPECT_EQ(InputPressedMask, 0u);
  Wheel(40);
  EXPECT_EQ(InputPressedMask, INPUT_PAGE_UP);
  InputPressedMask = 0;
  // Two notches at once still show as a single bit, since the word records that a step came and
  // not how many.
  Wheel(-240);
  EXPECT_EQ(InputPressedMask, INPUT_PAGE_DOWN);
  // With Shift the other setting applies (1: master volume, no bits).
  InputPressedMask = 0;
  Wheel(120, Qt::ShiftModifier);
  EXPECT_EQ(InputPressedMask, 0u);
}

TEST_F(InputTest, KeysThatActAtOnce) {
  std::vector<BoxRecord> boxes;
  int answer = IDNO;
  // The hook stands in for the message box: it records the question and returns the current
  // answer, so the test can change the reply between key presses.
  SetBoxHook([&](const BoxRecord& r) {
    boxes.push_back(r);
    return answer;
  });
  Press(Qt::Key_T);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "タイトル画面に戻りますか？");
  EXPECT_EQ(form->ReturnToTitle, 0);
  answer = IDYES;
  Press(Qt::Key_T, Qt::ShiftModifier);
  EXPECT_EQ(form->ReturnToTitle, 1);
  Press(Qt::Key_T, Qt::AltModifier);  // Alt: nothing
  // Still two boxes: the press with Alt asked nothing.
  EXPECT_EQ(boxes.size(), 2u);
  // R asks to go back before the jump only where that is on offer.
  SlotMenu().CmReturn.Enabled = false;
  const uint8_t shown = MessageWindowShown;
  // The message window is marked as shown for both presses of R, so that CmReturn.Enabled alone
  // makes the difference between them.
  MessageWindowShown = 1;
  Press(Qt::Key_R);
  EXPECT_EQ(Script->ReturnBeforeJumpRequest, 0);
  SlotMenu().CmReturn.Enabled = true;
  Press(Qt::Key_R);
  EXPECT_EQ(Script->ReturnBeforeJumpRequest, 1);
  SlotMenu().CmReturn.Enabled = false;
  MessageWindowShown = shown;
  // Alt+Enter toggles the display mode and says so.
  Press(Qt::Key_Return, Qt::AltModifier);
  EXPECT_EQ(form->DisplayToggled, 1);
  EXPECT_FALSE(form->MnWindowChecked);
  EXPECT_EQ(InputPressedMask, 0u) << "Alt+Enter sets no bit";
  // A second toggle returns to the window, which must also leave no letterbox behind.
  Press(Qt::Key_Return, Qt::AltModifier);
  EXPECT_TRUE(form->MnWindowChecked);
  EXPECT_EQ(Letterbox, nullptr);
}

TEST_F(InputTest, PumpMapsThePointerAndClearsEdgesEachPass) {
  // The pump needs a loaded script.
  TempDir game("pump");
  EnterAsProgramFolder(game.Path());
  std::string path = game.Path() + "/scr";
  mkdir(path.c_str(), 0755);
  FILE* f = fopen((path + "/a.scr").c_str(), "wb");
  fputs("N; nothing\r\n", f);
  fclose(f);
  ASSERT_TRUE(Script->LoadScript("scr\\a.scr", &SaveData, true));
  form->Window->show();
  // The pump passes the pointer on only while the form's window is active, so the window has to be
  // shown and activated first.
  QApplication::setActiveWindow(form->Window);
  QApplication::processEvents();
  ASSERT_TRUE(form->IsActiveWindow());

  QMouseEvent move(QEvent::MouseMove, QPointF(300, 200), QPointF(300, 200), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(form->Window, &move);
  Press(Qt::Key_PageDown);
  // One pump drops the held bit of PageDown although no release came; the pressed bit stays for
  // whoever waits for it.
  ASSERT_TRUE(Script->PumpFrame());
  EXPECT_EQ(Script->MouseX, 300);
  EXPECT_EQ(Script->MouseY, 200);
  EXPECT_EQ(InputHeldMask & INPUT_PAGE_DOWN, 0u);
  EXPECT_EQ(InputPressedMask & INPUT_PAGE_DOWN, INPUT_PAGE_DOWN);

  // Full screen with a letterbox at x 160 and scale 1.25.
  LetterboxRect = {160, 0, 1440, 750};
  Letterbox = &LetterboxRect;
  ScaleX = ScaleY = 1.25f;
  // The form keeps the pointer in window pixels and the pump converts it: (1440 - 160) / 1.25 =
  // 1024, one past the picture's last column, and 160 gives 0.
  form->MouseX = 1440;
  form->MouseY = 0;
  Script->PumpFrame();
  EXPECT_EQ(Script->MouseX, 1024);
  form->MouseX = 160;
  Script->PumpFrame();
  EXPECT_EQ(Script->MouseX, 0);
  RestoreDesktopMode();

  // Ctrl: held and pressed while down; released, the held bit goes.
  SetCtrlKeyHook([] { return true; });
  // Ctrl is read through the hook at each pump and not from key events, so a change shows only
  // after the next PumpFrame.
  Script->PumpFrame();
  EXPECT_TRUE(InputHeldMask & INPUT_CTRL);
  EXPECT_TRUE(InputPressedMask & INPUT_CTRL);
  SetCtrlKeyHook([] { return false; });
  Script->PumpFrame();
  EXPECT_FALSE(InputHeldMask & INPUT_CTRL);
  EXPECT_TRUE(InputPressedMask & INPUT_CTRL);

  // In the background the engine sees no pointer and no Ctrl.
  QWidget other;
  other.show();
  QApplication::setActiveWindow(&other);
  QApplication::processEvents();
  ASSERT_FALSE(form->IsActiveWindow());
  SetCtrlKeyHook([] { return true; });
  // The hook reports Ctrl as down, yet the held bit must be cleared because another window is
  // active.
  Script->PumpFrame();
  EXPECT_EQ(Script->MouseX, -1);
  EXPECT_EQ(Script->MouseY, -1);
  EXPECT_FALSE(InputHeldMask & INPUT_CTRL);
  // SystemNoActive lifts the pointer test (not the Ctrl one).
  SystemNoActive = 1;
  Script->PumpFrame();
  // 160 is the position the form still holds from the letterbox part; with the scale back at 1 it
  // comes through unchanged.
  EXPECT_EQ(Script->MouseX, 160);
  EXPECT_FALSE(InputHeldMask & INPUT_CTRL);
  SystemNoActive = 0;
  // TearDown doesn't reset this hook or SystemNoActive, so the test has to do it itself.
  SetCtrlKeyHook(nullptr);
  form->Window->hide();
}

TEST_F(InputTest, PointerReadsJustOutsideThePictureWhileTheOptionDialogIsInFront) {
  CreateDialogForms();
  OptionForm->dialog->show();
  OptionForm->dialog->activateWindow();
  QApplication::setActiveWindow(OptionForm->dialog);
  QApplication::processEvents();
  if (!OptionForm->IsActive()) {
    // The skip below returns from the test at once, so the forms are destroyed before it.
    DestroyDialogForms();
    GTEST_SKIP() << "the platform cannot activate the dialog";
  }
  QMouseEvent move(QEvent::MouseMove, QPointF(30, 40), QPointF(30, 40), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(form->Window, &move);
  // The event was at 30, 40, but the form stores 1024, 600, one past the last column and row, so
  // nothing in the picture is under the pointer.
  EXPECT_EQ(form->MouseX, 1024);
  EXPECT_EQ(form->MouseY, 600);
  OptionForm->dialog->hide();
  DestroyDialogForms();
}

// The main loop can start inside the frame timer's pump; the statements' own
// pumps must still dispatch the player's input then.
TEST_F(InputTest, APumpInsideAnotherPumpStillDispatchesInput) {
  TempDir game("nested");
  EnterAsProgramFolder(game.Path());
  mkdir((game.Path() + "/scr").c_str(), 0755);
  FILE* f = fopen((game.Path() + "/scr/a.scr").c_str(), "wb");
  fputs("N; nothing\r\n", f);
  fclose(f);
  ASSERT_TRUE(Script->LoadScript("scr\\a.scr", &SaveData, true));
  Script->PumpRunning = true;  // as while the timer's pump dispatches
  // The event is posted, not sent, so it waits in Qt's queue and arrives only if the pump below
  // dispatches. Qt owns and deletes a posted event, so it must come from new.
  QApplication::postEvent(form->Window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
  Script->PumpFrame();
  EXPECT_EQ(InputPressedMask & INPUT_DECIDE, INPUT_DECIDE);
  EXPECT_TRUE(Script->PumpRunning) << "the outer pump's mark is kept";
  // The mark was set by hand, with no outer pump to clear it.
  Script->PumpRunning = false;
}
