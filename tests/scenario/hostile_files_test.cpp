// Whole-program runs in a game folder that holds things other than files where
// the game's files belong: the program reads none of them, reports each as the
// missing file it stands for, goes on, and ends when told to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <utility>

#include "fixtures/game_folder.h"
#include "fixtures/psd_writer.h"
#include "platform/sjis.h"
#include "script/save_data.h"

namespace {
void Fifo(const GameFolder& g, const std::string& rel) {
  std::filesystem::create_directories(std::filesystem::path(g.Path() + "/" + rel).parent_path());
  ASSERT_EQ(mkfifo((g.Path() + "/" + rel).c_str(), 0644), 0) << rel;
}
}  // namespace

// Named pipes in place of a picture, a sound, a movie, the character table, the
// read registry, the cursor file and a save slot (opening one waits for a writer
// for good, and the program could no longer even be ended). Each reads as a
// missing file, the script runs to its end, and SIGTERM ends the program at once.
TEST(HostileFiles, NamedPipesInTheGameFolderAreMissingFilesAndNeverHoldTheProgram) {
  for (bool gdi : {false, true}) {
    SCOPED_TRACE(gdi ? "kaleno_gdi" : "kaleno");
    GameFolder g(gdi ? "pipes-gdi" : "pipes");
    for (const char* rel : {"cg/bg_hill.bmp", "cg/bg_hill.psd", "wav/chime.wav", "clip.mpg", "CharaVoice.txt",
                            "SaveXXX.dat", "cursor.cur", "Save001.dat"})
      Fifo(g, rel);
    g.Write(gdi ? "kaleno_gdi.ini" : "kaleno.ini", "[Mouse]\r\nType=1\r\nName=cursor.cur\r\n");
    g.Write("cg/_Ret.psd", MakePsd(LayeredPsd({TestPicture(16, 16, 0xFFFFFFFF)}, false)));
    // F1100 marks the end of the run in the flag file.
    g.Write("scr/_Open.scr", "N\r\nwindow 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\nbg bg_hill FADE_SET\r\n"
                             "se2 chime\r\nmovie clip\r\nflag_load 1\r\nF1100=1\r\nflag_update\r\nvo \"\"\r\n" +
                             Utf8ToSjis("「ここまで」") + "\r\nret\r\n");
    const int pid = g.Start({"OpenDebugMode"}, "", gdi);
    const bool reached = g.WaitForFile("Save000.dat", 20000);
    if (!reached) {
      kill(pid, SIGKILL);
      WaitProgram(pid, 10000);
      FAIL() << "the script never reached its end";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // at the click wait
    const auto sent = std::chrono::steady_clock::now();
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitProgram(pid, 3000), 0) << "SIGTERM ends the program";
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(3000));

    const std::string flags = g.Read("Save000.dat");
    ASSERT_GT(flags.size(), 1100u + 8u);
    // The boxes of the missing files, no other: the movie, the flag file, the
    // read registry and the cursor are passed over in silence when missing.
    std::vector<std::string> texts;
    for (const BoxLine& b : g.Boxes()) texts.push_back(b.caption + ": " + b.text);
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "Debug: _Open(3)\\nファイルが存在しない cg\\bg_hill.psd\\nbg bg_hill FADE_SET",
                         "Debug: _Open(4)\\nファイルが存在しない wav\\chime.wav\\nse2 chime",
                         "ver 3.60: キャラクター音声表が読めません\\nCharaVoice.txt"}));
    // Pipes are left as they are: nothing was written through them.
    for (const char* rel : {"cg/bg_hill.bmp", "wav/chime.wav", "CharaVoice.txt", "cursor.cur", "Save001.dat"}) {
      struct stat st;
      EXPECT_TRUE(lstat((g.Path() + "/" + rel).c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << rel;
    }
  }
}

namespace {
// The number of a process that has ended.
pid_t DeadPid() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}
}  // namespace

