#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/main_form.h"
#include "files/read_list.h"
#include "fixtures/ini_value.h"
#include "fixtures/qt_app.h"
#include "fixtures/setting_ranges.h"
#include "fixtures/temp_dir.h"
#include "graphics/dib.h"
#include "platform/boxes.h"
#include "platform/sjis.h"
#include "settings/settings.h"

namespace fs = std::filesystem;

namespace {

// What the program writes into an empty folder: every written section in order
// with its defaults (no "Editor" outside debug mode, 11 character entries).
const char kFreshFile[] = R"([Display]
Page=0
Window=1
Time=0
Date=0
TimeTop=0
DrawWait=3
VoicePan=1
Refresh=-1
FullType=0
[Font]
Name=ＭＳ ゴシック
Style=0
Rim=0
[User]
Name=
Family=
[Message]
Speed=0
Readed=1
ReadedLumi=128
ReadedLumi2=128
MojiType=0
RetPosi=0
[Skip2]
Cancel=1
Unread=1
Wait=5
[Select]
Unread=1
Selected=1
JumpYesNo=1
[Skip]
WaitPre=5
Wait=51
Voice=0
Effect=0
Cancel=1
Unread=1
[Window]
Red=0
Green=0
Blue=0
Alpha=128
Guide=1
Drag=1
Window=1
Board=1
Icon=1
Black=0
[Volume]
Bgm=100
Se=100
Se2=100
Voice=100
Pan=10
SeX=100
BgmOn=1
SeOn=1
Se2On=1
VoOn=1
SeXOn=1
SexOff=0
[Voice]
Next=0
Rate=0
Guide=1
GuideNo=0
AutoClick=1
[Bgm]
AllBgm=0
BgmDown=1
BgmDownRate=2
[Key]
Repeat=2
Context=1
Space=1
Enter=0
Esc=1
[Save]
OverWriteCheck=1
Recall=0
SamWin=1
SamSaveBig=1
LoadNew=1
SaveNew=0
[Effect]
Speed=-4
ClickCancel=0
WaitCancel=0
[Log]
Lumi=160
Exit=1
Cg=1
Bgm=1
Voice=1
Icon=0
Wheel=1
Old=1
WindowOff=1
LumiCancel=1
[Movie]
Play=1
[System]
NoActive=0
Sound=プライマリ サウンド ドライバ
[Wheel]
UoDown=0
ShiftUoDown=1
[CharaVoice]
0=1
1=1
2=1
3=1
4=1
5=1
6=1
7=1
8=1
9=1
10=1
[CharaVolume]
0=255
1=255
2=255
3=255
4=255
5=255
6=255
7=255
8=255
9=255
10=255
[Mouse]
Type=0
Name=
[Novel]
NovelRate=128
NovelSpd=3
NovelDisp=1
NovelMoji=1
NovelPage=0
)";

// UTF-8 text with LF lines as the file holds it: Shift-JIS with CR LF.
std::string FileText(const std::string& utf8) {
  std::string out;
  for (char c : Utf8ToSjis(utf8)) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A program folder with a main form, no display device and debug mode off.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApp();
    EnterAsProgramFolder(dir_.Path());
    DebugMode = 0;
    CharaVoiceEntries = 11;
    form_ = std::make_unique<TMainForm>(1, KalenoArgv(), false);
  }
  void TearDown() override {
    SetBoxHook(nullptr);
    delete Display;
    Display = nullptr;
    DebugMode = 0;
    CharaVoiceEntries = 11;
  }
  std::string Ini() const { return dir_.Path() + "/kaleno.ini"; }
  // The value of one key line of the written file.
  std::string Written(const std::string& section, const std::string& key) const {
    return IniValue(ReadAll(Ini()), section, key);
  }

  TempDir dir_{"settings"};
  std::unique_ptr<TMainForm> form_;
};

