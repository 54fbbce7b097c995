/*
 * Shows the game's settings in a tabbed window and writes them back to global variables. Tables
 * tie sliders, check boxes and radios to their variables: Build makes the controls on first need,
 * FormShow fills them, and BtOkClick copies them back and saves. Live sliders and some other
 * handlers store their setting at once, before OK. Controls are looked up by object name, so the
 * names in the tables, in Build and in the handlers must agree. The form also owns the timer that
 * drives the script's frame tick, whether or not the window is open.
 */
#include "dialogs/option_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics/dib.h"
#include "graphics/sprite.h"
#include "platform/boxes.h"
#include "platform/faces.h"
#include "platform/modal.h"
#include "platform/paths.h"
#include "platform/qt_host.h"
#include "platform/sjis.h"
#include "platform/std_dialogs.h"
#include "script/debug_flags.h"
#include "script/message.h"
#include "script/save_data.h"
#include "script/script.h"
#include "script/window_sprites.h"
#include "settings/chara_voice.h"
#include "settings/display_modes.h"
#include "settings/globals.h"
#include "settings/host.h"
#include "settings/settings.h"
#include "sound/ds.h"

TOptionForm* OptionForm = nullptr;

namespace {
// The pages, in the page control's order (DisplayPage counts hidden ones too).
enum Page { TsMessage, TsNovel, TsKoukan, TsSkip, TsAuto, TsSelect, TsWindow, TsSound, TsSound2, TsSave, TsUi,
            TsBackLog, TsOther, TsSystem, PAGE_COUNT };
// Indexed by Page, as are the captions. Build adds the tabs in this order, so a Page value is also
// the tab index used for hiding a page and for DisplayPage.
const char* const kPageNames[PAGE_COUNT] = {"TsMessage", "TsNovel", "TsKoukan", "TsSkip",   "TsAuto",
                                            "TsSelect",  "TsWindow", "TsSound", "TsSound2", "TsSave",
                                            "TsUi",      "TsBackLog", "TsOther", "TsSystem"};
const char* const kPageCaptions[PAGE_COUNT] = {"メッセージ", "ノベル", "好感度", "スキップ", "自動再生",
                                               "選択肢", "ウィンドウ", "サウンド", "サウンド２",
                                               "セーブ・ロード", "ＵＩ", "バックログ", "その他", "システム"};

// How a slider's setting comes back at OK.
enum class Write { Plain, Live, Never };

// One slider and its setting: shown as setting / scale, stored as position x scale.
struct SliderRow {
  // The object name, which must start with "Tb": the value label is "Lb" plus the rest, so TbBgm
  // goes with LbBgm.
  const char* name;
  Page page;
  const char* caption;
  int max;
  int32_t* var;
  // With 16, a setting of 100 shows at position 6 and comes back from OK as 96. With -1, a setting
  // of -3 shows at 3 and comes back as -3.
  int scale;
  // Plain is stored at OK, Live while the slider moves and again at OK, and Never is shown but not
  // stored.
  Write write;
  // Hides the whole row. The slider still exists, is filled by FormShow and is read at OK unless
  // its row is Never.
  bool hidden;
};
// Build, FormShow and BtOkClick all loop over this table, so a new Plain row needs no further
// code. A new Live row also needs a branch in ApplyTrackBar if the game is to follow the slider at
// once.
const SliderRow kSliders[] = {
    {"TbMsgSpeed", TsMessage, "文字表示速度", 15, &MessageSpeed, 16, Write::Plain, false},
    {"TbReaded", TsMessage, "既読文字の明るさ", 255, &MessageReadedLumi, 1, Write::Plain, false},
    {"TbReaded2", TsMessage, "既読文字のふちの明るさ", 255, &MessageReadedLumi2, 1, Write::Plain, false},
    {"TbNovelLumi", TsNovel, "背景の明るさ", 255, &NovelNovelRate, 1, Write::Plain, false},
    {"TbNovelSpd", TsNovel, "速度", 16, &NovelNovelSpd, 1, Write::Plain, false},
    {"TbKoAlpha", TsKoukan, "好感度表示の濃さ", 255, &KoukandoAlpha, 1, Write::Plain, false},
    {"TbSkipWait2", TsSkip, "スキップの待ち", 255, &Skip2Wait, 1, Write::Plain, false},
    {"TbSkipWaitPre", TsAuto, "ボイス開始後の待ち", 5, &SkipWaitPre, 1, Write::Plain, false},
    {"TbSkipWait", TsAuto, "ボイス終了後の待ち", 255, &SkipWait, 1, Write::Plain, false},
    {"TbAlpha", TsWindow, "ウィンドウの濃さ", 255, &WindowAlpha, 1, Write::Live, false},
    {"TbRed", TsWindow, "赤", 255, &WindowRed, 1, Write::Never, true},
    {"TbGreen", TsWindow, "緑", 255, &WindowGreen, 1, Write::Never, true},
    {"TbBlue", TsWindow, "青", 255, &WindowBlue, 1, Write::Never, true},
    {"TbBgm", TsSound, "音楽", 255, &VolumeBgm, 1, Write::Live, false},
    {"TbSe", TsSound, "効果音", 255, &VolumeSe, 1, Write::Live, false},
    {"TbVoice", TsSound, "ボイス", 255, &VolumeVoice, 1, Write::Live, false},
    {"TbSeX", TsSound, "Ｈ効果音", 255, &VolumeSeX, 1, Write::Live, false},
    {"TbPan", TsSound, "パン", 255, &VolumePan, 1, Write::Plain, true},
    {"TbBgmDownRate", TsSound2, "ボイス再生中の音楽の音量", 10, &BgmBgmDownRate, 1, Write::Plain, false},
    {"TbSe2", TsSound2, "ボタン音の音量", 255, &VolumeSe2, 1, Write::Live, false},
    {"TbBackLogLumi", TsBackLog, "ログの背景の明るさ", 255, &LogLumi, 1, Write::Plain, false},
    {"TbKeyRep", TsBackLog, "キーリピート", 8, &KeyRepeat, 1, Write::Plain, true},
    {"TbFade", TsOther, "画面効果の速度", 11, &EffectSpeed, -1, Write::Plain, false},
};
// The nine sliders FormShow applies again (volumes, window opacity and colour).
const char* const kAppliedSliders[] = {"TbRed", "TbGreen", "TbBlue", "TbAlpha", "TbBgm",
                                       "TbSe",  "TbSe2",   "TbVoice", "TbSeX"};

struct CheckRow {
  const char* name;
  Page page;
  const char* caption;
  // Any nonzero value shows as checked; OK stores exactly 0 or 1, for hidden rows too.
  uint8_t* var;
  bool hidden;
};
const CheckRow kChecks[] = {
    {"CbReaded", TsMessage, "既読文字の色を変える", &MessageReaded, false},
    {"CbNovelDisp", TsNovel, "表示", &NovelNovelDisp, false},
    {"CbNovelMoji", TsNovel, "文字", &NovelNovelMoji, false},
    {"CbNovelPage", TsNovel, "ページ", &NovelNovelPage, false},
    {"CbSkipCancel2", TsSkip, "ログを開くとスキップを止める", &Skip2Cancel, false},
    {"CbSkipUnread2", TsSkip, "未読の文章で止める", &Skip2Unread, false},
    {"CbSkipVoice", TsAuto, "ボイスを待たない", &SkipVoice, false},
    {"CbSkipEffect", TsAuto, "画面効果を短くする", &SkipEffect, false},
    {"CbSkipCancel", TsAuto, "ログを開くと自動再生を止める", &SkipCancel, false},
    {"CbSkipUnread", TsAuto, "未読の文章で止める", &SkipUnread, false},
    {"CbSkipSelect", TsSelect, "選択肢ジャンプを未読で止める", &SelectUnread, false},
    {"CbSelected", TsSelect, "選んだ選択肢の色を変える", &SelectSelected, false},
    {"CbSelectJumpYesNo", TsSelect, "選択肢ジャンプの前に確認する", &SelectJumpYesNo, false},
    {"CbWindowBlack", TsWindow, "ウィンドウを黒くする", &WindowBlack, false},
    {"CbGuideMsg", TsWindow, "アイコンの説明を出す", &WindowGuide, false},
    {"CbDispWin", TsWindow, "枠", &WindowWindow, true},
    {"CbDispBoard", TsWindow, "板", &WindowBoard, true},
    {"CbDispIcon", TsWindow, "アイコン", &WindowIcon, true},
    {"CbBgmOn", TsSound, "音楽", &VolumeBgmOn, false},
    {"CbSeOn", TsSound, "効果音", &VolumeSeOn, false},
    {"CbVoOn", TsSound, "ボイス", &VolumeVoOn, false},
    {"CbSeXOn", TsSound, "Ｈ効果音", &VolumeSeXOn, false},
    {"CbBgmDown", TsSound2, "ボイス再生中は音楽を下げる", &BgmBgmDown, false},
    {"CbSexOff", TsSound2, "ボイス中はＨ効果音を消す", &VolumeSexOff, false},
    {"CbNextVoice", TsSound2, "ボイスを次のボイスまで鳴らす", &VoiceNext, false},
    {"CbAutoClick", TsSound2, "ボイスが終わると次へ進む", &VoiceAutoClick, false},
    {"CbAllBgm", TsSound2, "音楽を先に全部読む", &BgmAllBgm, false},
    {"CbGuide", TsSound2, "ボタン音を鳴らす", &VoiceGuide, false},
    {"CbSe2On", TsSound2, "ボタン音", &VolumeSe2On, true},
    {"CbOverWriteCheck", TsSave, "上書きの前に確認する", &SaveOverWriteCheck, false},
    {"CbLoadNew", TsSave, "ロードは最新のページから", &SaveLoadNew, false},
    {"CbSaveNew", TsSave, "セーブは最新のページから", &SaveSaveNew, false},
    {"CbSamWin", TsSave, "縮小画面にウィンドウを入れる", &SaveSamWin, true},
    {"CbRecall", TsSave, "リコール", &SaveRecall, true},
    {"CbContext", TsUi, "右クリックでメニューを開く", &KeyContext, false},
    {"CbEffCancel", TsUi, "クリックで画面効果を飛ばす", &EffectClickCancel, false},
    {"CbWaitCancel", TsUi, "クリックで待ちを飛ばす", &EffectWaitCancel, false},
    {"CbNoActive", TsUi, "ほかのウィンドウを使っている間も進める", &SystemNoActive, false},
    {"CbLogOld", TsBackLog, "古いログから表示する", &LogOld, false},
    {"CbLogCg", TsBackLog, "ログで絵を戻す", &LogCg, false},
    {"CbLogBgm", TsBackLog, "ログで音楽を戻す", &LogBgm, false},
    {"CbLogVoice", TsBackLog, "ログでボイスを再生する", &LogVoice, false},
    {"CbLogWinOff", TsBackLog, "ログの間ウィンドウを消す", &LogWindowOff, false},
    {"CbLogLumi", TsBackLog, "ログの背景を暗くしない", &LogLumiCancel, false},
    {"CbLogExit", TsBackLog, "ログの最後で閉じる", &LogExit, false},
    {"CbVoicePan", TsOther, "話す人に画面を向ける", &DisplayVoicePan, true},
    {"CbDispDate", TsOther, "日付", &DisplayDate, true},
    {"CbRain1", TsOther, "雨", &NijiRain1, true},
    {"CbRain2", TsOther, "雨２", &NijiRain2, true},
};

// Radios standing for the values 0, 1, ... of one setting.
struct RadioRow {
  Page page;
  const char* group;
  int32_t* var;
  bool hidden;
  // The index of a name is the value it stands for. Unused entries are null, and the loops over a
  // row end at the first null.
  const char* names[5];
  const char* captions[5];
};
const RadioRow kRadios[] = {
    {TsMessage, "GBoxTextType", &MessageMojiType, true,
     {"RbMojiNorm", "RbMojiFukuro", "RbMojiNone"}, {"普通", "袋文字", "なし"}},
    {TsWindow, "GBoxWinDrag", &WindowDrag, true,
     {"RbWinDragNone", "RbWinDragFree", "RbWinDragUpDown"}, {"動かさない", "自由", "上下のみ"}},
    {TsSound, "GBoxVoiceRate", &VoiceRate, true,
     {"RbVoNorm", "RbVo2By", "RbVoT1", "RbVoT2"}, {"普通", "２倍", "Ｔ１", "Ｔ２"}},
    {TsUi, "GBoxMouse", &MouseType, false, {"RbMouseNormal", "RbMouseUser"}, {"標準", "ファイル"}},
    {TsUi, "GBoxRet", &MessageRetPosi, true, {"RbRetLast", "RbRetFix"}, {"文の後", "固定"}},
    {TsBackLog, "GBoxLogWheel", &LogWheel, true, {"RbLogWheel0", "RbLogWheel1"}, {"メッセージ", "ページ"}},
    {TsBackLog, "GBoxLogIcon", &LogIcon, true, {"RbLogIcon0", "RbLogIcon1"}, {"メッセージ", "ページ"}},
    {TsOther, "GBoxTime", &DisplayTime, true, {"RbTime0", "RbTime1", "RbTime2"}, {"なし", "既読率", "時計"}},
    {TsOther, "GBoxTimeTop", &DisplayTimeTop, true,
     {"RbTimeTop", "RbTimeDown", "RbTimeTop2", "RbTimeDown2"}, {"左上", "左下", "右上", "右下"}},
    {TsSystem, "GBoxMovie", &MoviePlay, false, {"RbMovie0", "RbMovie1", "RbMovie2"}, {"再生しない", "方式１", "方式２"}},
    {TsSystem, "GBoxFPS", &DisplayDrawWait, false,
     {"RbFpsKey", "RbFps15", "RbFps30", "RbFps60", "RbFpsNo"}, {"キー", "15", "30", "60", "制限なし"}},
};

// In the order of the items that Build puts into CBoxKeyName and CBoxWheelName below: the index in
// the list picks the variable.
int32_t* const kKeys[] = {&KeySpace, &KeyEnter, &KeyEsc};
int32_t* const kWheels[] = {&WheelUoDown, &WheelShiftUoDown};

// A key or wheel list and its definition list: the chosen item's setting.
void ShowDefinition(QComboBox* items, QComboBox* definitions, int32_t* const* settings, int count) {
  const int i = items->currentIndex();
  if (i < 0 || i >= count) return;
  // Showing a setting is no choice by the user; the block keeps the list's signal from running
  // StoreDefinition.
  const QSignalBlocker quiet(definitions);
  definitions->setCurrentIndex(*settings[i]);
}
// The way back, for a choice by the user: the setting is written at once and does not wait for OK.
void StoreDefinition(QComboBox* items, QComboBox* definitions, int32_t* const* settings, int count) {
  const int i = items->currentIndex();
  if (i >= 0 && i < count) *settings[i] = definitions->currentIndex();
}

QString U(const char* utf8) { return QString::fromUtf8(utf8); }
QString FromSjis(const char* sjis) { return QString::fromStdString(SjisToUtf8(sjis)); }

// The message font's face name, shown in that face and style.
void ShowFontName(QLabel* label) {
  QFont face = FaceFont(FromSjis(FontName.c_str()));
  face.setPixelSize(28);
  // The low two bits of FontStyle carry the style: 1 is bold, 2 is italic, 3 is both.
  face.setBold(FontStyle & 1);
  face.setItalic(FontStyle & 2);
  label->setText(FromSjis(FontName.c_str()));
  label->setFont(face);
}

// Where a slider stands for its setting: the setting over the slider's scale
// (the effect speed's is -1: it shows the magnitude), held to the slider's
// range; the division is taken wide, since a setting may hold any int.
int SliderPosition(const SliderRow& r) {
  // For example, INT_MIN over -1 is 2147483648, which fits 64 bits and is held to max. A positive
  // effect speed gives a negative quotient and shows as 0.
  return static_cast<int>(std::clamp<int64_t>(int64_t{*r.var} / r.scale, 0, r.max));
}

// The table row a slider was made from; null for one made outside the table, such as TbChrVol.
const SliderRow* SliderOf(const QSlider* bar) {
  for (const SliderRow& r : kSliders)
    if (bar->objectName() == QLatin1String(r.name)) return &r;
  return nullptr;
}

// The dialog whose only way out is OK: Esc and the window's close do nothing.
class OkOnlyDialog : public QDialog {
 public:
  // With the customize hint just the parts named are asked for, here the title, so no close button
  // is requested.
  explicit OkOnlyDialog(QWidget* parent)
      : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {}
  // QDialog sends both Esc and a close request through reject. With this empty, exec ends when
  // BtOkClick calls done.
  void reject() override {}
};

// Holds back the signals of every control of the dialog while the form fills it.
class SignalHold {
 public:
  // Covers the controls that exist at this moment, so Build has to run first. Slots of the held
  // controls are not called meanwhile, and the caller must run by hand the ones whose effect it
  // needs. The earlier state of each control is kept, so a control that was already blocked stays
  // blocked afterwards.
  explicit SignalHold(QDialog* d) {
    for (QWidget* w : d->findChildren<QWidget*>()) {
      // The tab bar's signal is what turns the page control to the page of
      // the tab it lights.
      if (qobject_cast<QTabBar*>(w)) continue;
      held_.push_back({w, w->blockSignals(true)});
    }
  }
  ~SignalHold() {
    for (auto& [w, was] : held_) w->blockSignals(was);
  }

