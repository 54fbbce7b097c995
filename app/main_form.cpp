#include "app/main_form.h"

#include <QApplication>
#include <QCursor>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <new>

#include "app/app_icon.h"
#include "app/mode_switch.h"
#include "app/main_window.h"
#include "dialogs/forms.h"
#include "files/arc_file.h"
#include "files/ascii_case.h"
#include "files/read_list.h"
#include "graphics/dib.h"
#include "graphics/pixels.h"
#include "graphics/sprite.h"
#include "platform/atomic_file.h"
#include "platform/awake.h"
#include "platform/boxes.h"
#include "platform/clock.h"
#include "platform/close_signals.h"
#include "platform/events.h"
#include "platform/modal.h"
#include "platform/paths.h"
#include "platform/qt_host.h"
#include "platform/regular_file.h"
#include "platform/sjis.h"
#include "script/debug_flags.h"
#include "script/message.h"
#include "script/save_data.h"
#include "script/script.h"
#include "settings/chara_voice.h"
#include "settings/random.h"
#include "settings/settings.h"
#include "sound/ds.h"
#include "sound/vorbis.h"

namespace {
// A cursor file is a few kilobytes; anything far larger is no cursor.
constexpr size_t kMaxCursorFile = 16u << 20;

// The files written whole through a temporary file: save slots, the read
// registry and this program's settings.
bool KeptForThePlayer(std::string_view name) {
  if (name == SettingsFileName()) return true;
  // "Save%03d.dat" and "SaveXXX.dat", in any letter case.
  std::string n(name);
  for (char& c : n) c = FoldAsciiLetter(c);
  if (n.size() != 11 || n.compare(0, 4, "SAVE") != 0 || n.compare(7, 4, ".DAT") != 0) return false;
  const std::string_view number = std::string_view(n).substr(4, 3);
  return number == "XXX" || std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The form whose window answers the engine's requests (settings/host.h).
TMainForm* g_hostForm = nullptr;

void HostSetCaption(const char* sjis) {
  QString title = QString::fromStdString(SjisToUtf8(sjis));
  g_hostForm->Window->setWindowTitle(title);
  QApplication::setApplicationDisplayName(QString());
  QApplication::setApplicationName(title);
}

void HostInvalidate() { g_hostForm->Window->update(); }

void HostClose() {
  // Deferred: the close may be asked from deep inside a statement.
  QTimer::singleShot(0, g_hostForm->Window, [w = g_hostForm->Window] { w->close(); });
}

bool HostIsActiveWindow() { return g_hostForm->Window && g_hostForm->Window->isActiveWindow(); }

bool HostApplicationActive() { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

void HostChooseFont() { g_hostForm->MnFontClick(); }
void HostSetCustomCursor(const char* fileName) { g_hostForm->SetCustomCursor(fileName); }
bool HostIsFullScreen() { return !g_hostForm->MnWindowChecked; }

void InstallWindowHost(TMainForm* form) {
  g_hostForm = form;
  Host.SetCaption = HostSetCaption;
  Host.Invalidate = HostInvalidate;
  Host.Close = HostClose;
  Host.IsActiveWindow = HostIsActiveWindow;
  Host.ApplicationActive = HostApplicationActive;
  Host.MnTitleClick = [] { g_hostForm->MnTitleClick(); };
  Host.CmDispClick = [] { g_hostForm->CmDispClick(); };
  Host.SaveSettings = [] { return g_hostForm->SaveSettings(); };
  Host.ChooseFont = HostChooseFont;
  Host.SetCustomCursor = HostSetCustomCursor;
  Host.IsFullScreen = HostIsFullScreen;
}

void RemoveWindowHost(TMainForm* form) {
  if (g_hostForm != form) return;
  g_hostForm = nullptr;
  const THost none = DefaultHost();
  Host.SetCaption = none.SetCaption;
  Host.Invalidate = none.Invalidate;
  Host.Close = none.Close;
  Host.IsActiveWindow = none.IsActiveWindow;
  Host.ApplicationActive = none.ApplicationActive;
  Host.MnTitleClick = none.MnTitleClick;
  Host.CmDispClick = none.CmDispClick;
  Host.SaveSettings = none.SaveSettings;
  Host.ChooseFont = none.ChooseFont;
  Host.SetCustomCursor = none.SetCustomCursor;
  Host.IsFullScreen = none.IsFullScreen;
}

// The first 1024x600 mode, or with Direct3D a wide one that scales well.
void PickFullScreenMode() {
  DisplayRefresh = 0;
  for (int i = 0; i < kDisplayModeCount; ++i) {
    const DisplayMode& m = DisplayModeTable[i];
    if (m.width == 1024 && m.height == 600) {
      DisplayRefresh = i;
      return;
    }
    if (Direct3DMode && ((m.width == 1280 && (m.height == 720 || m.height == 768)) ||
                         (m.width == 1600 && m.height == 900))) {
      DisplayRefresh = i;
      DisplayFullType = 1;
      return;
    }
  }
}

void ReleaseAllChannels() {
  for (auto* ch : Channels)
    if (ch) ch->Release();
}
}  // namespace

TMainForm::TMainForm(int argc, char** argv, bool gdiBuild) {
  if (gdiBuild) {
    GdiRequested = 1;
    programName_ = "kaleno_gdi";
  }
  DebugMode = 0;
  // Whole words, case-sensitive, later words win; an empty word ends the scan.
  for (int i = 1; i < argc && argv[i] && argv[i][0]; ++i) {
    if (strcmp(argv[i], "OpenDebugMode") == 0)
      DebugMode = 1;
    else if (strcmp(argv[i], "CloseDebugMode") == 0)
      DebugMode = 0;
    else if (strcmp(argv[i], "GDIMode") == 0)
      GdiRequested = 1;
  }
  SeedEngineRandom(static_cast<uint32_t>(time(nullptr)));
  Window = new MainWindow(this);
  Window->setAcceptDrops(DebugMode != 0);
  SetMainWindowWidget(Window);
  // Qt reports every state (inactive, hidden, suspended); the hooks want the edges.
  QObject::connect(qApp, &QGuiApplication::applicationStateChanged, Window,
                   [this, active = QGuiApplication::applicationState() == Qt::ApplicationActive](
                       Qt::ApplicationState state) mutable {
                     const bool now = state == Qt::ApplicationActive;
                     if (now == active) return;
                     active = now;
                     if (now)
                       AppActivate();
                     else
                       AppDeactivate();
                   });
  InstallWindowHost(this);
}

TMainForm::~TMainForm() {
  RemoveWindowHost(this);
  SetMainWindowWidget(nullptr);
  delete Window;
}

void TMainForm::FormCreate() {
  // A reader in automatic play touches nothing: the screen saver is held off
  // for the life of the program (where the desktop offers that).
  InhibitScreenSaver(programName_, "ゲームの画面を表示中");
  const QIcon icon = MakeAppIcon();
  QApplication::setWindowIcon(icon);
  Window->setWindowIcon(icon);
  Window->setFixedSize(1024, 600);
  Window->CentreOnScreen();
  MmxEnabled = ProbeCpu() ? 1 : 0;
  Post(&TMainForm::InitializeGame);
  BuildMessageFonts();
}

void TMainForm::FormShow() {
  // The voice table comes first: it decides how many per-character keys the
  // settings file has.
  int badLine = 0;
  if (LoadCharaVoiceFile(&badLine) == CharaVoiceFileResult::Damaged) {
    std::string text = std::string(SJ("キャラクター音声表が読めません\n")) + CHARA_VOICE_FILE;
    if (badLine > 0) text += " " + std::to_string(badLine) + SJ("行目");
    ShowVersionError(text);
  }
  EnumerateFullScreenModes();
  if (LoadSettings() == 0) SwitchDisplayMode(false, true);
  EnumSoundDevices();
}

int TMainForm::LoadSettings() {
  const int windowed = LoadSettingsFile();
  // The button-sound sets are the game's: an index past them takes the first.
  if (VoiceGuideNo >= ButtonSoundSetCount()) VoiceGuideNo = 0;
  return windowed;
}

bool TMainForm::SaveSettings() {
  bool ok = SaveSettingsFile(Display ? Display->IsWindowed() : true);
  if (!ok) {
    std::string text = std::string(SJ("設定ファイルが保存できません\n")) + Utf8ToSjis(SettingsFileName());
    ShowVersionError(text);
  }
  return ok;
}

void TMainForm::StopStartup(const char* messageSjis, bool close) {
  ShowVersionError(messageSjis);
  Terminating = 1;
  if (close) Close();
}

void TMainForm::Post(void (TMainForm::*step)()) {
  PostToMainLoop([this, step] {
    std::exception_ptr error;
    try {
      (this->*step)();
    } catch (...) {
      error = std::current_exception();
    }
    if (error) StopOnException(error);
  });
}

void TMainForm::StopOnException(std::exception_ptr error) {
  // First, so that the pumps and waits under the box do no more.
  Terminating = 1;
  if (stoppedByException_) return;
  stoppedByException_ = true;
  ShowVersionError(ExceptionText(error));
}

std::string ExceptionText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return SJ("メモリが足りません");
  } catch (const std::exception& e) {
    return Utf8ToSjis(e.what());
  } catch (...) {
  }
  return SJ("予期しないエラーが発生しました");
}