TEST_F(Settings, AFreshFileHoldsTheSectionsInOrderWithTheirDefaults) {
  EXPECT_EQ(form_->LoadSettings(), 1);
  EXPECT_EQ(DisplayRefresh, -1);
  EXPECT_EQ(FontName, Utf8ToSjis("ＭＳ ゴシック"));
  EXPECT_STREQ(SystemSound, Utf8ToSjis("プライマリ サウンド ドライバ").c_str());
  ASSERT_TRUE(form_->SaveSettings());
  EXPECT_EQ(ReadAll(Ini()), FileText(kFreshFile));
  // The static values are the defaults too: a second save of a fresh run matches.
  EXPECT_EQ(KoukandoAlpha, 128);
  EXPECT_EQ(NijiRain1, 1);
  EXPECT_EQ(NijiRain2, 0);
}

// Every written key is read back into its variable: a file where every value
// differs from its default (and stays in its range), loaded and written fresh,
// comes out the same. The game has one button-sound set: GuideNo has one value.
TEST_F(Settings, EveryWrittenKeyIsReadBack) {
  std::istringstream in(kFreshFile);
  std::string line, changed;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    if (!line.empty() && line[0] != '[' && eq != std::string::npos && line != "GuideNo=0") {
      std::string v = line.substr(eq + 1);
      char* end = nullptr;
      long n = strtol(v.c_str(), &end, 10);
      if (v == "0") v = "1";
      else if (v == "1") v = "0";
      else if (!v.empty() && *end == 0) v = std::to_string(n > 0 ? n - 1 : n + 1);
      else v = "Ｚz";
      line = line.substr(0, eq + 1) + v;
    }
    changed += line + "\n";
  }
  WriteAll(Ini(), FileText(changed));
  int windowed = form_->LoadSettings();
  EXPECT_EQ(windowed, 0);
  Display = new CDIB;
  Display->SetWindowed(windowed != 0);
  fs::remove(Ini());
  ASSERT_TRUE(form_->SaveSettings());
  EXPECT_EQ(ReadAll(Ini()), FileText(changed));
}

TEST_F(Settings, EffectSpeedOldValuesAreConvertedAndWrittenBackConverted) {
  struct Case {
    int read, speed;
  } cases[] = {{20, -3}, {0, 0},   {-7, -7}, {65, 0},  {1000, 0}, {64, -1}, {33, -1}, {32, -2},
               {25, -2}, {24, -3}, {17, -3}, {16, -4}, {13, -4},  {12, -5}, {9, -5},  {8, -6},
               {7, -6},  {6, -7},  {5, -7},  {4, -8},  {3, -9},   {2, -10}, {1, -11}, {-11, -11},
               // Slower than the slowest there is: the slowest.
               {-12, -11}, {INT32_MIN, -11}, {INT32_MAX, 0}};
  for (auto& c : cases) {
    WriteAll(Ini(), "[Effect]\r\nSpeed=" + std::to_string(c.read) + "\r\n");
    form_->LoadSettings();
    EXPECT_EQ(EffectSpeed, c.speed) << c.read;
    ASSERT_TRUE(form_->SaveSettings());
    EXPECT_EQ(Written("Effect", "Speed"), std::to_string(c.speed)) << c.read;
  }
}