 private:
  std::vector<std::pair<QWidget*, bool>> held_;
};

// Lets a change made in the open dialog show in the game picture without waiting for the next
// regular frame.
void RunOneFrame() {
  if (Display) Display->RunFrame(false, false);
}

// The channel's remembered level, when the channel exists.
void SetChannelLevel(int channel, int level) {
  if (Channels[channel]) Channels[channel]->SetVolume(level, true);
}

// The name comes without folder or extension: "a" is read from wav\a.wav, and the path is cut at
// 63 bytes. A missing channel, a null name or a failed load plays nothing and reports nothing.
void PlayOnce(int channel, const char* name, int level) {
  CDSB* c = Channels[channel];
  if (!c || !name) return;
  char path[64];
  std::snprintf(path, sizeof path, "wav\\%s.wav", name);
  if (!c->Load(path)) return;
  c->SetVolume(level, true);
  c->Play(false);
}

// A label under a slider: what the setting means at that position.
QString SliderText(const char* name, int position) {
  // Positions 0 to 4 read as 1 to 5 seconds; the top position, 5, reads as unlimited.
  if (!std::strcmp(name, "TbSkipWaitPre")) return position >= 5 ? U("無限") : QString::number(position + 1) + U("秒");
  // 51 positions make one second: 100 reads 1.96 and the top, 255, reads 5.00.
  if (!std::strcmp(name, "TbSkipWait")) {
    char text[16];
    std::snprintf(text, sizeof text, "%1.2f", position / 51.0);
    return QString::fromLatin1(text) + U("秒");
  }
  if (!std::strcmp(name, "TbBgmDownRate")) return QString::number(position * 10) + U("%");
  return QString::number(position);
}
}  // namespace