void TMainForm::InitializeGame() {
  // Stopped before it began (a failure while the window was being made).
  if (Terminating) return;
  int windowed = LoadSettings();
  // Linux has no drive to select; the program folder is made current.
  if (!ChangeToProgramFolder()) {
    StopStartup(SJ("フォルダが変更できません"), false);
    return;
  }
  // A save killed before its rename leaves its temporary file behind.
  RemoveStaleTemporaryFiles(ProgramFolder(), KeptForThePlayer);
  Display = new CDIB;
  if (!Display->Init(Window, GdiRequested != 0)) {
    Terminating = 1;
    Close();
    return;
  }
  WMPowerBroadcast();
  if (DisplayRefresh < 0) PickFullScreenMode();
  if (windowed == 0) SwitchDisplayMode(false, true);
  SetCaption(Direct3DMode ? SJ("カレノ　") : SJ("カレノ GDI"));

  Script = new CScript;
  CreateSprites();

  VorbisCodec = new CVorbis;
  if (!VorbisCodec->Load("Vorbis.acm"))
    ShowVersionError(SJ("Vorbis ACM が初期化できません"));
  SoundDevice = new CDS;
  if (!SoundDevice->Open(Window, DSSCL_PRIORITY, 2, 44100, 16))
    ShowVersionError(SJ("Direct Sound が使用できません"));
  for (int i = 0; i < CHANNEL_COUNT; ++i) Channels[i] = new CDSB(i);

  ScriptArc = new CArcFile;
  if (!ScriptArc->Open("scr.dat", true) && !DebugMode)
    ShowVersionError(std::string(SJ("データファイルが読めません\n")) + "scr.dat");
  ScriptArc->OpenPatch("scr2.dat", true);
  ImageArc = new CArcFile;
  if (!ImageArc->Open("cg.dat", true) && !DebugMode)
    ShowVersionError(std::string(SJ("データファイルが読めません\n")) + "cg.dat");
  ImageArc->OpenPatch("cg2.dat", true);

  WaveArc = new CArcFile;
  bool waveOpen = WaveArc->Open("wav.dat", false);
  if (DebugMode || waveOpen) {
    WaveArc->OpenPatch("wav2.dat", false);
  } else {
    EnsureDialogForms();
    std::string root = DrvForm ? DrvForm->ShowModalForRoot() : std::string();
    if (root.empty() || !WaveArc->Open((root + "image\\wav.dat").c_str(), false)) {
      StopStartup((std::string(SJ("データファイルが読めません\n")) + "wav.dat").c_str(), false);
      return;
    }
    WaveArc->OpenPatch((root + "image\\wav2.dat").c_str(), false);
  }

  ReadList.Load("SaveXXX.dat");

  if (!Script->LoadScript("scr\\_Open.scr", &SaveData, true) && !DebugMode) {
    StopStartup(SJ("シナリオが初期化できません"), false);
    return;
  }
  Script->SetAutoMode(false);
  Script->SetSkipMode(false);

  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen || screen->size().width() < 1024 || screen->size().height() < 600 || screen->depth() < 15) {
    StopStartup(SJ("デスクトップを 1024 × 600 ハイカラー以上にして下さい"), true);
    return;
  }
  Display->SetWindowed(windowed != 0);
  BuildMessageFonts();
  SetCustomCursor(MouseType != 0 && MouseName[0] ? MouseName : nullptr);
  Post(&TMainForm::RunMainLoop);
  Invalidate();
}