TEST_F(Settings, HandWrittenFilesFollowTheProfileRules) {
  WriteAll(Ini(), FileText(
                      "; written by hand\n"
                      "[display]\n"
                      "window = 0\n"
                      "DRAWWAIT=0x2\n"
                      "Time=$2\n"
                      "TimeTop=3x\n"  // junk: the default
                      "Page=4\n"
                      "page=5\n"      // repeated: the first wins
                      "[KEY]\n"
                      "Space=0x1\n"
                      "Enter= -1 \n"  // any value but 0 is cancel
                      "[User]\n"
                      "Name=\"ゆう \"\n"  // quotes removed, the space inside kept
                      "Family='山田'\n"
                      "[Koukando]\n"
                      "Alpha=200\n"
                      "[Niji]\n"
                      "Rain1=0\n"
                      "Rain2=1\n"
                      "[Editor]\n"
                      "Path=C:\\editor.exe\n"
                      "[Mine]\n"
                      "Keep=me\n"));
  EXPECT_EQ(form_->LoadSettings(), 0);
  EXPECT_EQ(DisplayDrawWait, 2);
  EXPECT_EQ(DisplayTime, 2);
  EXPECT_EQ(DisplayTimeTop, 0);
  EXPECT_EQ(DisplayPage, 4);
  EXPECT_EQ(KeySpace, 1);
  EXPECT_EQ(KeyEnter, 1);
  EXPECT_STREQ(UserName, Utf8ToSjis("ゆう ").c_str());
  EXPECT_STREQ(UserFamily, Utf8ToSjis("山田").c_str());
  EXPECT_EQ(KoukandoAlpha, 200);
  EXPECT_EQ(NijiRain1, 0);
  EXPECT_EQ(NijiRain2, 1);
  EXPECT_EQ(EditorPath, "C:\\editor.exe");

  // The player went back to window mode and changed things; outside debug mode
  // the editor keys stay as the file has them.
  Display = new CDIB;
  Display->SetWindowed(true);
  KoukandoAlpha = 50;
  NijiRain1 = 1;
  EditorPath = "other";
  EditorScrPath = "scr";
  ASSERT_TRUE(form_->SaveSettings());
  std::string text = ReadAll(Ini());
  EXPECT_EQ(text.rfind("; written by hand\r\n[display]\r\nwindow=1\r\nDRAWWAIT=2\r\nTime=2\r\nTimeTop=0\r\nPage=4\r\npage=5\r\n", 0), 0u)
      << text;
  EXPECT_NE(text.find("[Koukando]\r\nAlpha=200\r\n"), std::string::npos);
  EXPECT_NE(text.find("[Niji]\r\nRain1=0\r\nRain2=1\r\n"), std::string::npos);
  EXPECT_NE(text.find("[Editor]\r\nPath=C:\\editor.exe\r\n[Mine]\r\nKeep=me\r\n"), std::string::npos);
  EXPECT_EQ(Written("User", "Name"), Utf8ToSjis("ゆう "));

  // In debug mode the editor keys are written from the debug window's fields.
  DebugMode = 1;
  ASSERT_TRUE(form_->SaveSettings());
  EXPECT_EQ(Written("Editor", "Path"), "other");
  EXPECT_EQ(Written("Editor", "Scr Path"), "scr");
  EXPECT_EQ(Written("Editor", "Jump Option"), "");
  EXPECT_EQ(Written("Mine", "Keep"), "me");
}

// What the program does not know is kept byte for byte: comments, blank lines,
// sections and keys of others, a repeated key, LF line ends, odd spacing and a
// last line without its end. Only the line of a changed value changes.
TEST_F(Settings, WhatTheProgramDoesNotKnowSurvivesASaveByteForByte) {
  std::string file = FileText(kFreshFile);
  auto insertAfter = [&](const std::string& anchor, const std::string& bytes) {
    const size_t at = file.find(anchor);
    ASSERT_NE(at, std::string::npos) << anchor;
    file.insert(at + anchor.size(), bytes);
  };
  insertAfter("[Display]\r\n", FileText("; 画面の設定\n"));
  insertAfter("Page=0\r\n", "  Extra =  spaced value  \n\r\n");
  insertAfter("[Volume]\r\n", "Master=7\n");
  insertAfter("Bgm=100\r\n", "bgm=5\r\n; the first Bgm counts\r\n");
  insertAfter("[Font]\r\n", FileText("名前=値\n"));
  file = "; kaleno settings\r\n\r\nloose=before any section\r\n[Other Game]\r\nBgm=1\r\n\r\n" + file +
         FileText("[ゲーム]\n鍵=値\n") + "[Tail]\r\nLast=1";
  WriteAll(Ini(), file);

  form_->LoadSettings();
  EXPECT_EQ(VolumeBgm, 100);
  ASSERT_TRUE(form_->SaveSettings());
  EXPECT_EQ(ReadAll(Ini()), file) << "nothing changed, nothing moved";

  VolumeBgm = 7;
  ASSERT_TRUE(form_->SaveSettings());
  std::string expected = file;
  const size_t bgm = expected.find("[Volume]\r\nMaster=7\nBgm=100\r\n");
  ASSERT_NE(bgm, std::string::npos);
  expected.replace(expected.find("Bgm=100", bgm), 7, "Bgm=7");
  EXPECT_EQ(ReadAll(Ini()), expected);
}