// A save killed before its rename leaves "NAME.tmpPID" behind (a megabyte a
// slot). The next start removes those of the files it keeps whose process is
// gone, and nothing else: not a running process's, not another program's, not
// one that is no plain file.
TEST(HostileFiles, TemporaryFilesOfKilledSavesAreRemovedAtStart) {
  GameFolder g("stale-temporaries");
  const std::string dead = std::to_string(DeadPid()), live = std::to_string(getpid());
  const std::string record(1 << 20, 'x');
  const std::vector<std::string> gone = {"Save001.dat.tmp" + dead, "save004.DAT.tmp" + dead,
                                         "SaveXXX.dat.tmp" + dead, "kaleno.ini.tmp" + dead};
  const std::vector<std::string> kept = {"Save002.dat.tmp" + live, "notes.txt.tmp" + dead,
                                         "Save001.dat.tmp0" + dead, "Save01.dat.tmp" + dead,
                                         "kaleno_gdi.ini.tmp" + dead, "Save005.dat.tmp" + dead + "/x"};
  for (const auto& name : gone) g.Write(name, record);
  for (const auto& name : kept) g.Write(name, record);
  g.Write("scr/_Open.scr", "N\r\nflag_update\r\nwindow 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\nvo \"\"\r\n" +
                               Utf8ToSjis("「こんにちは」") + "\r\nret\r\n");
  const int pid = g.Start({"OpenDebugMode"});
  const bool started = g.WaitForFile("Save000.dat");
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitProgram(pid, 10000), 0);
  ASSERT_TRUE(started);
  for (const auto& name : gone) EXPECT_FALSE(g.Exists(name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(g.Exists(name)) << name;
}

// A folder in place of the settings file and the read registry: a signal still
// ends the program, which says on its error output, under its own name, what it
// could not keep.
TEST(HostileFiles, WhatASignalCouldNotKeepIsToldUnderTheProgramsOwnName) {
  for (bool gdi : {false, true}) {
    const std::string name = gdi ? "kaleno_gdi" : "kaleno";
    SCOPED_TRACE(name);
    GameFolder g("own-name-" + name);
    std::filesystem::create_directories(g.Path() + "/" + name + ".ini");
    std::filesystem::create_directories(g.Path() + "/SaveXXX.dat");
    g.Write("scr/_Open.scr", "N\r\nflag_update\r\nwindow 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\nvo \"\"\r\n" +
                                 Utf8ToSjis("「こんにちは」") + "\r\nret\r\n");
    // The program's error output goes to a file: it inherits ours while it starts.
    const std::string errPath = g.Path() + "/stderr.txt";
    const int saved = dup(2);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    const int pid = g.Start({"OpenDebugMode"}, "", gdi);
    dup2(saved, 2);
    close(saved);
    close(err);
    const bool started = g.WaitForFile("Save000.dat");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitProgram(pid, 10000), 0);
    ASSERT_TRUE(started);
    const std::string said = g.Read("stderr.txt");
    EXPECT_NE(said.find(name + ": the settings file could not be written\n"), std::string::npos) << said;
    EXPECT_NE(said.find(name + ": SaveXXX.dat could not be written\n"), std::string::npos) << said;
    if (gdi) {
      EXPECT_EQ(said.find("kaleno:"), std::string::npos) << said;
    }
  }
}