void TMainForm::RunMainLoop() {
  // The loop may have been started from inside a pump's dispatch (a timer tick
  // during start-up); it is the base level, so the timer may pump again.
  if (Script) Script->PumpRunning = false;
  mainLoopStarted_ = true;
  for (;;) {
    ProcessPendingMessages();
    if (Terminating) return;
    if (!IsActiveWindow() && !SystemNoActive) {
      SleepMs(100);
      continue;
    }
    const int result = Script->ExecuteStatement();
    // Stopped inside the statement (a quit, the session's end, an exception):
    // whatever had to be kept is kept already.
    if (Terminating) return;
    if (result == 0) {
      // The script ended the program (an error, say): the read marks of the run
      // and the settings are kept; the game state is not saved.
      SaveQuitFiles(true);
      Terminating = 1;
      Close();
      return;
    }
    if (!ReturnToTitle) continue;
    ReturnToTitle = 0;
    DebugIgnoreBranches = 0;
    DebugAutoSelect = 0;
    if (DroppedScript) {
      // The dropped script goes on with the game state as it is.
      DroppedScript = 0;
      for (int i = 0; i < 30; ++i)
        if (Sprites[i]) Sprites[i]->Release();
    } else {
      Script->LoadScript("scr\\_Open.scr", &SaveData, true);
      new (&SaveData) tagSAVE_DATA();
      ForceFaceWindow = 0;
      for (auto* sprite : Sprites)
        if (sprite) sprite->Release();
    }
    if (Display) Display->SetScroll(0);
    Script->SetAutoMode(false);
    Script->SetSkipMode(false);
    Script->FastForward = 0;
    for (auto& name : SaveData.SlotName) name[0] = 0;
    SaveData.Flags[FLAG_READ_MARKS_OFF] = 0;
    SaveData.Flags[FLAG_DARKEN] = 0;
    ReleaseAllChannels();
    Script->PresentFrame();
  }
}