TEST_F(Settings, LongTextsAreCutToTheirBuffersOnACharacterBoundary) {
  std::string kana600;
  for (int i = 0; i < 600; ++i) kana600 += "あ";
  WriteAll(Ini(), FileText("[User]\nName=aあいうえおか\nFamily=あいうえおかき\n[System]\nSound=" + kana600 +
                           "\n[Mouse]\nName=a" + kana600 + "\n"));
  form_->LoadSettings();
  EXPECT_STREQ(UserName, Utf8ToSjis("aあいうえお").c_str());
  EXPECT_STREQ(UserFamily, Utf8ToSjis("あいうえおか").c_str());
  EXPECT_EQ(strlen(SystemSound), 1022u);
  EXPECT_EQ(std::string(SystemSound), Utf8ToSjis(kana600).substr(0, 1022));
  EXPECT_EQ(strlen(MouseName), 255u);
  EXPECT_EQ(std::string(MouseName), Utf8ToSjis("a" + kana600).substr(0, 255));
}

TEST_F(Settings, TheCharacterTableDecidesHowManyVoiceKeysThereAre) {
  WriteAll(Ini(), "[CharaVoice]\r\n0=0\r\n2=0\r\n3=0\r\n[CharaVolume]\r\n1=7\r\n3=9\r\n");
  CharaVoiceEntries = 3;
  CharaVoiceOn[3] = 1;
  CharaVoiceVolume[3] = 255;
  form_->LoadSettings();
  EXPECT_EQ(CharaVoiceOn[0], 0);
  EXPECT_EQ(CharaVoiceOn[1], 1);
  EXPECT_EQ(CharaVoiceOn[2], 0);
  EXPECT_EQ(CharaVoiceVolume[1], 7);
  EXPECT_EQ(CharaVoiceOn[3], 1) << "entry 3 is not in the table";
  EXPECT_EQ(CharaVoiceVolume[3], 255);
  fs::remove(Ini());
  ASSERT_TRUE(form_->SaveSettings());
  std::string text = ReadAll(Ini());
  EXPECT_NE(text.find("[CharaVoice]\r\n0=0\r\n1=1\r\n2=0\r\n[CharaVolume]\r\n0=255\r\n1=7\r\n2=255\r\n[Mouse]"),
            std::string::npos)
      << text;
}

// Every number is held to what the program gives it when the file is read, so
// no screen and no reader meets a value it was not made for, and the file is
// written back held: the ends of its range and the values just past them, the
// ends of int and -1 (an old positive effect speed is converted first). A value
// set in memory past its range is written held too. "Koukando" is never
// written: the file keeps what the player put there.
TEST_F(Settings, EveryNumberIsHeldToItsRangeOnReadingAndOnWriting) {
  for (const SettingRange& r : kSettingRanges) {
    const bool written = std::string(r.section) != "Koukando";
    const int64_t values[] = {INT32_MIN, int64_t{r.lo} - 1, r.lo, -1, 0, r.hi, int64_t{r.hi} + 1, INT32_MAX};
    for (int64_t v : values) {
      if (v < INT32_MIN || v > INT32_MAX) continue;
      SCOPED_TRACE(std::string(r.section) + "/" + r.key + "=" + std::to_string(v));
      const std::string text = std::to_string(v);
      const int32_t held = r.Held(r.var == &EffectSpeed ? ConvertEffectSpeed(static_cast<int32_t>(v)) : v);
      WriteAll(Ini(), "[" + std::string(r.section) + "]\r\n" + r.key + "=" + text + "\r\n");
      form_->LoadSettings();
      EXPECT_EQ(*r.var, held);
      ASSERT_TRUE(form_->SaveSettings());
      EXPECT_EQ(Written(r.section, r.key), written ? std::to_string(held) : text);
    }
    if (!written) continue;
    SCOPED_TRACE(std::string(r.section) + "/" + r.key + " set in memory");
    const int32_t kept = *r.var;
    *r.var = INT32_MIN;
    ASSERT_TRUE(form_->SaveSettings());
    EXPECT_EQ(Written(r.section, r.key), std::to_string(r.Held(INT32_MIN)));
    *r.var = kept;
  }
}

