// The option dialog on real Qt widgets (offscreen): what each control does to
// its setting at OK, the controls that act at once, the corrections the form
// makes when it shows, and the settings file OK writes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QAbstractButton>
#include <QDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dialogs/option_form.h"
#include "fixtures/qt_app.h"
#include "fixtures/sound_channels.h"
#include "fixtures/temp_dir.h"
#include "fixtures/wait_until.h"
#include "fixtures/wave_writer.h"
#include "graphics/dib.h"
#include "platform/boxes.h"
#include "platform/glyphs.h"
#include "platform/sjis.h"
#include "script/save_data.h"
#include "settings/chara_voice.h"
#include "settings/display_modes.h"
#include "settings/globals.h"
#include "settings/host.h"
#include "settings/settings.h"
#include "sound/ds.h"

namespace {
// Calls of the save hook since SetUp zeroed it, so a test can tell how many times OK saved.
int g_saves = 0;
// Counts the call and still writes the real file, so the test of the settings file can clear the
// settings in memory and load them back from disk.
bool CountingSave() {
  ++g_saves;
  return SaveSettingsFile(true);
}
// The answer the form gets when it asks Host whether the game is in full screen; a test may change
// it between two shows of the same form.
bool g_fullScreen = false;
bool FullScreen() { return g_fullScreen; }
int g_fontChoices = 0;
// Stands for the main form's font choice: it changes the font settings as a finished choice would,
// without opening a dialog. A FontStyle of 1 must show as a bold label.
void ChooseFontStub() {
  ++g_fontChoices;
  FontName = "IPAGothic";
  FontStyle = 1;
}

// Settings and Host are globals shared by all tests of the program. Each test therefore gets its
// own program folder, loads the settings there, puts its hooks into Host and makes a fresh form;
// TearDown gives Host back. Most tests then follow one path: set a global, call FormShow to fill
// the controls, move a control, call BtOkClick and look at the global again.
class OptionFormTest : public ::testing::Test {
 protected:
  // The order counts: Qt needs its application object before the form's widgets are made, and the
  // program folder must be entered before the settings file is looked for.
  void SetUp() override {
    EnsureQtApp();
    EnterAsProgramFolder(dir.Path());
    LoadSettingsFile();
    // Copied before the three hooks are replaced, so that TearDown puts back the host as it was
    // before this test.
    saved = Host;
    Host.SaveSettings = CountingSave;
    Host.IsFullScreen = FullScreen;
    Host.ChooseFont = ChooseFontStub;
    g_saves = 0;
    g_fullScreen = false;
    // Outside debug mode and with flag 100 clear, showing the form changes the frame wait and
    // hides the affection page. Tests that need the other state set it themselves before FormShow.
    DebugMode = 0;
    SaveData.Flags[100] = 0;
    form = new TOptionForm;
  }
  // The form goes first, while the hooks it may call are still in place.
  void TearDown() override {
    delete form;
    Host = saved;
  }
  // Finds a control by its name and type. It uses EXPECT because ASSERT works only in functions
  // returning void; the name in the message tells which control was missing.
  template <class T>
  T* W(const char* name) {
    T* w = form->Find<T>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // Returns the whole file as stored, or an empty string if it can't be opened, which then fails
  // the search for a section.
  std::string SettingsText() {
    std::ifstream in(SettingsFileName());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  TempDir dir{"option_form"};
  THost saved;
  TOptionForm* form = nullptr;
};

// Holds the address of the setting rather than its value, so one loop can both set the start value
// and read what OK left.
struct CheckCase {
  const char* control;
  uint8_t* setting;
};
const CheckCase kCheckCases[] = {
    {"CbReaded", &MessageReaded},         {"CbSkipCancel2", &Skip2Cancel},   {"CbSkipUnread2", &Skip2Unread},
    {"CbSkipVoice", &SkipVoice},          {"CbSkipEffect", &SkipEffect},     {"CbSkipCancel", &SkipCancel},
    {"CbSkipUnread", &SkipUnread},        {"CbSkipSelect", &SelectUnread},   {"CbSelected", &SelectSelected},
    {"CbSelectJumpYesNo", &SelectJumpYesNo}, {"CbWindowBlack", &WindowBlack}, {"CbDispWin", &WindowWindow},
    {"CbDispBoard", &WindowBoard},        {"CbDispIcon", &WindowIcon},       {"CbVoOn", &VolumeVoOn},
    {"CbBgmDown", &BgmBgmDown},           {"CbSexOff", &VolumeSexOff},       {"CbAllBgm", &BgmAllBgm},
    {"CbSe2On", &VolumeSe2On},            {"CbOverWriteCheck", &SaveOverWriteCheck}, {"CbLoadNew", &SaveLoadNew},
    {"CbSaveNew", &SaveSaveNew},          {"CbSamWin", &SaveSamWin},         {"CbRecall", &SaveRecall},
    {"CbContext", &KeyContext},           {"CbEffCancel", &EffectClickCancel}, {"CbWaitCancel", &EffectWaitCancel},
    {"CbNoActive", &SystemNoActive},      {"CbLogOld", &LogOld},             {"CbLogCg", &LogCg},
    {"CbLogBgm", &LogBgm},                {"CbLogVoice", &LogVoice},         {"CbLogWinOff", &LogWindowOff},
    {"CbLogLumi", &LogLumiCancel},        {"CbLogExit", &LogExit},           {"CbDispDate", &DisplayDate},
    {"CbRain1", &NijiRain1},              {"CbRain2", &NijiRain2},           {"CbNextVoice", &VoiceNext},
    {"CbAutoClick", &VoiceAutoClick},     {"CbBgmOn", &VolumeBgmOn},         {"CbSeOn", &VolumeSeOn},
    {"CbSeXOn", &VolumeSeXOn},
};

// Runs each box from both starts: 0 must show unchecked and become 1 at OK, 1 must show checked
// and become 0. A box tied to the wrong setting fails in one of the two directions at the latest.
TEST_F(OptionFormTest, EachCheckBoxShowsAndStoresItsSetting) {
  for (const CheckCase& c : kCheckCases) {
    SCOPED_TRACE(c.control);
    for (uint8_t start : {0, 1}) {
      // These two boxes clear each other, so a value left by an earlier case could disturb the
      // next one. They are cleared before the start value is set, because the setting under test
      // may be one of the two.
      VoiceNext = VoiceAutoClick = 0;
      *c.setting = start;
      form->FormShow();
      auto* box = W<QCheckBox>(c.control);
      EXPECT_EQ(box->isChecked(), start != 0);
      box->setChecked(!start);
      form->BtOkClick();
      EXPECT_EQ(*c.setting, start ? 0 : 1);
    }
  }
}

struct SliderCase {
  const char* control;
  int32_t* setting;
  int32_t stored;  // the setting shown
  int shown;       // the slider's position for it
  int moved;       // a new position
  int32_t result;  // the setting OK leaves
};
// Most rows store the slider's position as it is. The message speed is stored in steps of 16, so
// 48 shows at 3 and position 15 gives 240. The fade speed is stored negated, so -4 shows at 4 and
// position 11 gives -11.
const SliderCase kSliderCases[] = {
    {"TbMsgSpeed", &MessageSpeed, 48, 3, 15, 240},
    {"TbReaded", &MessageReadedLumi, 100, 100, 7, 7},
    {"TbReaded2", &MessageReadedLumi2, 90, 90, 255, 255},
    {"TbKoAlpha", &KoukandoAlpha, 10, 10, 200, 200},
    {"TbSkipWait2", &Skip2Wait, 5, 5, 77, 77},
    {"TbSkipWaitPre", &SkipWaitPre, 2, 2, 5, 5},
    {"TbSkipWait", &SkipWait, 51, 51, 102, 102},
    {"TbBgmDownRate", &BgmBgmDownRate, 4, 4, 10, 10},
    {"TbBackLogLumi", &LogLumi, 128, 128, 3, 3},
    {"TbKeyRep", &KeyRepeat, 2, 2, 8, 8},
    {"TbNovelLumi", &NovelNovelRate, 9, 9, 99, 99},
    {"TbNovelSpd", &NovelNovelSpd, 3, 3, 16, 16},
    {"TbFade", &EffectSpeed, -4, 4, 11, -11},
    {"TbAlpha", &WindowAlpha, 200, 200, 50, 50},
    {"TbBgm", &VolumeBgm, 255, 255, 60, 60},
    {"TbSe", &VolumeSe, 1, 1, 61, 61},
    {"TbSe2", &VolumeSe2, 2, 2, 62, 62},
    {"TbVoice", &VolumeVoice, 3, 3, 63, 63},
    {"TbSeX", &VolumeSeX, 4, 4, 64, 64},
    {"TbRed", &WindowRed, 20, 20, 99, 20},  // the colour is never written back
    {"TbPan", &VolumePan, 33, 0, 0, 0},     // always 0
};

// Each row shows a stored value, moves the slider and presses OK. The position moved to must lie
// within the slider's range, since QSlider would otherwise hold it at the nearest end and the
// expected result would not come out.
TEST_F(OptionFormTest, EachSliderShowsAndStoresItsSetting) {
  for (const SliderCase& c : kSliderCases) {
    SCOPED_TRACE(c.control);
    *c.setting = c.stored;
    form->FormShow();
    auto* bar = W<QSlider>(c.control);
    EXPECT_EQ(bar->value(), c.shown);
    bar->setValue(c.moved);
    form->BtOkClick();
    EXPECT_EQ(*c.setting, c.result);
  }
}

TEST_F(OptionFormTest, LiveSlidersTakeEffectBeforeOk) {
  VolumeBgm = 10;
  WindowAlpha = 10;
  form->FormShow();
  W<QSlider>("TbBgm")->setValue(99);
  W<QSlider>("TbAlpha")->setValue(77);
  EXPECT_EQ(VolumeBgm, 99);
  EXPECT_EQ(WindowAlpha, 77);
  // Set behind the form's back after it was shown: if moving the slider wrote the setting at once,
  // the 5 would turn into 120.
  MessageReadedLumi = 5;
  W<QSlider>("TbReaded")->setValue(120);
  EXPECT_EQ(MessageReadedLumi, 5) << "taken only at OK";
}

// The place of a radio button in the list is the value its setting gets, so the order of the names
// matters.
struct RadioCase {
  std::vector<const char*> controls;
  int32_t* setting;
};

TEST_F(OptionFormTest, EachRadioGroupStoresItsIndexAndKeepsAValueWithoutRadio) {
  const RadioCase cases[] = {
      {{"RbMojiNorm", "RbMojiFukuro", "RbMojiNone"}, &MessageMojiType},
      {{"RbWinDragNone", "RbWinDragFree", "RbWinDragUpDown"}, &WindowDrag},
      {{"RbVoNorm", "RbVo2By", "RbVoT1", "RbVoT2"}, &VoiceRate},
      {{"RbMouseNormal", "RbMouseUser"}, &MouseType},
      {{"RbRetLast", "RbRetFix"}, &MessageRetPosi},
      {{"RbLogWheel0", "RbLogWheel1"}, &LogWheel},
      {{"RbLogIcon0", "RbLogIcon1"}, &LogIcon},
      {{"RbTime0", "RbTime1", "RbTime2"}, &DisplayTime},
      {{"RbTimeTop", "RbTimeDown", "RbTimeTop2", "RbTimeDown2"}, &DisplayTimeTop},
      {{"RbMovie0", "RbMovie1", "RbMovie2"}, &MoviePlay},
      {{"RbFpsKey", "RbFps15", "RbFps30", "RbFps60", "RbFpsNo"}, &DisplayDrawWait},
  };
  // Outside debug mode FormShow turns a DisplayDrawWait of 0 into 3, and the row of RbFpsKey,
  // which has index 0, could not pass.
  DebugMode = 1;
  for (const RadioCase& c : cases) {
    SCOPED_TRACE(c.controls[0]);
    for (size_t i = 0; i < c.controls.size(); ++i) {
      *c.setting = 0;
      // Shown anew for each button, so every round starts from the first button checked and not
      // from the one chosen before.
      form->FormShow();
      W<QRadioButton>(c.controls[i])->setChecked(true);
      form->BtOkClick();
      EXPECT_EQ(*c.setting, static_cast<int32_t>(i));
    }
    *c.setting = 9;
    // The largest group has five buttons, so 9 matches none. The form must then leave the whole
    // group unchecked, and OK must keep the 9 instead of storing some index.
    form->FormShow();
    for (const char* name : c.controls) EXPECT_FALSE(W<QRadioButton>(name)->isChecked()) << name;
    form->BtOkClick();
    EXPECT_EQ(*c.setting, 9);
  }
}

TEST_F(OptionFormTest, ListsStoreTheirIndexAndKeyDefinitionsActAtOnce) {
  FontRim = 0;
  form->FormShow();
  W<QComboBox>("CBoxFontRim")->setCurrentIndex(2);
  form->BtOkClick();
  EXPECT_EQ(FontRim, 2);

  // Esc starts with another value than Space and Enter, so the definition list has to change
  // visibly when Esc is picked.
  KeySpace = 0, KeyEnter = 0, KeyEsc = 1;
  WheelUoDown = 0, WheelShiftUoDown = 1;
  form->FormShow();
  auto* keyName = W<QComboBox>("CBoxKeyName");
  auto* keyDef = W<QComboBox>("CBoxKeyDef");
  // The name list picks which key the definition list shows and changes: 0 is Space, 1 is Enter
  // and 2 is Esc. Picking a name refills the definition from that key's setting.
  keyName->setCurrentIndex(2);
  EXPECT_EQ(keyDef->currentIndex(), 1) << "shows Esc's setting";
  keyDef->setCurrentIndex(0);
  EXPECT_EQ(KeyEsc, 0);
  keyName->setCurrentIndex(1);
  // Goes to the key picked last. Space is checked as well, because a definition written to the
  // wrong key would be seen there.
  keyDef->setCurrentIndex(1);
  EXPECT_EQ(KeyEnter, 1);
  EXPECT_EQ(KeySpace, 0);
  // The two wheel lists work as the key lists do: entry 1 shows WheelShiftUoDown, and the change
  // reaches it without OK.
  W<QComboBox>("CBoxWheelName")->setCurrentIndex(1);
  EXPECT_EQ(W<QComboBox>("CBoxWheelDef")->currentIndex(), 1);
  W<QComboBox>("CBoxWheelDef")->setCurrentIndex(0);
  EXPECT_EQ(WheelShiftUoDown, 0);
}

TEST_F(OptionFormTest, FullScreenModeActsAtOnceOnlyInFullScreen) {
  // The modes are filled in by hand, so that the list has three entries whatever screen the tests
  // run on. DisplayRefresh holds the index of the chosen mode.
  DisplayModeTexts = {"640x480", "800x600", "1024x600"};
  DisplayModeCount = 3;
  DisplayRefresh = 0;
  form->FormShow();
  W<QComboBox>("CBoxWide")->setCurrentIndex(2);
  EXPECT_EQ(DisplayRefresh, 0) << "window mode waits for OK";
  form->BtOkClick();
  EXPECT_EQ(DisplayRefresh, 2);
  // The same form is shown again with the host now reporting full screen; the choice of entry 1
  // must reach DisplayRefresh before OK is pressed.
  g_fullScreen = true;
  form->FormShow();
  W<QComboBox>("CBoxWide")->setCurrentIndex(1);
  EXPECT_EQ(DisplayRefresh, 1);
  form->BtOkClick();
}

TEST_F(OptionFormTest, NextVoiceAndAutoClickExcludeEachOther) {
  VoiceNext = 1;
  VoiceAutoClick = 0;
  form->FormShow();
  // Checking either box must clear the other through its own change handler, so both directions
  // are tried before OK. The last one checked wins, which leaves 1 and 0.
  W<QCheckBox>("CbAutoClick")->setChecked(true);
  EXPECT_FALSE(W<QCheckBox>("CbNextVoice")->isChecked());
  W<QCheckBox>("CbNextVoice")->setChecked(true);
  EXPECT_FALSE(W<QCheckBox>("CbAutoClick")->isChecked());
  form->BtOkClick();
  EXPECT_EQ(VoiceNext, 1);
  EXPECT_EQ(VoiceAutoClick, 0);
}

TEST_F(OptionFormTest, ShowingCorrectsKeyWaitOutsideDebugModeAndVoicePan) {
  // A frame wait of 0 is kept in debug mode and becomes 3 otherwise, which is the index of
  // RbFps60. Both the button and its group are reachable only in debug mode, so the old value
  // could not be seen or changed there.
  for (uint8_t debug : {0, 1}) {
    DebugMode = debug;
    DisplayDrawWait = 0;
    DisplayVoicePan = 1;
    form->FormShow();
    EXPECT_EQ(DisplayVoicePan, 0);
    // isHidden asks for the group's own state. isVisible would also be false when merely the
    // dialog or the page around it is not showing.
    EXPECT_EQ(form->Control("GBoxFPS")->isHidden(), debug == 0);
    form->BtOkClick();
    EXPECT_EQ(DisplayDrawWait, debug ? 0 : 3);
  }
}

TEST_F(OptionFormTest, AffectionPageOnlyWithFlag100AndItsAlphaStillStored) {
  // Looked up through the page widget, so the test does not depend on the place of the tab.
  const int koukan = form->PageControl->indexOf(form->Control("TsKoukan"));
  SaveData.Flags[100] = 0;
  KoukandoAlpha = 40;
  form->FormShow();
  EXPECT_FALSE(form->PageControl->isTabVisible(koukan));
  EXPECT_FALSE(form->PageControl->isTabVisible(form->PageControl->indexOf(form->Control("TsNovel"))));
  form->BtOkClick();
  // The slider of a hidden page must still be filled by FormShow, since OK reads it all the same
  // and would otherwise overwrite the 40.
  EXPECT_EQ(KoukandoAlpha, 40);
  SaveData.Flags[100] = 1;
  form->FormShow();
  EXPECT_TRUE(form->PageControl->isTabVisible(koukan));
}

// The page shown is the page whose tab is lit, from the first show on and at
// every reopen, for every remembered page: one whose tab is hidden (the novel
// page always, the affection page without the meter) opens the first page.
TEST_F(OptionFormTest, TheShownPageIsThePageOfTheLitTab) {
  QTabWidget* tabs = form->PageControl;
  // The remembered page runs from -1 to 14, one step past each end of the valid indexes 0 to 13.
  const int pages = 14;
  for (int flag100 : {0, 1})
    for (int remembered = -1; remembered <= pages; ++remembered) {
      SCOPED_TRACE("F100=" + std::to_string(flag100) + " DisplayPage=" + std::to_string(remembered));
      // A new form each time: the first show after start is the one that went wrong.
      delete form;
      // Replaces the fixture's form, so TearDown deletes the last one made here.
      form = new TOptionForm;
      tabs = form->PageControl;
      SaveData.Flags[100] = flag100;
      DisplayPage = remembered;
      // Page 1 is the novel page and page 2 the affection page. A remembered 2 therefore opens
      // page 2 with flag 100 set and page 0 without it, while -1 and 14 open page 0 in both cases.
      const bool hidden = remembered == 1 || (remembered == 2 && !flag100);
      const int expected = remembered < 0 || remembered >= pages || hidden ? 0 : remembered;
      for (int show = 0; show < 2; ++show) {
        SCOPED_TRACE(show ? "reopened" : "first show");
        bool checked = false;
        // ShowModal does not return until the dialog ends, so the checks are queued first and run
        // inside its event loop. They need the dialog on the screen, because a page counts as
        // visible only when its window is.
        QTimer::singleShot(0, form->dialog, [&] {
          checked = true;
          EXPECT_EQ(tabs->currentIndex(), expected);
          // The tab bar is a widget of its own with its own current index, so it is checked beside
          // the page index.
          EXPECT_EQ(tabs->tabBar()->currentIndex(), expected) << "the lit tab";
          EXPECT_TRUE(tabs->isTabVisible(tabs->currentIndex()));
          for (int p = 0; p < pages; ++p)
            EXPECT_EQ(tabs->widget(p)->isVisible(), p == expected) << "page " << p << " shown";
          form->BtOk->click();
        });
        EXPECT_TRUE(form->ShowModal());
        // Proves that the queued checks ran at all; without it a dialog that closed early would
        // pass.
        EXPECT_TRUE(checked);
        // OK keeps the page that was shown.
        EXPECT_EQ(DisplayPage, expected);
        // OK has just stored the page shown, so the value is put back for the reopened form to
        // start from the same one.
        DisplayPage = remembered;
      }
    }
}

TEST_F(OptionFormTest, PageIsRememberedAndTheFontButtonAsksTheMainForm) {
  DisplayPage = 7;
  form->FormShow();
  EXPECT_EQ(form->PageControl->currentIndex(), 7);
  // Turning the page does not have to store anything by itself; OK takes the page that is open at
  // that moment.
  form->PageControl->setCurrentIndex(10);
  form->BtOkClick();
  EXPECT_EQ(DisplayPage, 10);

  // SetUp does not clear this counter, so it is done here.
  g_fontChoices = 0;
  form->FormShow();
  // The label must be refreshed after the hook returns: it then shows the name and the bold style
  // that ChooseFontStub has set.
  W<QPushButton>("BtFont")->click();
  EXPECT_EQ(g_fontChoices, 1);
  EXPECT_EQ(W<QLabel>("LbFontName")->text().toStdString(), "IPAGothic");
  EXPECT_TRUE(W<QLabel>("LbFontName")->font().bold());
}

// The message font's name shows in the font the message text is drawn in,
// whatever else the machine has installed.
TEST_F(OptionFormTest, TheFontNameShowsInTheMessageTextsFont) {
  for (const char* face : {"ＭＳ ゴシック", "IPAGothic"}) {
    // FontName is kept in Shift-JIS while the label shows Unicode, so the full-width name also
    // checks the way there and back.
    FontName = Utf8ToSjis(face);
    FontStyle = 0;
    form->FormShow();
    auto* label = W<QLabel>("LbFontName");
    EXPECT_EQ(label->text().toStdString(), face);
    // QFontInfo gives the family really used after font matching, not the one asked for. It is
    // compared with the glyph font's own family, so the test holds where a face is replaced by
    // another.
    EXPECT_EQ(QFontInfo(label->font()).family().toStdString(),
              GetGlyphFont(FontName.c_str(), 28, 400, false)->Family())
        << face;
  }
}

// 参照: Qt's file dialog in Japanese (Qt's own, on X11 as offscreen), its type
// column too, in the folder of the cursor named; a name typed and Enter puts
// its path in the edit.
TEST_F(OptionFormTest, TheCursorFileDialogIsJapaneseAndTakesTheTypedName) {
  const std::string folder = dir.Path() + "/cursors";
  std::filesystem::create_directories(folder + "/more");
  std::ofstream(folder + "/a.cur") << "x";
  std::ofstream(folder + "/b.ani") << "x";
  MouseType = 1;
  // A name relative to the program folder; the dialog must still open in the full path of cursors.
  std::strcpy(MouseName, "cursors/a.cur");
  form->FormShow();
  std::string title, in, folderType;
  std::vector<std::string> buttons;
  // Starts as true so that the check fails when no file dialog was found.
  bool native = true;
  // The click further down blocks while the dialog is open, so this runs in the dialog's event
  // loop, copies what is to be checked into locals and then answers it. The checks follow once the
  // click has returned.
  QTimer::singleShot(0, [&] {
    QWidget* up = QApplication::activeModalWidget();
    if (auto* d = qobject_cast<QFileDialog*>(up)) {
      title = d->windowTitle().toStdString();
      // Buttons showing just an icon have no text and are left out, which leaves the two that
      // carry words.
      for (auto* b : d->findChildren<QAbstractButton*>())
        if (!b->text().isEmpty()) buttons.push_back(b->text().toStdString());
      in = d->directory().absolutePath().toStdString();
      native = !d->testOption(QFileDialog::DontUseNativeDialog);
      // The folder's row, once the dialog has looked at it.
      if (auto* files = d->findChild<QFileSystemModel*>()) {
        // QFileSystemModel reads folders in the background, so the events must be processed until
        // the row has arrived. Column 2 is the type column.
        WaitUntil(
            [&] {
              QApplication::processEvents();
              const QModelIndex more = files->index(QString::fromStdString(folder + "/more"), 2);
              folderType = more.isValid() ? more.data().toString().toStdString() : "";
              return !folderType.empty();
            },
            10000, 10);
      }
      if (auto* name = d->findChild<QLineEdit*>("fileNameEdit")) {
        name->setText("b.ani");
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(name, &enter);
      }
    }
    // Keeps the test from hanging in the modal loop when the typed name was not accepted or
    // another dialog came up.
    if (up && up->isVisible()) up->close();  // not answered: the checks below fail
  });
  W<QPushButton>("BtMouseSelect")->click();
  EXPECT_EQ(title, "開く");
  EXPECT_EQ(buttons, (std::vector<std::string>{"開く(&O)", "キャンセル"}));
  EXPECT_EQ(folderType, "フォルダ");
  EXPECT_FALSE(native);
  EXPECT_EQ(in, folder);
  EXPECT_EQ(W<QLineEdit>("EdMouseName")->text().toStdString(), folder + "/b.ani");
}

TEST_F(OptionFormTest, CursorFileIsCutToFitAndUnencodableNamesAreRefused) {
  MouseType = 0;
  std::strcpy(MouseName, "old.cur");
  form->FormShow();
  EXPECT_FALSE(W<QLineEdit>("EdMouseName")->isEnabled());
  // The edit follows the radio button at once, without OK.
  W<QRadioButton>("RbMouseUser")->setChecked(true);
  EXPECT_TRUE(W<QLineEdit>("EdMouseName")->isEnabled());
  // 200 two-byte characters: 400 bytes, cut to 127 whole characters.
  W<QLineEdit>("EdMouseName")->setText(QString(200, QChar(0x3042)));
  form->BtOkClick();
  EXPECT_EQ(MouseType, 1);
  // 127 characters of two bytes make 254. A cut at byte 255 would leave half a character at the
  // end.
  EXPECT_EQ(std::strlen(MouseName), 254u);

  std::strcpy(MouseName, "old.cur");
  std::vector<BoxRecord> boxes;
  // Records the message and answers it, so no real box waits for a click.
  SetBoxHook([&](const BoxRecord& b) {
    boxes.push_back(b);
    return IDOK;
  });
  form->FormShow();
  W<QLineEdit>("EdMouseName")->setText(QString::fromUtf8("\xF0\x9F\x98\x80.cur"));  // an emoji
  form->BtOkClick();
  // The hook refers to the local vector, so it is removed before the ASSERT below can leave the
  // test.
  SetBoxHook(nullptr);
  EXPECT_STREQ(MouseName, "old.cur");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("使えない文字"), std::string::npos);
}

TEST_F(OptionFormTest, OkIsTheOnlyWayOut) {
  form->FormShow();
  bool closedByOk = false;
  QTimer::singleShot(0, form->dialog, [&] {
    // Escape, reject and close are the usual ways to end a QDialog; after all three it must still
    // be visible.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(form->dialog, &esc);
    form->dialog->reject();
    form->dialog->close();
    EXPECT_TRUE(form->dialog->isVisible());
    closedByOk = true;
    form->BtOk->click();
  });
  // Accepted shows that the loop ended through OK, since a dialog that was rejected would give
  // another result.
  EXPECT_EQ(form->dialog->exec(), QDialog::Accepted);
  EXPECT_TRUE(closedByOk);
  EXPECT_FALSE(form->dialog->windowFlags() & Qt::WindowCloseButtonHint);
}

TEST_F(OptionFormTest, OkWritesTheSettingsFileEvenWithoutChanges) {
  MessageSpeed = 32;
  EffectSpeed = -5;
  form->FormShow();
  form->BtOkClick();
  // One save although no control was touched: OK does not look for changes first.
  EXPECT_EQ(g_saves, 1);
  std::string text = SettingsText();
  EXPECT_NE(text.find("[Message]"), std::string::npos);
  form->FormShow();
  W<QSlider>("TbMsgSpeed")->setValue(7);
  W<QSlider>("TbFade")->setValue(9);
  form->BtOkClick();
  EXPECT_EQ(g_saves, 2);
  // Cleared in memory, so that the values checked below can come only from the file. Position 7
  // was stored as 112 and position 9 as -9.
  MessageSpeed = 0;
  EffectSpeed = 0;
  LoadSettingsFile();
  EXPECT_EQ(MessageSpeed, 7 * 16);
  EXPECT_EQ(EffectSpeed, -9);
}

// A setting past the values the dialog offers (set in memory, not read from
// the file, which holds them): the sliders stand at their nearest end, OK
// stores what the sliders show, and a list showing no item leaves its setting.
TEST_F(OptionFormTest, ValuesPastTheirRangeAreShownHeldAndOkStoresWhatIsShown) {
  ASSERT_NE(CharaVoices[0].Name, nullptr);
  Direct3DMode = 1;
  // Negating INT32_MIN overflows an int32_t, so the fade slider must be held to its range without
  // that step. It stands at 11, and OK stores -11.
  EffectSpeed = INT32_MIN;
  // Far past the end even after the division by 16; the slider stops at 15, which OK stores as
  // 240.
  MessageSpeed = INT32_MAX;
  VolumeBgm = INT32_MIN;
  KeyRepeat = INT32_MAX;
  // Neither -1 nor the 7 below names an item of its list, so OK has no index to store and both
  // must stay.
  FontRim = -1;
  DisplayFullType = 7;
  CharaVoiceVolume[0] = INT32_MIN;
  form->FormShow();
  EXPECT_EQ(W<QSlider>("TbFade")->value(), 11);
  EXPECT_EQ(W<QSlider>("TbMsgSpeed")->value(), 15);
  EXPECT_EQ(W<QSlider>("TbBgm")->value(), 0);
  EXPECT_EQ(W<QSlider>("TbKeyRep")->value(), 8);
  EXPECT_EQ(W<QSlider>("TbChrVol")->value(), 0);
  EXPECT_EQ(W<QLabel>("LbChrVol")->text(), "0");
  form->BtOkClick();
  EXPECT_EQ(EffectSpeed, -11);
  EXPECT_EQ(MessageSpeed, 240);
  EXPECT_EQ(VolumeBgm, 0);
  EXPECT_EQ(KeyRepeat, 8);
  EXPECT_EQ(FontRim, -1);
  EXPECT_EQ(DisplayFullType, 7);
  EXPECT_EQ(CharaVoiceVolume[0], 0);
}

// The sound page on real channels: the sliders set the channels' levels while
// their switch is on; the switches restart only looping sounds.
TEST_F(OptionFormTest, SoundPageActsOnTheChannelsAtOnce) {
  OpenChannels sound;
  ASSERT_TRUE(sound.Opened());
  std::filesystem::create_directories(dir.Path() + "/wav");
  WriteBytes(dir.Path() + "/wav/tone.wav", PcmWave(Sine(440, 0.2, 22050, 1, 22050), 1, 22050));
  CDSB* bgm = Channels[CHANNEL_BGM];
  CDSB* hse = Channels[CHANNEL_SE_X];
  ASSERT_TRUE(bgm->Load("wav\\tone.wav"));
  ASSERT_TRUE(hse->Load("wav\\tone.wav"));
  // The music loops and is playing while the effect is a one-shot, which is the difference the
  // switches look at when they are turned on again.
  bgm->SetLoop(true);
  bgm->Play(true);
  hse->SetLoop(false);
  VolumeBgmOn = 1;
  VolumeBgm = 200;
  // Off before the form shows, so that checking the box later is a real change and runs its
  // handler.
  VolumeSeXOn = 0;
  form->FormShow();
  EXPECT_EQ(bgm->GetVolume(), 200) << "showing applies the volumes again";
  W<QSlider>("TbBgm")->setValue(40);
  EXPECT_EQ(bgm->GetVolume(), 40);
  W<QCheckBox>("CbBgmOn")->setChecked(false);
  EXPECT_FALSE(bgm->IsPlaying());
  EXPECT_EQ(VolumeBgmOn, 0);
  // With the switch off the slider still stores 90 in the setting, but the channel stays at the 40
  // it had.
  W<QSlider>("TbBgm")->setValue(90);
  EXPECT_EQ(VolumeBgm, 90);
  EXPECT_EQ(bgm->GetVolume(), 40) << "music off: the channel keeps its level";
  W<QCheckBox>("CbBgmOn")->setChecked(true);
  EXPECT_TRUE(bgm->IsPlaying()) << "looping music plays again";
  W<QCheckBox>("CbSeXOn")->setChecked(true);
  EXPECT_FALSE(hse->IsPlaying()) << "a one-shot effect stays silent";
  form->BtOkClick();
}
}  // namespace