bool TMainForm::FormCloseQuery() {
  if (Terminating) return true;
  int r = ShowMessageBox(BoxOwner::MainWindow, SJ("本当に終了してもよろしいですか？"), SJ("確認"),
                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  if (r != IDYES) return false;
  SaveQuitFiles(true);
  Terminating = 1;
  return true;
}

void TMainForm::SaveQuitFiles(bool report) {
  // The program ends from here on: a signal now ends it at once.
  StopWatchingCloseSignals();
  // A settings file that cannot be written does not stop the quit; the read
  // registry is still saved.
  if (report) {
    SaveSettings();
  } else if (!SaveSettingsFile(Display ? Display->IsWindowed() : true)) {
    fprintf(stderr, "%s: the settings file could not be written\n", programName_);
  }
  if (!ReadList.Save("SaveXXX.dat")) {
    if (report)
      ShowVersionError(std::string(SJ("既読ファイルが保存できません\n")) + "SaveXXX.dat");
    else
      fprintf(stderr, "%s: SaveXXX.dat could not be written\n", programName_);
  }
}

void TMainForm::EndSession() {
  StopWatchingCloseSignals();
  // Before start-up has loaded the registry there is nothing of the player's to
  // keep (an empty registry written now would replace the real one); after a
  // stop or a quit everything is kept already.
  if (!Terminating && mainLoopStarted_) SaveQuitFiles(false);
  Terminating = 1;
  // Nobody is left to answer: boxes, dialogs and the menu up now are
  // dismissed (their loops end when this returns), and any the statement
  // still opens ends at once; then the window closes.
  EndModalWindows();
  Close();
}

void TMainForm::FormDestroy() {
  ReleaseScreenSaver();
  AllowSleep();
  RestoreDesktopMode();
  delete Script;
  Script = nullptr;
  for (auto*& ch : Channels) {
    delete ch;
    ch = nullptr;
  }
  delete SoundDevice;
  SoundDevice = nullptr;
  DeleteSprites();
  delete Display;
  Display = nullptr;
  delete VorbisCodec;
  VorbisCodec = nullptr;
  delete ScriptArc;
  delete ImageArc;
  delete WaveArc;
  ScriptArc = ImageArc = WaveArc = nullptr;
}

void TMainForm::BuildMessageFonts() {
  MessageFonts[0] = CreateMessageFont(28);
  MessageFonts[1] = CreateMessageFont(MessageTextSize(SaveData.Flags[FLAG_TEXT_SIZE]));
  MessageFonts[2] = CreateMessageFont(24);
  MessageFonts[3] = CreateMessageFont(14);
}

void TMainForm::SetCustomCursor(const char* fileName) {
  // A file Qt cannot read (an animated ".ani", a missing file) leaves the arrow.
  // Read by us, so that a named pipe of that name cannot hold the program.
  QPixmap picture;
  std::string bytes;
  if (fileName && *fileName && ReadRegularFile(ResolvePath(fileName), &bytes, kMaxCursorFile))
    picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<uint>(bytes.size()));
  if (picture.isNull())
    Window->unsetCursor();
  else
    Window->setCursor(QCursor(picture));
}