// A settings file that cannot be written: one box, the old file whole, and a quit
// confirmed with Yes still completes. A named pipe in its place is neither read
// (that would wait for a writer for good) nor written through.
TEST_F(Settings, AFailedWriteIsReportedOnceAndTheQuitCompletes) {
  enum Way { ReadOnlyFolder, FileSizeLimit, DirectoryInPlace, PipeInPlace };
  for (Way way : {ReadOnlyFolder, FileSizeLimit, DirectoryInPlace, PipeInPlace}) {
    SCOPED_TRACE(way);
    TempDir dir("settings-fail");
    EnterAsProgramFolder(dir.Path());
    std::string ini = dir.Path() + "/kaleno.ini";
    std::string old = "[Display]\r\nPage=5\r\n[Mine]\r\nKeep=me\r\n" + std::string(200, ';') + "\r\n";
    rlimit oldLimit{};
    getrlimit(RLIMIT_FSIZE, &oldLimit);
    if (way == ReadOnlyFolder) {
      // Root writes into read-only folders anyway.
      if (geteuid() == 0) continue;
      WriteAll(ini, old);
      chmod(dir.Path().c_str(), 0555);
    } else if (way == FileSizeLimit) {
      // Works as root too: the temporary file cannot grow past 64 bytes.
      WriteAll(ini, old);
      signal(SIGXFSZ, SIG_IGN);
      rlimit small = oldLimit;
      small.rlim_cur = 64;
      setrlimit(RLIMIT_FSIZE, &small);
    } else if (way == DirectoryInPlace) {
      fs::create_directory(ini);
    } else {
      ASSERT_EQ(mkfifo(ini.c_str(), 0644), 0);
    }

    TMainForm form(1, KalenoArgv(), false);
    std::vector<BoxRecord> boxes;
    SetBoxHook([&](const BoxRecord& r) {
      boxes.push_back(r);
      return r.type & MB_YESNO ? IDYES : IDOK;
    });
    ReadList.Clear();
    ReadList.BeginScript("scr\\_Open.scr");
    ReadList.Register("scr\\_Open.scr", 0, 10);
    EXPECT_TRUE(form.FormCloseQuery());
    ReadList.Clear();
    setrlimit(RLIMIT_FSIZE, &oldLimit);
    signal(SIGXFSZ, SIG_DFL);
    chmod(dir.Path().c_str(), 0755);
    SetBoxHook(nullptr);

    EXPECT_EQ(form.Terminating, 1);
    // The question, then the settings file's one box (the read registry, saved
    // next, reports its own troubles).
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "確認");
    EXPECT_EQ(boxes[1].text, "設定ファイルが保存できません\nkaleno.ini");
    EXPECT_EQ(boxes[1].caption, "ver 3.60");
    EXPECT_EQ(boxes[1].type, MB_OK | MB_ICONERROR);
    EXPECT_EQ(boxes[1].owner, BoxOwner::MainWindow);
    for (size_t i = 2; i < boxes.size(); ++i) EXPECT_NE(boxes[i].text, boxes[1].text);
    if (way == DirectoryInPlace) {
      EXPECT_TRUE(fs::is_directory(ini));
    } else if (way == PipeInPlace) {
      EXPECT_TRUE(fs::is_fifo(ini));
    } else {
      EXPECT_EQ(ReadAll(ini), old);
    }
    size_t entries = 0;
    for (auto& e : fs::directory_iterator(dir.Path())) entries += e.path().filename() != "SaveXXX.dat";
    EXPECT_EQ(entries, 1u) << "no temporary file is left behind";
    // The quit still keeps the read registry, where the folder lets it.
    if (way == DirectoryInPlace || way == PipeInPlace) {
      EXPECT_TRUE(fs::exists(dir.Path() + "/SaveXXX.dat"));
    }
  }
}
}  // namespace
