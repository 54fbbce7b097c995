// The author's keys and dropped files on a real main form with its real dialogs,
// display, sprites and sound: what each key shows (the dialog that opens, the
// clipboard, the frame) in debug mode, and that outside it nothing happens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "app/main_form.h"
#include "app/main_window.h"
#include "engine_support.h"
#include "dialogs/forms.h"
#include "fixtures/bmp_writer.h"
#include "fixtures/psd_writer.h"
#include "fixtures/qt_app.h"
#include "fixtures/temp_dir.h"
#include "fixtures/wave_writer.h"
#include "graphics/dib.h"
#include "graphics/sprite.h"
#include "platform/boxes.h"
#include "platform/sjis.h"
#include "script/debug_flags.h"
#include "script/save_data.h"
#include "script/script.h"
#include "script/slot_menu.h"
#include "settings/settings.h"
#include "sound/ds.h"

namespace fs = std::filesystem;

namespace {
constexpr uint32_t kRoom = 0x204060;

std::string Clipboard() { return QGuiApplication::clipboard()->text().toStdString(); }

// A game at its first page: a window, a background, three standing characters
// set by one sp3_ line, a speaker and two lines of text.
class DebugKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApp();
    EnterAsProgramFolder(dir.Path());
    fs::create_directories(dir.Path() + "/scr");
    fs::create_directories(dir.Path() + "/cg");
    Put("cg/room.bmp", MakeBmp(TestPicture(1024, 600, 0xFF000000 | kRoom), BmpKind::Rgb24));
    for (const char* name : {"l", "c", "r"})
      Put(std::string("cg/") + name + ".bmp", MakeBmp(TestPicture(40, 40, 0xFF808080), BmpKind::Rgb24));
    Put("scr/test.scr", "N" + Utf8ToSjis("window 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\n"
                                         "bg room FADE_SET\r\nsp3_ l c r\r\nmsg2 花子\r\n"
                                         "「一行目」\r\n「二行目」\r\nret\r\n"));
    LoadSettingsFile();
    SystemNoActive = 1;  // frames are drawn without a focused window
    DisplayDrawWait = 4;  // and without waiting for their time
    MessageSpeed = 0;
    SelectJumpYesNo = 0;
    char program[] = "kaleno", debugWord[] = "OpenDebugMode";
    char* argv[] = {program, debugWord, nullptr};
    form = new TMainForm(2, argv, false);
    StartEngine(form);
    SaveData.Reset();
    ASSERT_TRUE(Script->LoadScript("scr\\test.scr", &SaveData, true));
    std::strcpy(SaveData.ScriptName, "test");
    RunToWait();
    SetBoxHook([this](const BoxRecord& r) {
      boxes.push_back(r.caption + ": " + r.text);
      return IDOK;
    });
  }
  void TearDown() override {
    SetBoxHook(nullptr);
    StopEngine(form);
    DebugMode = 0;
    DebugSkipToLine = 0;
    DebugBackgroundOff = DebugExtrasAllOn = 0;
    EditorPath.clear();
    EditorScrPath.clear();
    EditorJumpOption.clear();
    SlotMenu() = SlotMenuItems{};
    LoadSettingsFile();
    SaveData.Reset();
  }
  void Put(const std::string& rel, const std::string& bytes) const {
    std::ofstream(dir.Path() + "/" + rel, std::ios::binary) << bytes;
  }
  void Press(int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(form->Window, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(form->Window, &release);
    QApplication::processEvents();
  }
  // The frame as the display composes it next.
  uint32_t FramePixel(int x, int y) {
    Display->RunFrame(true, true);
    return Display->FrameBits()[y * SCREEN_WIDTH + x] & 0xFFFFFF;
  }
  void Drop(const std::vector<std::string>& files) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const std::string& f : files) urls << QUrl::fromLocalFile(QString::fromStdString(f));
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->Window, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->Window, &drop);
  }

  TempDir dir{"debug-keys"};
  TMainForm* form = nullptr;
  std::vector<std::string> boxes;
};

