// kaleno_pack as an author runs it: files and folders in, archives out that the
// engine reads by the names its scripts use.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/arc_file.h"
#include "files/data_file.h"
#include "fixtures/temp_dir.h"
#include "platform/sjis.h"

namespace {
namespace fs = std::filesystem;

void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A picture-like file: its signature, then bytes that pack well and some that do not.
std::string Picture(const std::string& signature, size_t size) {
  std::string s = signature;
  for (size_t i = 0; s.size() < size; ++i) s.push_back(static_cast<char>(i < size / 2 ? 7 : i * 131 + (i >> 3)));
  return s;
}

class PackTool : public ::testing::Test {
 protected:
  void SetUp() override { EnterAsProgramFolder(dir.Path()); }
  void TearDown() override {
    for (CArcFile** a : {&ScriptArc, &ImageArc, &WaveArc}) {
      delete *a;
      *a = nullptr;
    }
  }
  // Runs the packer in the folder; its exit code, stderr in `err`.
  int Pack(const std::vector<std::string>& args, std::string* err = nullptr) {
    std::string cmd = std::string("cd '") + dir.Path() + "' && '" + KALENO_PACK_BIN + "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += " 2>'" + dir.Path() + "/err.txt'";
    const int status = std::system(cmd.c_str());
    if (err) {
      std::ifstream in(dir.Path() + "/err.txt");
      err->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Opens the archive as start-up does and reads `path` from it alone.
  std::string FromArchive(CArcFile*& arc, const char* archive, bool scrambled, const char* path, DataFileKind kind) {
    TearDown();
    arc = new CArcFile;
    EXPECT_TRUE(arc->Open(archive, scrambled)) << archive;
    std::vector<uint8_t> out;
    DataFileSource source = DataFileSource::None;
    if (ReadDataFile(path, kind, out, &source) != DataFileError::None) return "<missing>";
    EXPECT_EQ(source, DataFileSource::Archive) << path;
    return std::string(out.begin(), out.end());
  }
  TempDir dir{"pack-tool"};
};

// A folder gives the files of the archive's kind, whatever else lies in it; the
// engine reads each back by its name in any letter case, unpacked.
TEST_F(PackTool, AFolderGivesItsFilesOfTheKind) {
  const std::string bmp = Picture("BM", 5000), psd = Picture("8BPS", 3000);
  WriteFile(dir.Path() + "/art/bg.bmp", bmp);
  WriteFile(dir.Path() + "/art/Face.PSD", psd);
  WriteFile(dir.Path() + "/art/notes.txt", "not a picture");
  WriteFile(dir.Path() + "/art/old/bg2.bmp", bmp);
  ASSERT_EQ(Pack({"pictures", "cg.dat", "art/"}), 0);
  EXPECT_EQ(FromArchive(ImageArc, "cg.dat", true, "cg\\BG.bmp", DataFileKind::Bmp), bmp);
  EXPECT_EQ(FromArchive(ImageArc, "cg.dat", true, "cg\\face.psd", DataFileKind::Psd), psd);
  EXPECT_EQ(ImageArc->EntryCount(), 2) << "neither the text file nor the subfolder";

  // Scripts in name order (the debug walk visits them so); a folder without
  // sounds makes an empty archive, which the engine opens.
  WriteFile(dir.Path() + "/story/b.scr", "Nb");
  WriteFile(dir.Path() + "/story/a.scr", "Na");
  WriteFile(dir.Path() + "/story/a.scr~", "Nbackup");
  fs::create_directories(dir.Path() + "/sounds");
  ASSERT_EQ(Pack({"scripts", "scr.dat", "story"}), 0);
  ASSERT_EQ(Pack({"sounds", "wav.dat", "sounds/"}), 0);
  EXPECT_EQ(FromArchive(ScriptArc, "scr.dat", true, "scr\\b.scr", DataFileKind::Script), "Nb");
  ASSERT_EQ(ScriptArc->EntryCount(), 2);
  EXPECT_STREQ(ScriptArc->EntryName(0), "a.scr");
  FromArchive(WaveArc, "wav.dat", false, "wav\\x.wav", DataFileKind::Sound);
  EXPECT_EQ(WaveArc->EntryCount(), 0);
}

// Files named on their own mix with folders; a Japanese file name becomes the
// Shift-JIS name a script writes.
TEST_F(PackTool, FilesAndFoldersTogetherAndJapaneseNames) {
  const std::string a = "RIFFa", b = "RIFFb";
  WriteFile(dir.Path() + "/sounds/se.wav", a);
  WriteFile(dir.Path() + "/extra/声.wav", b);
  ASSERT_EQ(Pack({"sounds", "wav.dat", "sounds", "extra/声.wav"}), 0);
  EXPECT_EQ(FromArchive(WaveArc, "wav.dat", false, "wav\\SE.WAV", DataFileKind::Sound), a);
  EXPECT_EQ(FromArchive(WaveArc, "wav.dat", false, ("wav\\" + Utf8ToSjis("声") + ".wav").c_str(), DataFileKind::Sound),
            b);
}

// What the engine could not use is refused with a message, and the archive
// already there stays as it was.
TEST_F(PackTool, RefusalsLeaveTheOldArchive) {
  WriteFile(dir.Path() + "/cg/a.bmp", Picture("BM", 100));
  ASSERT_EQ(Pack({"pictures", "cg.dat", "cg"}), 0);
  const std::string before = [&] {
    std::ifstream in(dir.Path() + "/cg.dat", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  WriteFile(dir.Path() + "/more/A.BMP", Picture("BM", 100));
  WriteFile(dir.Path() + "/more/a_name_of_twenty_four.bmp", Picture("BM", 100));
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"pictures", "cg.dat", "cg/*.psd"}, "cannot read cg/*.psd"},
      {{"pictures", "cg.dat", "cg", "more/A.BMP"}, "two files named A.BMP"},
      {{"pictures", "cg.dat", "more/a_name_of_twenty_four.bmp"}, "longer than 23 bytes"},
      {{"pictures", "no/such/folder/cg.dat", "cg"}, "cannot write no/such/folder/cg.dat"},
      {{"music", "cg.dat", "cg"}, "unknown kind"},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_NE(Pack(c.args, &err), 0) << c.says;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
  }
  std::ifstream in(dir.Path() + "/cg.dat", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), before);
  EXPECT_FALSE(fs::exists(dir.Path() + "/cg.dat.part"));
}
}  // namespace
