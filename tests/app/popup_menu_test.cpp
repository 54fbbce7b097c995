// The right-click menu on a real main form: when it opens, which items it shows
// in which situation, and what its commands do; the keyboard help window; the
// font choice: the dialog as it comes up, and the style rules.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QAbstractButton>
#include <QDialog>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QTimer>
#include <QMouseEvent>
#include <algorithm>
#include <fstream>

#include "app/main_form.h"
#include "app/main_window.h"
#include "dialogs/help_form.h"
#include "fixtures/qt_app.h"
#include "fixtures/temp_dir.h"
#include "platform/boxes.h"
#include "platform/glyphs.h"
#include "platform/popup.h"
#include "platform/sjis.h"
#include "script/debug_flags.h"
#include "script/input_words.h"
#include "script/script.h"
#include "script/slot_menu.h"
#include "settings/host.h"
#include "settings/settings.h"

namespace {
class PopupMenu : public ::testing::Test {
 public:
  void SetUp() override {
    EnsureQtApp();
    EnterAsProgramFolder(dir.Path());
    form = new TMainForm(1, KalenoArgv(), false);
    MainForm = form;
    Script = new CScript;
    KeyContext = 1;
    DebugMode = 0;
    InputHeldMask = InputPressedMask = 0;
    SetPopupHook([this](const std::vector<PopupEntry>& entries) {
      menus.push_back(entries);
      for (size_t i = 0; i < entries.size(); ++i)
        if (!answer.empty() && entries[i].caption == answer) return static_cast<int>(i);
      return -1;
    });
  }
  void TearDown() override {
    SetPopupHook(nullptr);
    SetBoxHook(nullptr);
    delete Script;
    Script = nullptr;
    MainForm = nullptr;
    delete form;
    DebugMode = 0;
    SlotMenu() = SlotMenuItems{};
  }
  void RightClick() {
    const QPointF at(100, 100);
    QMouseEvent press(QEvent::MouseButtonPress, at, form->Window->mapToGlobal(at), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(form->Window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, form->Window->mapToGlobal(at), Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(form->Window, &release);
  }
  // The captions of the last menu, separators as "-".
  std::vector<std::string> Captions() const {
    std::vector<std::string> out;
    if (menus.empty()) return out;
    for (const PopupEntry& e : menus.back()) out.push_back(e.separator ? "-" : e.caption);
    return out;
  }

  TempDir dir{"popup"};
  TMainForm* form = nullptr;
  std::vector<std::vector<PopupEntry>> menus;
  std::string answer;
};

const std::vector<std::string> kDebugItems = {
    "実行中の行(&D)...", "行をコピー(&C)", "立ちキャラをコピー(&P)", "エディタで開く(&E)", "フラグ(&F)...",
    "指定行番号までスキップ(&J)...", "次のスクリプトまでスキップ(&N)", "仮データ自動作成",
    "おまけＡＬＬオン(&O)", "選択肢を自動で選択(&L)", "分岐無視(&R)", "音声存在チェック(&V)", "背景オフ(&B)"};

TEST_F(PopupMenu, ItsItemsFollowTheScreenTheWindowAndDebugMode) {
  const std::vector<std::string> tail = {"-", "-", "詳細オプション(&G)...", "ウィンドウ⇔全画面(&Z)",
                                         "キーボード説明(&K)......", "-", "タイトル画面に戻る(&T)",
                                         "ゲームの終了(&X)", "-"};
  auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    bool title, windowShown, debug;
    std::vector<std::string> captions;
  };
  const std::vector<std::string> shown = {"キャンセル(&A)", "ウィンドウを隠す(&H)", "-", "クイックロード(&1)",
                                          "クイックセーブ(&2)", "-", "次の選択肢へ(&W)",
                                          "最後に選択した選択肢へ(&U)", "選択肢ジャンプ前に戻る(&R)"};
  const Case cases[] = {
      {false, true, false, join(shown, tail)},
      {false, false, false, join({"キャンセル(&A)", "ウィンドウを表示する(&H)", "-", "-"}, tail)},
      {true, true, false, join({"キャンセル(&A)", "-", "-"}, tail)},
      {true, false, true, join(join({"キャンセル(&A)", "-", "-"}, tail), kDebugItems)},
  };
  for (const Case& c : cases) {
    Script->TitleMenuOpen = c.title;
    Script->SetMessageWindowShown(c.windowShown);
    DebugMode = c.debug;
    RightClick();
    EXPECT_EQ(Captions(), c.captions) << c.title << c.windowShown << c.debug;
  }
}

TEST_F(PopupMenu, SlotItemsTakeTheirEnablingAndCaptionsFromTheEngine) {
  Script->SetMessageWindowShown(true);
  SlotMenu().CmQLoad.Enabled = true;
  SlotMenu().CmQLoad.Caption = Utf8ToSjis("クイックロード(&1) 12/17 10:00");
  SlotMenu().CmPrev.Enabled = false;
  SlotMenu().CmNext.Enabled = true;
  RightClick();
  ASSERT_FALSE(menus.empty());
  std::map<std::string, bool> enabled;
  for (const PopupEntry& e : menus.back()) enabled[e.caption] = e.enabled;
  EXPECT_TRUE(enabled.at("クイックロード(&1) 12/17 10:00"));
  EXPECT_FALSE(enabled.at("最後に選択した選択肢へ(&U)"));
  EXPECT_TRUE(enabled.at("次の選択肢へ(&W)"));
  EXPECT_FALSE(enabled.at("クイックセーブ(&2)"));
}

TEST_F(PopupMenu, NoMenuWithoutContextKeysOrOnTheScreensWithTheirOwnRightClick) {
  struct Case {
    int keyContext;
    bool backlog, saveScreen, config;
    bool opens;
  } cases[] = {
      {1, false, false, false, true}, {0, false, false, false, false}, {1, true, false, false, false},
      {1, false, true, false, false}, {1, false, false, true, false},
  };
  for (const Case& c : cases) {
    KeyContext = c.keyContext;
    Script->SetBacklogOpen(c.backlog);
    Script->SetSaveLoadScreenOpen(c.saveScreen);
    Script->ConfigScreenOpen = c.config;
    menus.clear();
    RightClick();
    EXPECT_EQ(!menus.empty(), c.opens) << c.keyContext << c.backlog << c.saveScreen << c.config;
  }
  Script->SetBacklogOpen(false);
  Script->SetSaveLoadScreenOpen(false);
  Script->ConfigScreenOpen = 0;
}

TEST_F(PopupMenu, CommandsActOrLeaveTheirRequest) {
  Script->SetMessageWindowShown(true);
  // Cancel drops the pressed bits and keeps the held ones.
  InputHeldMask = INPUT_CTRL;
  InputPressedMask = INPUT_DECIDE | INPUT_DOWN;
  answer = "キャンセル(&A)";
  RightClick();
  EXPECT_EQ(InputPressedMask, 0u);
  EXPECT_EQ(InputHeldMask, INPUT_CTRL);
  // Hiding is a request the click wait carries out.
  answer = "ウィンドウを隠す(&H)";
  RightClick();
  EXPECT_EQ(Script->HideWindowRequest, 1);
  // The title question: No changes nothing, Yes asks the main loop to go back.
  std::vector<std::string> asked;
  std::string reply = "no";
  SetBoxHook([&](const BoxRecord& r) {
    asked.push_back(r.caption + ": " + r.text);
    EXPECT_EQ(r.type, static_cast<unsigned>(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    return reply == "yes" ? IDYES : IDNO;
  });
  answer = "タイトル画面に戻る(&T)";
  RightClick();
  EXPECT_EQ(form->ReturnToTitle, 0);
  reply = "yes";
  RightClick();
  EXPECT_EQ(form->ReturnToTitle, 1);
  EXPECT_EQ(asked, (std::vector<std::string>(2, "確認: タイトル画面に戻りますか？")));
}

TEST_F(PopupMenu, TheDebugSwitchesToggleAndShowTheirMarks) {
  DebugMode = 1;
  DebugAutoSelect = DebugVoiceCheck = DebugMakeTempData = 0;
  for (const char* item : {"選択肢を自動で選択(&L)", "音声存在チェック(&V)", "仮データ自動作成"}) {
    answer = item;
    RightClick();
  }
  EXPECT_EQ(DebugAutoSelect, 1);
  EXPECT_EQ(DebugVoiceCheck, 1);
  EXPECT_EQ(DebugMakeTempData, 1);
  answer.clear();
  RightClick();
  for (const PopupEntry& e : menus.back())
    if (e.caption == "選択肢を自動で選択(&L)" || e.caption == "音声存在チェック(&V)") {
      EXPECT_TRUE(e.checked);
    }
  DebugAutoSelect = DebugVoiceCheck = DebugMakeTempData = 0;
}

TEST_F(PopupMenu, KeyboardHelpReadsTheProgramsHelpFileOnce) {
  {
    THelpForm missing;
    EXPECT_EQ(missing.Text(), "ファイルが無い");
  }
  std::ofstream(dir.Path() + "/kaleno.hlp", std::ios::binary) << Utf8ToSjis("Ｔ：タイトルへ\r\nＯ：設定\r\n");
  THelpForm help;
  EXPECT_EQ(help.Text(), "Ｔ：タイトルへ\nＯ：設定\n");
  HelpForm = &help;
  answer = "キーボード説明(&K)......";
  RightClick();
  EXPECT_TRUE(help.dialog->isVisible());
  EXPECT_FALSE(help.dialog->isModal());
  help.BtCloseClick();
  EXPECT_FALSE(help.dialog->isVisible());
  HelpForm = nullptr;
  // A file far larger than any help text is not read (it would take the
  // machine's memory): the help is missing. Sparse: it costs no disk.
  ASSERT_EQ(truncate((dir.Path() + "/kaleno.hlp").c_str(), off_t{200} << 30), 0);
  THelpForm huge;
  EXPECT_EQ(huge.Text(), "ファイルが無い");
}

// フォント変更 (the option dialog's button asks the main form): Qt's font dialog
// in Japanese with the face the message text is drawn in selected; OK by Enter
// keeps the settings' name and the bold style for that face (IPA Gothic has no
// bold style to show), another face is taken by its name. A family chosen
// alone comes with its upright style (DejaVu Sans lists its Oblique first), and
// the dialog opens on the style the settings name.
TEST_F(PopupMenu, TheFontDialogIsJapaneseAndSelectsTheCurrentFace) {
  const std::string savedName = FontName;
  const int32_t savedStyle = FontStyle;
  struct Case {
    const char* name;   // FontName before (UTF-8)
    int32_t style;      // FontStyle before
    const char* shown;  // the style the dialog opens on
    const char* pick;   // another family to select before Enter, or null
    const char* bold;   // then a style to select, or null
    const char* after;  // FontName after OK
    int32_t styleAfter;
  } cases[] = {
      {"ＭＳ ゴシック", 1, "Regular", nullptr, nullptr, "ＭＳ ゴシック", 1},
      {"ＭＳ ゴシック", 1, "Regular", "DejaVu Sans", "Bold", "DejaVu Sans", 1},
      {"ＭＳ ゴシック", 0, "Regular", "DejaVu Sans", nullptr, "DejaVu Sans", 0},
      {"DejaVu Sans", 0, "Book", nullptr, nullptr, "DejaVu Sans", 0},
      {"DejaVu Sans", 2, "Oblique", nullptr, nullptr, "DejaVu Sans", 2},
      {"DejaVu Sans", 0, "Book", "DejaVu Serif", nullptr, "DejaVu Serif", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.style) + " " + (c.pick ? c.pick : ""));
    FontName = Utf8ToSjis(c.name);
    FontStyle = c.style;
    const std::string drawnIn = GetGlyphFont(FontName.c_str(), 28, 400, false)->Family();
    ASSERT_FALSE(drawnIn.empty());
    form->FontChanged = 0;
    std::string title, family, style, sample;
    std::vector<std::string> buttons;
    bool native = true;
    auto answer = [&](QFontDialog* d) {
      title = d->windowTitle().toStdString();
      for (auto* b : d->findChildren<QAbstractButton*>()) buttons.push_back(b->text().toStdString());
      family = d->currentFont().family().toStdString();
      native = !d->testOption(QFontDialog::DontUseNativeDialog);
      if (auto* s = d->findChild<QLineEdit*>("qt_fontDialog_sampleEdit")) sample = s->text().toStdString();
      // As clicks would: the family, then a style.
      const auto lists = d->findChildren<QListView*>();  // family, style, size
      ASSERT_GE(lists.size(), 2);
      style = lists[1]->currentIndex().data().toString().toStdString();
      for (auto [list, text] : {std::pair{lists[0], c.pick}, std::pair{lists[1], c.bold}}) {
        if (!text) continue;
        const auto found = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole,
                                                QString::fromUtf8(text), 1, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text;
        list->setCurrentIndex(found[0]);
      }
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(d->focusWidget() ? d->focusWidget() : d, &enter);
    };
    QTimer::singleShot(0, [&] {
      QWidget* up = QApplication::activeModalWidget();
      if (auto* d = qobject_cast<QFontDialog*>(up)) answer(d);
      if (up && up->isVisible()) up->close();  // not answered: the checks below fail
    });
    Host.ChooseFont();
    EXPECT_EQ(title, "フォントの選択");
    EXPECT_EQ(std::count(buttons.begin(), buttons.end(), "キャンセル"), 1);
    EXPECT_EQ(std::count(buttons.begin(), buttons.end(), "OK"), 1);
    EXPECT_EQ(sample, "Aaあぁアァ亜宇");
    EXPECT_FALSE(native);
    EXPECT_EQ(family, drawnIn);
    EXPECT_EQ(style, c.shown);
    EXPECT_EQ(SjisToUtf8(FontName), c.after);
    EXPECT_EQ(FontStyle, c.styleAfter);
    EXPECT_EQ(form->FontChanged, 1);
  }
  FontName = savedName;
  FontStyle = savedStyle;
  form->BuildMessageFonts();
}

TEST_F(PopupMenu, AChosenFontSetsTheStyleUnlessUnderlinedOrStruckOut) {
  struct Case {
    bool bold, italic, underline, strike;
    int32_t style;
  } cases[] = {
      {false, false, false, false, 0}, {true, false, false, false, 1}, {false, true, false, false, 2},
      {true, true, false, false, 3},   {true, false, true, false, 3},  {false, false, false, true, 3},
  };
  const std::string savedName = FontName;
  const int32_t savedStyle = FontStyle;
  FontStyle = 3;
  for (const Case& c : cases) {
    form->FontChanged = 0;
    form->ApplyChosenFont(Utf8ToSjis("ＭＳ 明朝").c_str(), c.bold, c.italic, c.underline, c.strike);
    EXPECT_EQ(FontStyle, c.style) << c.bold << c.italic << c.underline << c.strike;
    EXPECT_EQ(FontName, Utf8ToSjis("ＭＳ 明朝"));
    EXPECT_EQ(form->FontChanged, 1);
  }
  FontName = savedName;
  FontStyle = savedStyle;
  form->BuildMessageFonts();
}
}  // namespace