// Leaves a sprite without a loaded picture alone. ReloadLayerImage is the way back, as it reads
// the picture from its file again.
void ClearLayerImage(int sprite) {
  CDIBSprite* s = WindowSprite(sprite);
  if (s && s->IsReady() && s->Bitmap()) BlackenPicture(sprite);
}

// Position, opacity and visibility are taken before Release and set again after the load, so the
// fresh picture stands as the old one did. A sprite that holds no picture is left alone, so a
// layer not in use is not loaded here.
void ReloadLayerImage(int sprite, const char* path) {
  CDIBSprite* s = WindowSprite(sprite);
  if (!s || !s->IsReady() || !s->Bitmap()) return;
  const int32_t x = s->X(), y = s->Y(), alpha = s->Alpha();
  const bool visible = s->IsVisible();
  s->Release();
  s->LoadImage(path, false);
  s->SetPos(x, y);
  s->SetAlpha(alpha);
  s->Show(visible);
}

// Makes just the shell: an empty page control, the OK button and the timer. Whoever needs a
// control goes through Control, which builds the pages first.
TOptionForm::TOptionForm() {
  dialog = new OkOnlyDialog(MainWindowWidget());
  dialog->setWindowTitle(U("詳細設定"));
  // The pages are filled when the form is first needed: most sessions never
  // open it, and laying out fourteen pages is a good part of a start.
  PageControl = new QTabWidget(dialog);
  PageControl->setObjectName("PageControl");
  PageControl->setUsesScrollButtons(false);
  BtOk = new QPushButton(U("OK"), dialog);
  BtOk->setObjectName("BtOk");
  BtOk->setDefault(true);
  QObject::connect(BtOk, &QPushButton::clicked, dialog, [this] { BtOkClick(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BtOk);
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(PageControl);
  layout->addLayout(buttons);
  // The timer is a child of the dialog, so deleting the dialog in the destructor also ends the
  // ticks. It starts here and not in ShowModal, because the script needs it while the window is
  // closed. An interval of 17 ms gives at most about 58 ticks a second.
  Timer1 = new QTimer(dialog);
  Timer1->setInterval(17);
  QObject::connect(Timer1, &QTimer::timeout, [this] { Timer1Timer(); });
  Timer1->start();
}
TOptionForm::~TOptionForm() { delete dialog; }

// Building on demand changes the object, hence the cast in a const method. An unknown name gives
// null.
QWidget* TOptionForm::Control(const char* name) const {
  const_cast<TOptionForm*>(this)->Build();
  return dialog->findChild<QWidget*>(QLatin1String(name));
}

void TOptionForm::Build() {
  if (built_) return;
  // Set before the work starts: Control is used further down in this method and calls Build again,
  // which must return at once instead of adding the pages twice.
  built_ = true;
  QVBoxLayout* pages[PAGE_COUNT];
  for (int p = 0; p < PAGE_COUNT; ++p) {
    auto* page = new QWidget;
    page->setObjectName(kPageNames[p]);
    pages[p] = new QVBoxLayout(page);
    PageControl->addTab(page, U(kPageCaptions[p]));
  }
  // Returns the plain QWidget pointer, so callers that need more cast back to the type they passed
  // in.
  auto named = [](QWidget* w, const char* name) {
    w->setObjectName(name);
    return w;
  };
  // Puts the widgets into a box of their own and returns it. Hiding or moving that box takes the
  // caption along, which is why later code reaches for a control's parentWidget.
  auto row = [&](Page p, const char* caption, std::initializer_list<QWidget*> widgets) {
    auto* box = new QWidget;
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    if (caption) line->addWidget(new QLabel(U(caption)));
    for (QWidget* w : widgets) line->addWidget(w);
    pages[p]->addWidget(box);
    return box;
  };

  for (const SliderRow& r : kSliders) {
    auto* bar = static_cast<QSlider*>(named(new QSlider(Qt::Horizontal), r.name));
    bar->setRange(0, r.max);
    // A page step of 16 suits the wide ranges; on a short slider such as 0 to 15 it would jump
    // from one end to the other.
    bar->setPageStep(r.max >= 100 ? 16 : 1);
    // Skips the "Tb" of the slider's name, giving the name that TbReadedChange looks for.
    auto* label = named(new QLabel, (std::string("Lb") + (r.name + 2)).c_str());
    label->setMinimumWidth(48);
    QWidget* line;
    if (r.scale != 1)
      line = row(r.page, r.caption, {new QLabel(U("最速")), bar, new QLabel(U("遅い"))});
    else
      line = row(r.page, r.caption, {bar, label});
    // A scaled slider shows "fastest" and "slow" at its ends instead of a number. Its label went
    // into no row and has no parent to delete it; TbReadedChange later finds no such label and
    // does nothing.
    if (r.scale != 1) delete label;
    if (r.hidden) line->hide();
    // Live sliders change their setting and the game while they move. The others refresh just what
    // depends on the position, their labels and for TbKoAlpha two sprites, and their variables
    // wait for OK.
    if (r.write == Write::Live)
      QObject::connect(bar, &QSlider::valueChanged, dialog, [this, bar] { TbMsgSpeedChange(bar); });
    else if (!std::strcmp(r.name, "TbKoAlpha"))
      QObject::connect(bar, &QSlider::valueChanged, dialog, [this] { TbKoAlphaChange(); });
    else if (!std::strcmp(r.name, "TbSkipWait") || !std::strcmp(r.name, "TbSkipWaitPre"))
      QObject::connect(bar, &QSlider::valueChanged, dialog, [this] { TbSkipWaitChange(); });
    else
      QObject::connect(bar, &QSlider::valueChanged, dialog, [this, bar] { TbReadedChange(bar); });
  }
  // Pan can't be changed by the user: FormShow sets the slider to 0 and OK stores 0.
  Find<QSlider>("TbPan")->setEnabled(false);

  for (const CheckRow& r : kChecks) {
    auto* box = static_cast<QCheckBox*>(named(new QCheckBox(U(r.caption)), r.name));
    QWidget* line = row(r.page, nullptr, {box});
    if (r.hidden) line->hide();
  }
  for (const char* name : {"CbBgmOn", "CbSeOn", "CbSeXOn", "CbSe2On"}) {
    auto* box = Find<QCheckBox>(name);
    QObject::connect(box, &QCheckBox::toggled, dialog, [this, box] { CbBgmOnClick(box); });
  }
  for (const char* name : {"CbNextVoice", "CbAutoClick"}) {
    auto* box = Find<QCheckBox>(name);
    QObject::connect(box, &QCheckBox::toggled, dialog, [this, box] { CbNextVoiceClick(box); });
  }
  for (const char* name : {"CbReaded", "CbSelected", "CbSelectJumpYesNo"})
    QObject::connect(Find<QCheckBox>(name), &QCheckBox::toggled, dialog, [this] { CbReadedClick(); });
  for (const char* name : {"CbRain1", "CbBgmDown"})
    QObject::connect(Find<QCheckBox>(name), &QCheckBox::toggled, dialog, [this] { CbRain1Click(); });
  QObject::connect(Find<QCheckBox>("CbGuide"), &QCheckBox::toggled, dialog, [this] { CbGuideClick(); });

  for (const RadioRow& r : kRadios) {
    auto* group = named(new QGroupBox, r.group);
    auto* line = new QHBoxLayout(group);
    // A child of the group box, so that FormShow can find it through the first radio's parent.
    auto* buttons = new QButtonGroup(group);
    for (int i = 0; i < 5 && r.names[i]; ++i) {
      auto* b = named(new QRadioButton(U(r.captions[i])), r.names[i]);
      line->addWidget(b);
      buttons->addButton(static_cast<QRadioButton*>(b), i);
    }
    pages[r.page]->addWidget(group);
    if (r.hidden) group->hide();
  }
  // One connection is enough: the two radios exclude each other, so choosing either one toggles
  // RbMouseUser.
  QObject::connect(Find<QRadioButton>("RbMouseUser"), &QRadioButton::toggled, dialog,
                   [this] { RbMouseNormalClick(); });

  // メッセージ
  auto* rim = static_cast<QComboBox*>(named(new QComboBox, "CBoxFontRim"));
  // The index of the item is the value of FontRim, so the order is part of the setting.
  rim->addItems({U("ふち自動"), U("ふち無し"), U("ふち有り")});
  row(TsMessage, "文字のふち", {rim});
  auto* font = named(new QPushButton(U("フォント変更")), "BtFont");
  row(TsMessage, nullptr, {font, named(new QLabel, "LbFontName")});
  QObject::connect(static_cast<QPushButton*>(font), &QPushButton::clicked, dialog, [this] { BtFontClick(); });
  for (const char* name : {"GBoxName", "GBoxFamily"}) {
    QWidget* g = named(new QGroupBox, name);
    pages[TsMessage]->addWidget(g);
    g->hide();
  }

  // サウンド: the per-character voices
  auto* chara = named(new QGroupBox(U("キャラクター別ボイス")), "GBoxChrVo");
  auto* charaLine = new QHBoxLayout(chara);
  auto* charaList = static_cast<QComboBox*>(named(new QComboBox, "CBoxChrVoice"));
  auto* charaOn = static_cast<QCheckBox*>(named(new QCheckBox(U("再生する")), "CbChrVoice"));
  auto* charaVol = static_cast<QSlider*>(named(new QSlider(Qt::Horizontal), "TbChrVol"));
  charaVol->setRange(0, 255);
  auto* charaTest = static_cast<QPushButton*>(named(new QPushButton(U("テスト再生")), "BtChrTest"));
  for (QWidget* w : {static_cast<QWidget*>(charaList), static_cast<QWidget*>(charaOn),
                     static_cast<QWidget*>(charaVol), named(new QLabel, "LbChrVol"),
                     static_cast<QWidget*>(charaTest)})
    charaLine->addWidget(w);
  pages[TsSound]->addWidget(chara);
  QObject::connect(charaList, &QComboBox::currentIndexChanged, dialog, [this] { CBoxChrVoiceChange(); });
  QObject::connect(charaOn, &QCheckBox::toggled, dialog, [this] { CbChrVoiceClick(); });
  QObject::connect(charaVol, &QSlider::valueChanged, dialog, [this] { TbChrVolChange(); });
  QObject::connect(charaTest, &QPushButton::clicked, dialog, [this] { BtChrTestClick(); });

  // サウンド２: button sounds (CbGuide and TbSe2 go into the group)
  auto* guide = named(new QGroupBox(U("ボタン音")), "GBoxVoiceGuide");
  auto* guideLine = new QVBoxLayout(guide);
  auto* guideSet = named(new QComboBox, "CBoxGuide");
  auto* guideTest = static_cast<QPushButton*>(named(new QPushButton(U("テスト再生")), "BtGuide"));
  // Both rows were already put on the page by the table loops. Adding a row's box to this layout
  // gives it a new parent, so slider, label and caption move into the group together.
  for (const char* name : {"CbGuide", "TbSe2"}) {
    QWidget* line = Control(name)->parentWidget();
    guideLine->addWidget(line);
  }
  auto* setLine = new QHBoxLayout;
  setLine->addWidget(guideSet);
  setLine->addWidget(guideTest);
  guideLine->addLayout(setLine);
  pages[TsSound2]->addWidget(guide);
  // Stored on each choice, before OK. FormShow refills the list with signals held, so clearing it
  // there does not write -1 into VoiceGuideNo.
  QObject::connect(static_cast<QComboBox*>(guideSet), &QComboBox::currentIndexChanged, dialog,
                   [this] { VoiceGuideNo = Find<QComboBox>("CBoxGuide")->currentIndex(); });
  QObject::connect(guideTest, &QPushButton::clicked, dialog, [this] { BtGuideClick(); });

  // ＵＩ
  auto* mouseName = named(new QLineEdit, "EdMouseName");
  auto* mouseSelect = static_cast<QPushButton*>(named(new QPushButton(U("参照")), "BtMouseSelect"));
  row(TsUi, "カーソルファイル", {mouseName, mouseSelect});
  QObject::connect(mouseSelect, &QPushButton::clicked, dialog, [this] { BtMouseSelectClick(); });
  auto* keyName = static_cast<QComboBox*>(named(new QComboBox, "CBoxKeyName"));
  // Same order as kKeys. In the definition list below, the index of the item is the stored value.
  keyName->addItems({U("[スペース]キー"), U("[Enter]キー"), U("[Esc]キー")});
  auto* keyDef = static_cast<QComboBox*>(named(new QComboBox, "CBoxKeyDef"));
  keyDef->addItems({U("決定／次へ"), U("キャンセル／閉じる")});
  row(TsUi, "キー", {keyName, keyDef});
  auto* wheelName = static_cast<QComboBox*>(named(new QComboBox, "CBoxWheelName"));
  wheelName->addItems({U("[ホイール]上下"), U("[Shift]+[ホイール]上下")});
  auto* wheelDef = static_cast<QComboBox*>(named(new QComboBox, "CBoxWheelDef"));
  wheelDef->addItems({U("ログ機能"), U("全体ボリューム")});
  row(TsUi, "ホイール", {wheelName, wheelDef});
  // Chosen before the connections below, so building the page runs none of these handlers and
  // stores nothing.
  keyName->setCurrentIndex(0);
  wheelName->setCurrentIndex(0);
  QObject::connect(keyName, &QComboBox::currentIndexChanged, dialog, [this] { CBoxKeyNameChange(); });
  QObject::connect(keyDef, &QComboBox::currentIndexChanged, dialog, [this] { CBoxKeyDefChange(); });
  QObject::connect(wheelName, &QComboBox::currentIndexChanged, dialog, [this] { CBoxWheelNameChange(); });
  QObject::connect(wheelDef, &QComboBox::currentIndexChanged, dialog, [this] { CBoxWheelDefChange(); });

  // システム
  auto* wide = static_cast<QComboBox*>(named(new QComboBox, "CBoxWide"));
  row(TsSystem, "フルスクリーン", {wide});
  auto* fullType = static_cast<QComboBox*>(named(new QComboBox, "CBoxFullType"));
  fullType->addItems({U("実サイズ"), U("拡大（縦横比維持）"), U("拡大（全体に拡大）")});
  row(TsSystem, "表示方法", {fullType});
  for (QComboBox* c : {wide, fullType})
    QObject::connect(c, &QComboBox::currentIndexChanged, dialog, [this] { CBoxWideChange(); });
  row(TsSystem, "サウンドデバイス", {named(new QComboBox, "CBoxSound")});
  // The movie and frame-rate radios come after the lists on their page.
  for (const char* g : {"GBoxMovie", "GBoxFPS"}) pages[TsSystem]->addWidget(Control(g));

  // Added last, so that the rows gather at the top of each page and the spare height goes below
  // them.
  for (QVBoxLayout* p : pages) p->addStretch();
  PageControl->setCurrentIndex(TsMessage);
}

// The event loop of a modal dialog still delivers timeouts, so the script goes on ticking while
// this window is open.
void TOptionForm::Timer1Timer() {
  if (Script) Script->FrameTimerTick();
}

bool TOptionForm::ShowModal() {
  FormShow();
  const bool ok = dialog->exec() == QDialog::Accepted;
  GiveFocusBack();
  return ok;
}

bool TOptionForm::IsActive() const { return dialog && dialog->isVisible() && dialog->isActiveWindow(); }

// Corrects some settings, fills the controls, chooses the page and the place, and then applies the
// live values. Signals are held until the method returns, so the handlers that matter are called
// directly. ShowModal runs this on each opening, which is why the lists are cleared before they
// are filled.
void TOptionForm::FormShow() {
  Build();
  SignalHold hold(dialog);
  const bool full = Host.IsFullScreen();
  // Settings the form corrects before it shows them.
  DisplayVoicePan = 0;
  // Value 0 is RbFpsKey and is kept just in debug mode; otherwise it becomes 3, RbFps60. The group
  // is hidden then, so the user could not leave 0 by hand.
  if (!DebugMode && DisplayDrawWait == 0) DisplayDrawWait = 3;
  // Without this picture the icon guide is switched off here and its check box hidden further
  // down.
  const bool guideMsg = Script && Script->DataFileExists("cg\\_iMessage.psd", true);
  if (!guideMsg) WindowGuide = 0;
  // A null Name ends the table; null in the first entry means there are no sets, so the setting is
  // cleared and the group hidden.
  const bool guideSets = ButtonSoundSets[0].Name != nullptr;
  if (!guideSets) VoiceGuide = 0, VoiceGuideNo = 0;

  for (const SliderRow& r : kSliders) {
    auto* bar = Find<QSlider>(r.name);
    bar->setValue(SliderPosition(r));
    // setValue raises no signal during the hold, so the label is refreshed by hand.
    TbReadedChange(bar);
  }
  for (const CheckRow& r : kChecks) Find<QCheckBox>(r.name)->setChecked(*r.var != 0);
  for (const RadioRow& r : kRadios) {
    auto* group = Control(r.names[0])->parentWidget()->findChild<QButtonGroup*>();
    // An exclusive group won't let its checked radio be unchecked, so exclusiveness is off while
    // they are set. A value that no radio stands for leaves them all unchecked, and OK then keeps
    // that value.
    group->setExclusive(false);
    for (int i = 0; i < 5 && r.names[i]; ++i) Find<QRadioButton>(r.names[i])->setChecked(*r.var == i);
    group->setExclusive(true);
  }
  Find<QComboBox>("CBoxFontRim")->setCurrentIndex(FontRim);
  ShowFontName(Find<QLabel>("LbFontName"));
  CBoxKeyNameChange();
  CBoxWheelNameChange();

  Control("GBoxFPS")->setVisible(DebugMode != 0);
  auto* wide = Find<QComboBox>("CBoxWide");
  wide->clear();
  for (int i = 0; i < DisplayModeCount && i < static_cast<int>(DisplayModeTexts.size()); ++i)
    wide->addItem(FromSjis(DisplayModeTexts[i].c_str()));
  // A mode number past the end of the list shows no item, and OK then keeps the stored number.
  wide->setCurrentIndex(DisplayRefresh < wide->count() ? DisplayRefresh : -1);
  auto* fullType = Find<QComboBox>("CBoxFullType");
  // Without Direct3D the list rests on its first item and is disabled. OK skips it in that case,
  // so the stored choice is there again when Direct3D is on.
  fullType->setCurrentIndex(Direct3DMode ? DisplayFullType : 0);
  fullType->setEnabled(Direct3DMode != 0);

  // Just the tab is hidden: the page's controls are still filled here and stored at OK.
  PageControl->setTabVisible(TsNovel, false);
  PageControl->setTabVisible(TsKoukan, SaveData.Flags[100] != 0);
  // A remembered page whose tab is hidden now (the meter is off) or that is
  // no page at all opens the first page, its tab lit.
  int page = DisplayPage;
  if (page < 0 || page >= PAGE_COUNT || !PageControl->isTabVisible(page)) page = TsMessage;
  PageControl->setCurrentIndex(page);
  Control("CbGuideMsg")->parentWidget()->setVisible(guideMsg);
  Control("GBoxVoiceGuide")->setVisible(guideSets);
  Control("GBoxChrVo")->setVisible(CharaVoices[0].Name != nullptr);

  // Comes after rows, groups and tabs are shown or hidden, since the position below is worked out
  // from the resulting size.
  dialog->adjustSize();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect desk = screen->geometry();
    const int x = desk.x() + (desk.width() - dialog->width()) / 2;
    // In full screen the middle of the dialog goes to y = 300 instead of the middle of the screen:
    // a dialog 400 high starts at 100.
    const int y = full ? 300 - dialog->height() / 2 : desk.y() + (desk.height() - dialog->height()) / 2;
    dialog->move(x, y);
  }

  // The Live ones among these also write their variable, so a volume of 300 becomes 255 just by
  // opening the form, and pass it on to the channels and sprites. The three colour sliders are
  // Never rows and get no more than their position.
  for (const char* name : kAppliedSliders) {
    auto* bar = Find<QSlider>(name);
    ApplyTrackBar(bar, bar->value());
  }
  Find<QSlider>("TbPan")->setValue(0);
  Find<QLabel>("LbPan")->setText("0");

  auto* guideSet = Find<QComboBox>("CBoxGuide");
  guideSet->clear();
  for (int i = 0; ButtonSoundSets[i].Name; ++i) guideSet->addItem(FromSjis(ButtonSoundSets[i].Name));
  guideSet->setCurrentIndex(VoiceGuideNo < guideSet->count() ? VoiceGuideNo : -1);
  // These set which dependent controls are enabled. CbGuideClick has to follow the filling of its
  // list, because it picks the first set when none is chosen.
  CbGuideClick();
  CbReadedClick();
  CbRain1Click();
  RbMouseNormalClick();
  TbSkipWaitChange();

  auto* chara = Find<QComboBox>("CBoxChrVoice");
  chara->clear();
  for (int i = 0; i < CHARA_VOICE_MAX && CharaVoices[i].Name; ++i) {
    // The page edits these copies, and BtOkClick writes them to the real settings. One index
    // serves the list, the copies and the settings.
    EditCharaVoice[i] = CharaVoiceOn[i] != 0;
    EditCharaVolume[i] = std::clamp(CharaVoiceVolume[i], 0, 256);
    chara->addItem(FromSjis(CharaVoices[i].Name));
  }
  // The character on show at the last OK. If the list is now too short for it, none is chosen and
  // CBoxChrVoiceChange returns early.
  chara->setCurrentIndex(lastCharaVoice_ < chara->count() ? lastCharaVoice_ : -1);
  CBoxChrVoiceChange();

  Find<QLineEdit>("EdMouseName")->setText(FromSjis(MouseName));

  EnumSoundDevices();
  auto* sound = Find<QComboBox>("CBoxSound");
  sound->clear();
  for (int i = 0; i < SoundDeviceCount && i < SOUND_DEVICE_MAX; ++i) {
    sound->addItem(FromSjis(SoundDevices[i].description));
    // SystemSound holds the device's description and not its index, so the order of the devices
    // may change between runs.
    if (!std::strcmp(SoundDevices[i].description, SystemSound)) sound->setCurrentIndex(i);
  }
  // The first item added becomes current by itself. If the current one is not the stored device,
  // no device matched, so the list shows none and OK keeps the stored description.
  if (sound->count() && std::strcmp(SoundDevices[sound->currentIndex()].description, SystemSound))
    sound->setCurrentIndex(-1);
}

// Sets the slider and, for a Live row, its variable and the part of the game that depends on it.
// It is called both for a moved slider and by FormShow, where no signals arrive, so it relies on
// none.
void TOptionForm::ApplyTrackBar(QSlider* bar, int value) {
  {
    // Without the block, setValue could raise valueChanged and come back here through
    // TbMsgSpeedChange.
    const QSignalBlocker quiet(bar);
    bar->setValue(value);
  }
  const QString name = bar->objectName();
  const SliderRow* r = SliderOf(bar);
  // Other rows stop here with their variable unwritten. Below, the slider's own value is stored
  // and not the argument, since setValue has held it to the range.
  if (!r || r->write != Write::Live) return;
  *r->var = bar->value();
  TbReadedChange(bar);
  if (name == "TbAlpha") {
    for (int s : {SPRITE_WINDOW, SPRITE_PLATE})
      if (CDIBSprite* sprite = WindowSprite(s)) sprite->SetAlpha(DebugBackgroundOff ? 255 : WindowAlpha);
    // The return cursor is hidden for the frame and the redraw and then gets back the state it
    // had, so one that was hidden stays hidden.
    const bool cursorShown = WindowSpriteVisible(SPRITE_RETURN_CURSOR);
    ShowWindowSprite(SPRITE_RETURN_CURSOR, false);
    RunOneFrame();
    if (Script) Script->RedrawHook();
    ShowWindowSprite(SPRITE_RETURN_CURSOR, cursorShown);
  } else if (name == "TbBgm") {
    // While the sound is switched off, the new level is stored but the channel is not touched; the
    // branches below do the same.
    if (VolumeBgmOn) SetChannelLevel(CHANNEL_BGM, VolumeBgm);
  } else if (name == "TbSe") {
    if (VolumeSeOn) SetChannelLevel(CHANNEL_SE, VolumeSe), SetChannelLevel(CHANNEL_SE_BGM, VolumeSe);
  } else if (name == "TbSe2") {
    if (VolumeSe2On) SetChannelLevel(CHANNEL_SYSTEM, VolumeSe2);
  } else if (name == "TbVoice") {
    if (VolumeVoOn) SetChannelLevel(CHANNEL_VOICE, VolumeVoice);
  } else if (name == "TbSeX") {
    if (VolumeSeXOn) SetChannelLevel(CHANNEL_SE_X, VolumeSeX);
  }
  Host.Invalidate();
}

// The slot of the Live sliders. TbMsgSpeed itself is a Plain row and is not connected to it.
void TOptionForm::TbMsgSpeedChange(QSlider* bar) {
  ApplyTrackBar(bar, bar->value());
  RunOneFrame();
}

// Finds the label by name, TbBgm to LbBgm, and passes over a slider that has none, such as
// TbMsgSpeed.
void TOptionForm::TbReadedChange(QSlider* bar) {
  const QString label = "Lb" + bar->objectName().mid(2);
  if (auto* l = Find<QLabel>(label.toLatin1().constData()))
    l->setText(SliderText(bar->objectName().toLatin1().constData(), bar->value()));
}

void TOptionForm::TbSkipWaitChange() {
  for (const char* name : {"TbSkipWait", "TbSkipWaitPre"}) TbReadedChange(Find<QSlider>(name));
}

void TOptionForm::TbKoAlphaChange() {
  auto* bar = Find<QSlider>("TbKoAlpha");
  TbReadedChange(bar);
  // A preview: both sprites take the new opacity now, while KoukandoAlpha is written at OK.
  for (int s : {62, 64})
    if (CDIBSprite* sprite = WindowSprite(s)) sprite->SetAlpha(bar->value());
  RunOneFrame();
}

void TOptionForm::CbReadedClick() {
  const bool on = Find<QCheckBox>("CbReaded")->isChecked();
  Find<QSlider>("TbReaded")->setEnabled(on);
  Find<QSlider>("TbReaded2")->setEnabled(on);
}

// Serves CbRain1 and CbBgmDown alike, so it refreshes both dependent controls whichever box was
// clicked.
void TOptionForm::CbRain1Click() {
  Find<QCheckBox>("CbRain2")->setEnabled(Find<QCheckBox>("CbRain1")->isChecked());
  Find<QSlider>("TbBgmDownRate")->setEnabled(Find<QCheckBox>("CbBgmDown")->isChecked());
}

void TOptionForm::CbGuideClick() {
  const bool on = Find<QCheckBox>("CbGuide")->isChecked();
  auto* sets = Find<QComboBox>("CBoxGuide");
  for (QWidget* w : {static_cast<QWidget*>(sets), Control("BtGuide"), Control("TbSe2")}) w->setEnabled(on);
  // Switching the button sounds on with no set chosen takes the first one. The list's signal is
  // blocked, so VoiceGuideNo is written by hand.
  if (on && sets->currentIndex() < 0 && sets->count()) {
    const QSignalBlocker quiet(sets);
    sets->setCurrentIndex(0);
    VoiceGuideNo = 0;
  }
}

void TOptionForm::BtGuideClick() {
  const int set = Find<QComboBox>("CBoxGuide")->currentIndex();
  if (set < 0 || !ButtonSoundSets[set].Name) return;
  // TbSe2 is a Live row, so VolumeSe2 already holds the level on show and the test is heard at it.
  PlayOnce(CHANNEL_SYSTEM, ButtonSoundSets[set].Sounds[0], VolumeSe2);
}

// Stores the switch at once and acts on the channel. Switching on restarts just a sound that
// loops; a sound meant to play once is not started again.
void TOptionForm::CbBgmOnClick(QCheckBox* box) {
  const bool on = box->isChecked();
  auto replay = [](int channel) {
    if (Channels[channel] && Channels[channel]->GetLoop()) Channels[channel]->Play(true);
  };
  auto stop = [](int channel) {
    if (Channels[channel]) Channels[channel]->Stop();
  };
  // With the switch on, a channel that does not loop is stopped here, whereas the CbSeOn branch
  // leaves such a channel alone.
  auto replayOrStop = [&](int channel) {
    if (on && Channels[channel] && Channels[channel]->GetLoop())
      replay(channel);
    else
      stop(channel);
  };
  const QString name = box->objectName();
  if (name == "CbBgmOn") {
    VolumeBgmOn = on;
    replayOrStop(CHANNEL_BGM);
  } else if (name == "CbSeXOn") {
    VolumeSeXOn = on;
    replayOrStop(CHANNEL_SE_X);
  } else if (name == "CbSeOn") {
    VolumeSeOn = on;
    for (int c : {CHANNEL_SE, CHANNEL_SE_BGM}) on ? replay(c) : stop(c);
  }
}

// The two boxes exclude each other, yet both may be off, which an exclusive radio group would not
// allow. Unchecking the other box runs this slot again, and the first test ends that call.
void TOptionForm::CbNextVoiceClick(QCheckBox* box) {
  if (!box->isChecked()) return;
  const char* other = box->objectName() == "CbNextVoice" ? "CbAutoClick" : "CbNextVoice";
  Find<QCheckBox>(other)->setChecked(false);
}

void TOptionForm::CBoxChrVoiceChange() {
  const int i = Find<QComboBox>("CBoxChrVoice")->currentIndex();
  if (i < 0 || i >= CHARA_VOICE_MAX) return;
  // Showing the stored values must not count as an edit. The blocked slot would also have set the
  // label, so that is done by hand below.
  const QSignalBlocker quietOn(Control("CbChrVoice")), quietVol(Control("TbChrVol"));
  Find<QCheckBox>("CbChrVoice")->setChecked(EditCharaVoice[i]);
  Find<QSlider>("TbChrVol")->setValue(EditCharaVolume[i]);
  Find<QLabel>("LbChrVol")->setText(QString::number(EditCharaVolume[i]));
}

void TOptionForm::CbChrVoiceClick() {
  const int i = Find<QComboBox>("CBoxChrVoice")->currentIndex();
  if (i >= 0 && i < CHARA_VOICE_MAX) EditCharaVoice[i] = Find<QCheckBox>("CbChrVoice")->isChecked();
}

void TOptionForm::TbChrVolChange() {
  const int i = Find<QComboBox>("CBoxChrVoice")->currentIndex();
  const int value = Find<QSlider>("TbChrVol")->value();
  Find<QLabel>("LbChrVol")->setText(QString::number(value));
  if (i >= 0 && i < CHARA_VOICE_MAX) EditCharaVolume[i] = value;
}

void TOptionForm::BtChrTestClick() {
  const int i = Find<QComboBox>("CBoxChrVoice")->currentIndex();
  if (i < 0 || i >= CHARA_VOICE_MAX || !CharaVoices[i].Name) return;
  // Uses the edited volume, so a change can be heard before OK stores it.
  PlayOnce(CHANNEL_VOICE, CharaVoices[i].Sample[0], EditCharaVolume[i]);
}

void TOptionForm::RbMouseNormalClick() {
  const bool user = Find<QRadioButton>("RbMouseUser")->isChecked();
  Control("EdMouseName")->setEnabled(user);
  Control("BtMouseSelect")->setEnabled(user);
}

void TOptionForm::BtMouseSelectClick() {
  auto* edit = Find<QLineEdit>("EdMouseName");
  QString start = QString::fromStdString(ProgramFolder());
  // The chooser starts at the file named in the field, resolved to a full path, or in the
  // program's folder when the field is empty.
  if (!edit->text().isEmpty()) start = QString::fromStdString(ResolvePath(Utf8ToSjis(edit->text().toStdString()).c_str()));
  const QString chosen = ChooseFileToOpen(dialog, start, U("マウスカーソル (*.cur *.ani)"));
  GiveFocusBack();
  // A cancelled choice comes back empty and leaves the field alone. MouseName itself is written at
  // OK.
  if (!chosen.isEmpty() && QFileInfo::exists(chosen)) edit->setText(chosen);
}

void TOptionForm::CBoxWideChange() {
  // In full screen the choice is stored at once; in a window it waits for OK.
  if (Host.IsFullScreen()) DisplayRefresh = Find<QComboBox>("CBoxWide")->currentIndex();
}

void TOptionForm::BtFontClick() {
  Host.ChooseFont();
  ShowFontName(Find<QLabel>("LbFontName"));
}

void TOptionForm::CBoxKeyNameChange() {
  // The count must not exceed the entries of kKeys, since an index below it is used on that array
  // unchecked.
  ShowDefinition(Find<QComboBox>("CBoxKeyName"), Find<QComboBox>("CBoxKeyDef"), kKeys, 3);
}
void TOptionForm::CBoxKeyDefChange() {
  StoreDefinition(Find<QComboBox>("CBoxKeyName"), Find<QComboBox>("CBoxKeyDef"), kKeys, 3);
}
void TOptionForm::CBoxWheelNameChange() {
  ShowDefinition(Find<QComboBox>("CBoxWheelName"), Find<QComboBox>("CBoxWheelDef"), kWheels, 2);
}
void TOptionForm::CBoxWheelDefChange() {
  StoreDefinition(Find<QComboBox>("CBoxWheelName"), Find<QComboBox>("CBoxWheelDef"), kWheels, 2);
}

// Copies the controls into the settings, hidden rows included, then applies what the running game
// has to pick up, saves and closes. The parts further down rely on the new values, so the copying
// comes first.
void TOptionForm::BtOkClick() {
  Build();
  DisplayPage = PageControl->currentIndex();
  // A list showing no item (a value it does not offer) leaves its setting.
  if (const int rim = Find<QComboBox>("CBoxFontRim")->currentIndex(); rim >= 0) FontRim = rim;
  // Live rows already hold this value. Never rows are skipped, so the window colours keep what
  // they had, even a value outside the slider's range.
  for (const SliderRow& r : kSliders)
    if (r.write != Write::Never) *r.var = Find<QSlider>(r.name)->value() * r.scale;
  VolumePan = 0;
  for (const CheckRow& r : kChecks) *r.var = Find<QCheckBox>(r.name)->isChecked() ? 1 : 0;
  for (const RadioRow& r : kRadios)
    for (int i = 0; i < 5 && r.names[i]; ++i)
      if (Find<QRadioButton>(r.names[i])->isChecked()) *r.var = i;
  // Unlike the other lists, one without a choice stores 0 here and does not keep the old number.
  VoiceGuideNo = std::max(0, Find<QComboBox>("CBoxGuide")->currentIndex());
  DisplayRefresh = Find<QComboBox>("CBoxWide")->currentIndex() >= 0 ? Find<QComboBox>("CBoxWide")->currentIndex()
                                                                       : DisplayRefresh;
  if (const int type = Find<QComboBox>("CBoxFullType")->currentIndex(); Direct3DMode && type >= 0)
    DisplayFullType = type;

  const std::string mouseUtf8 = Find<QLineEdit>("EdMouseName")->text().toStdString();
  // A name that CP932 can't hold leaves MouseName as it was. An accepted one is cut so that its
  // terminating zero still fits.
  if (FitsCp932(mouseUtf8)) {
    const std::string cut = CutSjis(Utf8ToSjis(mouseUtf8), sizeof MouseName - 1);
    std::memcpy(MouseName, cut.c_str(), cut.size() + 1);
  } else {
    ShowMessageBox(BoxOwner::MainWindow, SJ("カーソルファイルの名前に使えない文字があります。\n前の設定のままにします。"),
                   SJ("詳細設定"), MB_OK | MB_ICONWARNING);
  }
  // MouseType was just taken from the radios, where 1 is RbMouseUser. If the typed name was
  // refused, the earlier name is used.
  Host.SetCustomCursor(MouseType == 1 ? MouseName : nullptr);

  for (int i = 0; i < CHARA_VOICE_MAX && CharaVoices[i].Name; ++i) {
    CharaVoiceOn[i] = EditCharaVoice[i] ? 1 : 0;
    CharaVoiceVolume[i] = EditCharaVolume[i];
  }
  lastCharaVoice_ = Find<QComboBox>("CBoxChrVoice")->currentIndex();
  auto* sound = Find<QComboBox>("CBoxSound");
  if (sound->currentIndex() >= 0) {
    const std::string cut = CutSjis(Utf8ToSjis(sound->currentText().toStdString()), sizeof SystemSound - 1);
    std::memcpy(SystemSound, cut.c_str(), cut.size() + 1);
  }

  if (!DisplayVoicePan && Display) {
    Display->SetScrollTarget(0);
    // The step leads back toward 0 from either side: -10 from a scroll of 0 or more, +10 from a
    // negative one.
    Display->SetScrollStep(Display->Scroll() >= 0 ? -10 : 10);
  }
  // Runs at each OK, whether the setting changed or not. The pictures are read again in the other
  // case because an earlier OK may have blackened them.
  if (WindowBlack || DebugBackgroundOff) {
    for (int s : {SPRITE_PLATE, SPRITE_WINDOW, 91, 83}) ClearLayerImage(s);
  } else {
    // Read as the message window reads them: ".bmp" before ".psd".
    char path[PARAMETER_SIZE + 16];
    // Plate and window take the pictures that the save data names at present, so a window the
    // script has changed is reloaded as it stands. Without a script just the two log pictures are
    // read again.
    if (Script) {
      Script->WindowPicturePath(SaveData.NamePlateDef.Picture, path, sizeof path, false);
      ReloadLayerImage(SPRITE_PLATE, path);
      Script->WindowPicturePath(SaveData.ActiveWindow.Picture, path, sizeof path, false);
      ReloadLayerImage(SPRITE_WINDOW, path);
    }
    ReloadLayerImage(91, "cg\\_WinLogNam.psd");
    ReloadLayerImage(83, "cg\\_WinLog.psd");
  }
  // Stands after the assignments above, so that the new values are the ones saved.
  Host.SaveSettings();
  dialog->done(QDialog::Accepted);
}