void TMainForm::SwitchDisplayMode(bool window, bool updateChecks) {
  if (Display) {
    if (!Display->IsDeviceWindowed()) return;
    if (Sprites[CAPTURE_LAYER]) Sprites[CAPTURE_LAYER]->Release();
    Display->Freeze(true);
  }
  if (window) {
    RestoreDesktopMode();
    if (Window->CoversScreen()) Window->ShowAsWindow();
    if (updateChecks) MnWindowChecked = true;
  } else {
    // A refresh index that names no filled mode takes the start-up pick.
    if (DisplayRefresh < 0 || DisplayRefresh >= DisplayModeCount) PickFullScreenMode();
    int32_t w = 1024, h = 600;
    if (DisplayRefresh < DisplayModeCount) {
      w = DisplayModeTable[DisplayRefresh].width;
      h = DisplayModeTable[DisplayRefresh].height;
    }
    Window->CoverScreen();
    EnterFullScreenMode(w, h);
    Window->SetVirtualSize(w, h);
    if (updateChecks) MnWindowChecked = false;
  }
  if (window) Window->SetVirtualSize(1024, 600);
  Post(&TMainForm::ResumeDisplay);
  Invalidate();
}

void TMainForm::AppActivate() {
  if (!MnWindowChecked) SwitchDisplayMode(false, false);
  if (Script) Script->ActivationNotice = 1;
}

void TMainForm::AppDeactivate() {
  if (!MnWindowChecked) SwitchDisplayMode(true, false);
  if (Script) Script->ActivationNotice = 0;
}

void TMainForm::WMPowerBroadcast() {
  if (Direct3DMode)
    BlockSleep(ProgramBaseName().c_str(), "このゲームはスリープ（スタンバイ）にできません。ゲームを終了して下さい。");
  else
    AllowSleep();
}

void TMainForm::ResumeDisplay() {
  if (Display) Display->Freeze(false);
}

void TMainForm::CmDispClick() {
  if (!Display) return;
  Display->SetWindowed(!Display->IsWindowed());
  SwitchDisplayMode(Display->IsWindowed(), true);
}