// What came up modally after a key, and what it showed; the dialog is then
// answered by `answer` (or closed). "none" when nothing came up.
struct ModalWatch {
  std::string seen = "none";
  std::function<void(QDialog*)> answer;
  void Arm() {
    seen = "none";
    QTimer::singleShot(0, [this] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!d) return;
      seen = d->windowTitle().toStdString();
      if (DebugForm && d == DebugForm->dialog)
        seen += " " + DebugForm->EdLine->text().toStdString() + " | " + DebugForm->MemoText() + " | " +
                DebugForm->EdSp0->text().toStdString() + DebugForm->EdSp1->text().toStdString() +
                DebugForm->EdSp2->text().toStdString();
      if (answer)
        answer(d);
      else
        d->reject();
    });
  }
};
}  // namespace

TEST_F(DebugKeys, EachKeyActsInDebugModeAndDoesNothingOutsideIt) {
  // A stand-in editor adds the words it got to a log, one start a line.
  const std::string editor = dir.Path() + "/editor.sh", editorLog = dir.Path() + "/editor.log";
  std::ofstream(editor) << "#!/bin/sh\necho \"$@\" >> \"" << editorLog << "\"\n";
  fs::permissions(editor, fs::perms::owner_all);
  EditorPath = Utf8ToSjis(editor);
  EditorScrPath = Utf8ToSjis(dir.Path() + "/scr/");
  EditorJumpOption = "-l%d %s";
  auto editorStarts = [&] {
    std::ifstream in(editorLog);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return all;
  };
  SlotMenu().CmNext.Enabled = true;  // N skips only where the next choice is on offer
  const int line = Script->GetLine();
  const std::string where = "test (" + std::to_string(line) + ")";
  ModalWatch modal;
  bool pressed = false;
  auto skip = [&] {
    return "line " + std::to_string(DebugSkipToLine) + (Script->FastForward ? " fast-forward" : "") +
           (fs::exists(dir.Path() + "/Save600.dat") ? " Save600.dat" : "");
  };

  struct Row {
    int key;
    const char* name;
    std::function<std::string()> seen;  // what the author sees afterwards
    std::string inDebug;
    std::function<void(QDialog*)> answer = nullptr;
  };
  const std::vector<Row> rows = {
      {Qt::Key_C, "C copies the line", Clipboard, where + "\r\n花子「一行目」\r\n「二行目」\r\n"},
      {Qt::Key_P, "P copies the characters as a script line", Clipboard, "sp3_cf \"l\" \"c\" \"r\"\n"},
      {Qt::Key_D, "D shows the current line", [&] { return modal.seen; },
       "デバッグ " + where + " | 花子「一行目」\n「二行目」 | clr"},
      {Qt::Key_J, "J asks for the line and skips to it", [&] { return modal.seen + ", " + skip(); },
       "スキップ先, line 3 fast-forward Save600.dat",
       [](QDialog*) {
         JumpForm->EdJump->setText("3");
         JumpForm->BtOk->click();
       }},
      {Qt::Key_N, "N skips to the next script", skip, "line 32000 fast-forward Save600.dat"},
      // The dialog forms are made when the first is wanted.
      {Qt::Key_F, "F shows the flag viewer",
       [] { return std::string(FlagForm && FlagForm->dialog->isVisible() ? "flags" : ""); }, "flags"},
      {Qt::Key_M, "M turns the extras on", [] { return std::to_string(DebugExtrasAllOn); }, "1"},
      {Qt::Key_B, "B hides the background", [&] { return std::to_string(FramePixel(500, 100)); }, "0"},
      {Qt::Key_E, "E opens the script at the line in the editor",
       [&] {
         // The editor runs on its own: after the key, give it time to start.
         for (int i = 0; i < 600 && pressed && DebugMode && editorStarts().empty(); ++i)
           std::this_thread::sleep_for(std::chrono::milliseconds(50));
         return editorStarts();
       },
       "-l" + std::to_string(line) + " " + dir.Path() + "/scr/test.scr\n"},
      // The grey of 0x204060 is 58; the negative 255 - 58 (the frame's own
      // weighting by 255/256 may take one off).
      {Qt::Key_V, "V turns the background into its grey negative",
       [&] {
         const uint32_t p = FramePixel(500, 100);
         return NearRgb(p, 0xC5C5C5, 1) ? std::string("grey negative") : std::to_string(p);
       },
       "grey negative"},
  };
  for (int debug : {0, 1}) {
    DebugMode = static_cast<uint8_t>(debug);
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(r.name) + (debug ? "" : ", outside debug mode"));
      QGuiApplication::clipboard()->setText("before");
      pressed = false;
      const std::string before = r.seen();
      modal.answer = r.answer;
      modal.Arm();
      Press(r.key);
      pressed = true;
      EXPECT_EQ(r.seen(), debug ? r.inDebug : before);
      // Back to the page for the next key.
      if (FlagForm && FlagForm->dialog->isVisible()) FlagForm->BtOkClick();
      if (Script->FastForward) Script->FastForward = 0;
      DebugSkipToLine = 0;
      fs::remove(dir.Path() + "/Save600.dat");
      if (DebugBackgroundOff) Press(Qt::Key_B);
    }
  }
  EXPECT_EQ(boxes, std::vector<std::string>{});
}