// A settings file and a keyboard help of 200 GB (sparse: no disk) are no files
// of theirs: reading one whole would take the machine's memory. The program
// starts with the default settings, plays, and at its end, by the quit
// question or by a signal, leaves the big settings file as it was.
TEST(HostileFiles, HugeSettingsAndHelpFilesAreNotReadAndStayAsTheyWere) {
  for (bool signalled : {false, true}) {
    SCOPED_TRACE(signalled ? "signal" : "quit");
    GameFolder g(signalled ? "huge-files-signal" : "huge-files-quit");
    g.Write("cg/_Ret.psd", MakePsd(LayeredPsd({TestPicture(16, 16, 0xFFFFFFFF)}, false)));
    g.Write("scr/_Open.scr", "N\r\nwindow 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\nF1100=1\r\nflag_update\r\nvo \"\"\r\n" +
                                 Utf8ToSjis("「ここまで」") + "\r\nret\r\n");
    const std::string ini = g.Path() + "/kaleno.ini";
    for (const char* rel : {"kaleno.ini", "kaleno.hlp"}) {
      g.Write(rel, "[Game]\r\nMine=1\r\n");
      ASSERT_EQ(truncate((g.Path() + "/" + rel).c_str(), off_t{200} << 30), 0);
    }
    struct stat before {};
    ASSERT_EQ(stat(ini.c_str(), &before), 0);
    // The flag file says the script ran; X then asks the quit question, and Yes
    // (the first answer) quits.
    std::vector<std::string> env;
    if (!signalled) env.push_back("KALENO_INPUT=0:after@Save000.dat,300:key@X");
    const int pid = g.Start({"OpenDebugMode"}, "yes", false, env);
    const bool played = g.WaitForFile("Save000.dat");
    if (signalled && played) kill(pid, SIGTERM);
    EXPECT_EQ(WaitProgram(pid, 20000), 0);
    ASSERT_TRUE(played);
    struct stat after {};
    ASSERT_EQ(stat(ini.c_str(), &after), 0);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_TRUE(g.Exists("SaveXXX.dat")) << "the read registry is kept as ever";
    // The quit tells the player the settings could not be kept; a signal has
    // nobody to tell.
    const std::vector<std::string> errors = BoxTexts(g.Boxes(), "ver 3.60");
    if (signalled)
      EXPECT_TRUE(errors.empty());
    else
      EXPECT_EQ(errors, std::vector<std::string>{"設定ファイルが保存できません\\nkaleno.ini"});
    for (const auto& e : std::filesystem::directory_iterator(g.Path()))
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
}

namespace {
// The most memory the process has held so far, in kB (its high-water mark, not
// a sample); -1 when it cannot be read.
long PeakKb(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

std::vector<std::string> BoxList(const GameFolder& g) {
  std::vector<std::string> texts;
  for (const BoxLine& b : g.Boxes()) texts.push_back(b.caption + ": " + b.text);
  return texts;
}

// Sets the text-surface height of the message window (window 0 and the active
// window) in a save's bytes and makes its checksum match again.
std::string WithWindowHeight(const std::string& save, int32_t height) {
  auto record = std::make_unique<tagSAVE_DATA>();
  EXPECT_EQ(save.size(), sizeof *record);
  std::memcpy(static_cast<void*>(record.get()), save.data(), std::min(save.size(), sizeof *record));
  char* bytes = reinterpret_cast<char*>(record.get());
  for (size_t w : {offsetof(tagSAVE_DATA, ActiveWindow), offsetof(tagSAVE_DATA, MessageWindowDef)})
    std::memcpy(bytes + w + offsetof(tagWINDOW_DEF, Geometry) + 4 * 3, &height, 4);
  record->StampChecksum();
  return std::string(bytes, sizeof *record);
}

constexpr size_t kEndFlag = offsetof(tagSAVE_DATA, Flags) + 1100;

// Notes the run's memory, lets it go on (the file `go`), waits until the game
// has set its end flag and ends it. Whether it got there, and how many kB it
// held at the most beyond what it had held before.
std::pair<bool, long> GoOnAndEnd(const GameFolder& g, int pid, const std::string& go) {
  const long before = PeakKb(pid);
  g.Write(go, "");
  const bool reached = g.WaitForByte("Save000.dat", sizeof(tagSAVE_DATA), kEndFlag, 1, 30000);
  const long after = PeakKb(pid);
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitProgram(pid, 10000), 0);
  EXPECT_GT(before, 0);
  return {reached, after - before};
}
}  // namespace

// A message window 262143 pixels high, from a quick save changed by hand and
// from a script's own window statement: the text page it asks for is larger
// than the screen could ever show, so neither program makes it. Both give the
// one box of a box that cannot be made, hold no more memory than before, and
// the game goes on to its next page.
TEST(HostileFiles, AWindowHigherThanTheScreenIsABoxThatCannotBeMadeInBothPrograms) {
  const std::string text = Utf8ToSjis("「ここで保存」");
  const std::string window = "window 0 12 420 1000 170 40 20 30 3 NULL 0 0\r\n";
  const std::string hostile = "window 0 12 420 1000 262143 40 20 30 3 NULL 0 0\r\n";
  const std::string ending = "F1100=1\r\nflag_update\r\nvo \"\"\r\n" + Utf8ToSjis("「つぎ」") + "\r\nret\r\n";
  const std::string refused = "System Error: SCRIPT (540)\\nボックスが作れません ";
  std::vector<std::string> seen[2];
  for (bool gdi : {false, true}) {
    SCOPED_TRACE(gdi ? "kaleno_gdi" : "kaleno");
    {
      SCOPED_TRACE("quick load");
      GameFolder g(gdi ? "tall-save-gdi" : "tall-save");
      g.Write("cg/_Ret.psd", MakePsd(LayeredPsd({TestPicture(16, 16, 0xFFFFFFFF)}, false)));
      g.Write("scr/_Open.scr", "N" + window + "vo \"\"\r\n" + text + "\r\nret\r\n" + ending);
      // Saved at the first page; the save is changed before it is loaded.
      const int pid = g.Start({"OpenDebugMode"}, "", gdi,
                              {"KALENO_INPUT=0:wait@,300:key@Shift+F2,0:after@changed,300:key@Shift+F1,"
                               "0:wait@,300:click@512:300"});
      if (!g.WaitForFile("Save800.dat")) {
        kill(pid, SIGKILL);
        WaitProgram(pid, 10000);
        FAIL() << "no quick save";
      }
      g.Write("Save800.dat", WithWindowHeight(g.Read("Save800.dat"), 262143));
      const auto [reached, grown] = GoOnAndEnd(g, pid, "changed");
      EXPECT_TRUE(reached) << "the game went on past the loaded page";
      EXPECT_LT(grown, 256 * 1024) << "kB more than before the load";
      seen[gdi] = BoxList(g);
      EXPECT_FALSE(seen[gdi].empty());
      for (const std::string& box : seen[gdi]) EXPECT_EQ(box, refused);
    }
    {
      SCOPED_TRACE("window statement");
      GameFolder g(gdi ? "tall-window-gdi" : "tall-window");
      g.Write("cg/_Ret.psd", MakePsd(LayeredPsd({TestPicture(16, 16, 0xFFFFFFFF)}, false)));
      // F1099 tells the test that the first page waits; the next asks anew.
      g.Write("scr/_Open.scr", "N" + window + "vo \"\"\r\n" + text + "\r\nF1099=1\r\nflag_update\r\nret\r\n" +
                                   hostile + "cls\r\nvo \"\"\r\n" + text + "\r\nret\r\n" + ending);
      const int pid = g.Start({"OpenDebugMode"}, "", gdi,
                              {"KALENO_INPUT=0:wait@,0:after@measured,300:click@512:300,0:wait@,300:click@512:300"});
      EXPECT_TRUE(g.WaitForByte("Save000.dat", sizeof(tagSAVE_DATA), kEndFlag - 1, 1, 30000)) << "no first page";
      const auto [reached, grown] = GoOnAndEnd(g, pid, "measured");
      EXPECT_TRUE(reached) << "the game went on past the page";
      EXPECT_LT(grown, 256 * 1024) << "kB more than before the window statement";
      // One box for each page that asked for the text page.
      EXPECT_EQ(BoxList(g), (std::vector<std::string>{refused, refused}));
    }
  }
  EXPECT_EQ(seen[0], seen[1]) << "the same boxes in both programs";
}
