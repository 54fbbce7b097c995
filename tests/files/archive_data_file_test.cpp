/*
 * Checks how a game path becomes bytes: ReadDataFile looks for a loose file first, then in the
 * patch and then in the main archive of the kind asked for, and undoes packing and scrambling on
 * the way. The fixture works in a temporary program folder and keeps the three archives in the
 * globals ScriptArc, ImageArc and WaveArc. A test writes its files first and calls OpenArchives
 * afterwards, then reads through Read, which checks the error and remembers the source. Other
 * tests damage sizes and offsets by hand to reach each error, or ask DataFileFound, which goes by
 * the path's ending.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/arc_file.h"
#include "files/data_file.h"
#include "fixtures/archive_writer.h"
#include "fixtures/temp_dir.h"

namespace {
// Relative paths land in the program folder entered by SetUp. A bare name has an empty parent, and
// then there is no folder to make.
void WriteFile(const std::string& path, const std::string& bytes) {
  auto parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);
  std::ofstream(path, std::ios::binary) << bytes;
}

// Fills up to the size with a mix of changing and repeating bytes, so packing has both to deal
// with. In every 35 bytes the first 7 take i * 31 and the rest i % 13: i = 1 gives 31 and i = 20
// gives 7. A size below the signature's length leaves the signature whole.
std::string Pattern(const std::string& signature, size_t size) {
  std::string s = signature;
  for (size_t i = 0; s.size() < size; ++i) s.push_back(static_cast<char>((i / 7) % 5 == 0 ? i * 31 : i % 13));
  return s;
}

std::string AsString(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }
}  // namespace

// A game folder with the three archives opened as start-up opens them.
class DataFileTest : public ::testing::Test {
 protected:
  void SetUp() override { EnterAsProgramFolder(dir.Path()); }
  // Also called in the middle of tests, to reopen the archives or to go on with none open. The
  // pointers are set to null because lookups read these globals.
  void TearDown() override {
    for (CArcFile** a : {&ScriptArc, &ImageArc, &WaveArc}) {
      delete *a;
      *a = nullptr;
    }
  }
  // Script and picture archives are opened with true and the sound archive with false, matching
  // the flag the tests write them with. The results are not checked, since many tests leave out
  // some of the archives.
  void OpenArchives() {
    TearDown();
    ScriptArc = new CArcFile;
    ScriptArc->Open("scr.dat", true);
    ScriptArc->OpenPatch("scr2.dat", true);
    ImageArc = new CArcFile;
    ImageArc->Open("cg.dat", true);
    ImageArc->OpenPatch("cg2.dat", true);
    WaveArc = new CArcFile;
    WaveArc->Open("wav.dat", false);
    WaveArc->OpenPatch("wav2.dat", false);
  }
  std::string Read(const char* path, DataFileKind kind, DataFileError want = DataFileError::None) {
    // Filled beforehand, so that a failed read must clear the vector and a good one must replace
    // what was in it.
    std::vector<uint8_t> out{1, 2, 3};
    DataFileError r = ReadDataFile(path, kind, out, &source);
    EXPECT_EQ(r, want) << path;
    if (r != DataFileError::None) {
      EXPECT_TRUE(out.empty()) << path;
    }
    return AsString(out);
  }
  TempDir dir{"data-file"};
  DataFileSource source = DataFileSource::None;
};

TEST_F(DataFileTest, PicturesReadBackAsTheirPlainFileFromEverySource) {
  const std::string bmp = Pattern("BM", 5000), psd = Pattern("8BPS", 3000), tiny = Pattern("BM", 10);
  WriteFile("cg/loose.bmp", bmp);
  WriteFile("cg/loose_packed.bmp", PackedFile(bmp));  // packed, never descrambled
  WriteFile("cg/loose_packed.psd", PackedFile(psd));
  ArchiveWriter()
      .AddPicture("plain.bmp", bmp)
      .AddPicture("packed.bmp", bmp, true)
      .AddPicture("packed.psd", psd, true)
      .AddPicture("plain.psd", psd)
      .AddPicture("tiny.bmp", tiny)  // shorter than the scrambled head
      .AddPicture("tiny_packed.bmp", tiny, true)
      .Write("cg.dat", true);
  OpenArchives();
  struct Case {
    const char* path;
    DataFileKind kind;
    const std::string& want;
  } cases[] = {
      {"cg\\loose.bmp", DataFileKind::Bmp, bmp},          {"cg\\loose_packed.bmp", DataFileKind::Bmp, bmp},
      {"cg\\loose_packed.psd", DataFileKind::Psd, psd},   {"cg\\plain.bmp", DataFileKind::Bmp, bmp},
      {"cg\\PACKED.BMP", DataFileKind::Bmp, bmp},         {"cg\\packed.psd", DataFileKind::Psd, psd},
      {"cg\\plain.psd", DataFileKind::Psd, psd},          {"cg\\tiny.bmp", DataFileKind::Bmp, tiny},
      {"cg\\tiny_packed.bmp", DataFileKind::Bmp, tiny},
  };
  // Nine paths, three pictures: whether loose, stored or packed, each must give the same bytes.
  // PACKED.BMP also finds the entry packed.bmp, so case does not count.
  for (auto& c : cases) EXPECT_EQ(Read(c.path, c.kind), c.want) << c.path;
}

TEST_F(DataFileTest, LooseFileBeatsThePatchWhichBeatsTheMainArchive) {
  ArchiveWriter()
      .AddScript("a.scr", "main a")
      .AddScript("b.scr", "main b")
      .AddScript("c.scr", "main c")
      .Write("scr.dat", true);
  ArchiveWriter().AddScript("a.scr", "patch a").AddScript("b.scr", "patch b").Write("scr2.dat", true);
  WriteFile("scr/a.scr", "loose a");
  ArchiveWriter().Add("x.wav", "main").Write("wav.dat", false);
  // The patch spells the name in capitals and must still hide x.wav of the main archive.
  ArchiveWriter().Add("X.WAV", "patch").Write("wav2.dat", false);
  ArchiveWriter().AddPicture("p.bmp", "BM main").Write("cg.dat", true);
  // Packed here but not in the main archive, so the packing has to be taken from the entry that
  // was found.
  ArchiveWriter().AddPicture("p.bmp", "BM patch", true).Write("cg2.dat", true);
  OpenArchives();
  EXPECT_EQ(Read("scr\\a.scr", DataFileKind::Script), "loose a");
  EXPECT_EQ(source, DataFileSource::Loose);
  EXPECT_EQ(Read("scr\\b.scr", DataFileKind::Script), "patch b");
  EXPECT_EQ(source, DataFileSource::Archive);
  EXPECT_EQ(Read("scr\\c.scr", DataFileKind::Script), "main c");
  EXPECT_EQ(Read("wav\\x.wav", DataFileKind::Sound), "patch");
  EXPECT_EQ(Read("cg\\p.bmp", DataFileKind::Bmp), "BM patch");
  // Each kind reads its own archive only.
  Read("cg\\c.scr", DataFileKind::Bmp, DataFileError::NotFound);
  EXPECT_EQ(source, DataFileSource::None);

  // Without its main archive the patch is never searched.
  std::filesystem::remove("scr.dat");
  // scr2.dat with its b.scr is still on the disk, but a main archive that failed to open makes the
  // entry unreachable. The loose file does not depend on either.
  OpenArchives();
  Read("scr\\b.scr", DataFileKind::Script, DataFileError::NotFound);
  EXPECT_EQ(Read("scr\\a.scr", DataFileKind::Script), "loose a");
  // All three archive pointers are null now, and a lookup must answer NotFound.
  TearDown();
  Read("wav\\x.wav", DataFileKind::Sound, DataFileError::NotFound);
}

TEST_F(DataFileTest, MarkedScriptsAreDescrambledFromEitherSourceAndOthersKeptAsStored) {
  const std::string text = "\r\nbg BG01\r\nvo A001 ; ＡＢ\r\n";
  WriteFile("scr/loose.scr", ScrambledScript(text));
  WriteFile("scr/plain.scr", "N" + text);
  ArchiveWriter()
      .AddScript("packed.scr", text, true)
      .AddScript("one.scr", "", true)
      .AddScript("other.scr", "Y" + Scrambled(text))
      .Write("scr.dat", true);
  ArchiveWriter().Add("voice.wav", "XBM not a picture").Write("wav.dat", false);
  OpenArchives();
  EXPECT_EQ(Read("scr\\loose.scr", DataFileKind::Script), "N" + text);
  EXPECT_EQ(Read("scr\\packed.scr", DataFileKind::Script), "N" + text);
  EXPECT_EQ(Read("scr\\plain.scr", DataFileKind::Script), "N" + text);
  // A script of no text is just its mark, and that one byte must come back.
  EXPECT_EQ(Read("scr\\one.scr", DataFileKind::Script), "N");
  // The first byte is not the mark of a scrambled script, so the scrambled bytes behind it are
  // returned untouched.
  EXPECT_EQ(Read("scr\\other.scr", DataFileKind::Script), "Y" + Scrambled(text));
  // Reading twice gives the same text: nothing is descrambled in place.
  EXPECT_EQ(Read("scr\\packed.scr", DataFileKind::Script), "N" + text);
  EXPECT_EQ(Read("wav\\voice.wav", DataFileKind::Sound), "XBM not a picture");
}

TEST_F(DataFileTest, BrokenFilesAndEntriesFailWithTheirReason) {
  // Puts a four-byte size in front of the data, as a packed file begins.
  auto sized = [](uint32_t n, const std::string& rest) { return std::string(reinterpret_cast<char*>(&n), 4) + rest; };
  WriteFile("cg/empty.bmp", "");
  WriteFile("cg/one.bmp", "B");
  WriteFile("cg/three.psd", "8BP");
  // A stated size of zero is refused although a stream follows, and the next file states 1000000
  // bytes with a stream of only nine.
  WriteFile("cg/zero.bmp", sized(0, "\xff" "abcdefgh"));
  WriteFile("cg/huge.bmp", sized(1000000, "\xff" "abcdefgh"));
  WriteFile("cg/short_stream.bmp", sized(9, "\x07" "abc"));  // gives 3 of 9 bytes
  std::string archive =
      ArchiveWriter().AddPicture("empty.psd", "").AddPicture("far.psd", "8BPS").AddPicture("huge.psd", "8BPS").Bytes(true);
  // Point the second entry past the end of the file and make the third one huge:
  // both fail before any room is made for them.
  std::string index = Scrambled(archive.substr(16, 96));
  // The index starts after the 16-byte header with 32 bytes for each of the three entries. The
  // offset is the first field and the size the second, so the second entry's offset is at 32 and
  // the third one's size at 68. Scrambling twice gives the original back, so the same function
  // opens the index and closes it again.
  uint32_t far = 1 << 20, huge = 0xFFFFFFF0u;
  memcpy(&index[32], &far, 4);
  memcpy(&index[64 + 4], &huge, 4);
  archive.replace(16, 96, Scrambled(index));
  WriteFile("cg.dat", archive);
  OpenArchives();
  struct Case {
    const char* path;
    DataFileKind kind;
    DataFileError want;
  } cases[] = {
      {"cg\\missing.bmp", DataFileKind::Bmp, DataFileError::NotFound},
      {"cg\\empty.bmp", DataFileKind::Bmp, DataFileError::Empty},
      {"cg\\empty.psd", DataFileKind::Psd, DataFileError::Empty},
      {"cg\\far.psd", DataFileKind::Psd, DataFileError::ShortRead},
      {"cg\\huge.psd", DataFileKind::Psd, DataFileError::ShortRead},
      {"cg\\one.bmp", DataFileKind::Bmp, DataFileError::BadPacked},
      {"cg\\three.psd", DataFileKind::Psd, DataFileError::BadPacked},
      {"cg\\zero.bmp", DataFileKind::Bmp, DataFileError::BadPacked},
      {"cg\\huge.bmp", DataFileKind::Bmp, DataFileError::BadPacked},
  };
  for (auto& c : cases) Read(c.path, c.kind, c.want);
  // A stream that ends early is no error: the three bytes it gives are kept and the other six are
  // zero.
  EXPECT_EQ(Read("cg\\short_stream.bmp", DataFileKind::Bmp), std::string("abc\0\0\0\0\0\0", 9));
}

// A file, an entry or an unpacked picture larger than any of its kind is not
// read: it would take the machine's memory (and a size past 4 GiB must not be
// taken for its low 32 bits). The files are sparse: they cost no disk.
TEST_F(DataFileTest, FilesLargerThanTheirKindAreNotRead) {
  // Writes the first bytes and lets truncate stretch the file to its full size without storing the
  // rest.
  auto sparse = [&](const std::string& rel, const std::string& head, uint64_t size) {
    WriteFile(rel, head);
    ASSERT_EQ(truncate((dir.Path() + "/" + rel).c_str(), static_cast<off_t>(size)), 0) << rel;
  };
  const uint64_t script = MaxDataFileSize(DataFileKind::Script), picture = MaxDataFileSize(DataFileKind::Bmp);
  // The low 32 bits of this size are 7, so a size cut to 32 bits would pass as a tiny script.
  sparse("scr/wrapped.scr", "N\r\nret\r\n", (uint64_t{1} << 32) + 7);
  sparse("wav/huge.wav", "RIFF", uint64_t{200} << 30);
  sparse("cg/huge.psd", "8BPS", picture + 1);
  const uint32_t unpacked = static_cast<uint32_t>(picture + 1);
  // The file itself is well below the limit; only the unpacked size in its first four bytes is one
  // too many.
  sparse("cg/unpacks_huge.bmp", std::string(reinterpret_cast<const char*>(&unpacked), 4), picture / 8);
  // A script entry one byte over, in an archive that holds it.
  std::string archive = ArchiveWriter().AddScript("big.scr", "text").Bytes(true);
  std::string index = Scrambled(archive.substr(16, 32));
  const uint32_t over = static_cast<uint32_t>(script + 1);
  memcpy(&index[4], &over, 4);
  archive.replace(16, 32, Scrambled(index));
  // The file is made long enough to hold the whole entry. Otherwise the read could fail as
  // ShortRead and the limit would not be tested.
  sparse("scr.dat", archive, archive.size() + script + 1);
  OpenArchives();
  struct Case {
    const char* path;
    DataFileKind kind;
  } cases[] = {
      {"scr\\wrapped.scr", DataFileKind::Script}, {"wav\\huge.wav", DataFileKind::Sound},
      {"cg\\huge.psd", DataFileKind::Psd},         {"cg\\unpacks_huge.bmp", DataFileKind::Bmp},
      {"scr\\big.scr", DataFileKind::Script},
  };
  for (auto& c : cases) Read(c.path, c.kind, DataFileError::TooLarge);
  // At the limit a file is read.
  WriteFile("scr/at_limit.scr", "N");
  ASSERT_EQ(truncate((dir.Path() + "/scr/at_limit.scr").c_str(), static_cast<off_t>(script)), 0);
  EXPECT_EQ(Read("scr\\at_limit.scr", DataFileKind::Script).size(), script);
}

// An index of more entries than any game has is refused, as a broken one is.
TEST_F(DataFileTest, AnArchiveOfMoreThanAMillionEntriesDoesNotOpen) {
  // The exact limit must open and one more must not, which fixes the border from both sides.
  for (uint32_t count : {kMaxArcEntries, kMaxArcEntries + 1}) {
    std::string header(16, '\0');
    memcpy(&header[0], &count, 4);
    WriteFile("wav.dat", header);
    // The file really has 32 bytes for each entry stated, so the count itself is the only reason
    // left to refuse it.
    ASSERT_EQ(truncate((dir.Path() + "/wav.dat").c_str(), 16 + off_t{32} * count), 0);
    CArcFile arc;
    EXPECT_EQ(arc.Open("wav.dat", false), count == kMaxArcEntries) << count;
  }
}

TEST_F(DataFileTest, ExistenceFollowsTheEndingOfThePath) {
  WriteFile("cg/loose.txt", "x");
  ArchiveWriter().Add("a.scr", "s").Write("scr.dat", true);
  ArchiveWriter().Add("b.BMP", "BM").Add("b.psd", "8BPS").Add("a.txt", "t").Write("cg.dat", true);
  ArchiveWriter().Add("c.wav", "RIFF").Write("wav.dat", false);
  OpenArchives();
  // The ending chooses the archive and the folder does not matter there: wav\a.scr is found in the
  // script archive. cg\a.txt is an entry of cg.dat, but its ending belongs to no archive, while
  // loose.txt is found as a plain file.
  struct Case {
    const char* path;
    bool found;
  } cases[] = {
      {"cg\\loose.txt", true}, {"scr\\A.SCR", true}, {"cg\\b.bmp", true},  {"cg\\B.Psd", true},
      {"wav\\c.WAV", true},    {"wav\\a.scr", true}, {"scr\\c.wav", true}, {"cg\\a.txt", false},
      {"cg\\c.bmp", false},    {"a", false},         {"", false},          {nullptr, false},
  };
  for (auto& c : cases) EXPECT_EQ(DataFileFound(c.path), c.found) << (c.path ? c.path : "null");
}