// Text after the last line feed (a speaker named before the page's text) is no
// line yet: the debug window and the copy leave it out.
TEST_F(DebugKeys, TheCurrentLineLeavesOutTextAfterTheLastLineFeed) {
  Put("scr/next.scr", "N" + Utf8ToSjis("cls\r\nmsg2 太郎\r\nret\r\n"));
  ASSERT_TRUE(Script->LoadScript("scr\\next.scr", &SaveData, true));
  std::strcpy(SaveData.ScriptName, "next");
  RunToWait();
  const std::string where = "next (" + std::to_string(Script->GetLine()) + ")";
  ModalWatch modal;
  modal.Arm();
  Press(Qt::Key_D);
  EXPECT_EQ(modal.seen, "デバッグ " + where + " |  | clr");
  Press(Qt::Key_C);
  EXPECT_EQ(Clipboard(), where + "\r\n");
}

// Files dropped on the window: a sound plays as a voice at the voice level, a
// picture stands in for the characters; outside debug mode a drop does nothing.
TEST_F(DebugKeys, DroppedSoundsAndPicturesOnlyInDebugMode) {
  fs::create_directories(dir.Path() + "/drop");
  const std::string wav = dir.Path() + "/drop/voice.WAV";
  WriteBytes(wav, PcmWave(Sine(440, 0.5, 44100 * 3, 2, 44100), 2, 44100));
  TestPicture marked(64, 64, 0xFFE0C020);
  Put("drop/pose.bmp", MakeBmp(marked, BmpKind::Rgb24));
  marked.pixels.assign(marked.pixels.size(), 0xFF20C0E0);
  Put("drop/pose.psd", MakePsd(FlatPsd(marked, false)));
  VolumeVoice = 200;
  VolumeVoOn = 1;
  CDIBSprite* stand = Sprites[12];
  // How loud the voice channel is in the mix, as RMS of 16-bit samples.
  auto voiceLevel = [] {
    std::vector<int16_t> out(4410 * 2);
    SoundDevice->Device()->Mix(reinterpret_cast<uint8_t*>(out.data()), 4410);
    return Rms(out.data(), out.size());
  };
  const double expected = 32767 * 0.5 / std::sqrt(2.0) * std::pow(10.0, VolumeTable[200] / 2000.0);

  for (int debug : {0, 1}) {
    SCOPED_TRACE(debug ? "debug mode" : "outside debug mode");
    DebugMode = static_cast<uint8_t>(debug);
    Drop({wav});
    EXPECT_EQ(Channels[CHANNEL_VOICE]->IsPlaying(), debug != 0);
    if (debug)
      EXPECT_NEAR(voiceLevel(), expected, expected * 0.1);
    else
      EXPECT_LT(voiceLevel(), 1.0);
    for (const char* picture : {"pose.bmp", "pose.psd"}) {
      SCOPED_TRACE(picture);
      stand->Release();
      Drop({dir.Path() + "/drop/" + picture});
      const uint32_t want = std::strstr(picture, "bmp") ? 0xE0C020u : 0x20C0E0u;
      EXPECT_EQ(stand->IsReady(), debug != 0);
      if (debug) {
        stand->SetPos(300, 200);
        EXPECT_TRUE(NearRgb(FramePixel(310, 210), want, 1)) << std::hex << FramePixel(310, 210);
      }
    }
    // The characters' own sprites give way to the dropped picture.
    EXPECT_EQ(Sprites[16]->IsReady(), debug == 0);
  }
}
