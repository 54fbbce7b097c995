// Reading WAVE files and converting them to PCM: formats, chunks, the error box.
#include <unistd.h>

#include <cstring>

#include "files/arc_file.h"
#include "files/arc_writer.h"
#include "platform/acm.h"
#include "platform/sjis.h"
#include "sound/converter.h"
#include "sound/mm_system_error.h"
#include "sound/sound_support.h"
#include "sound/wave.h"

namespace {
// Feeds WAVE files built in memory to the reader, the converter and the channels, and compares the
// PCM, the format and the text of any error box. A conversion goes through Open and SuggestFormat,
// then either ConvertAll and CopyOut for the whole sound, or ReadSource, PrepareChunks, OpenStream
// and repeated ConvertChunk for music. The fixture's hook records boxes in `boxes`, which a test
// clears before it counts those of a new step. The number in a box names the place of the failure,
// so the tests pin it together with the code.
std::string Utf8Box(int site, const std::string& name, uint32_t code) {
  char hex[16];
  snprintf(hex, sizeof hex, "0x%08X", code);
  return "MMSystem (" + std::to_string(site) + ")\n" + name + " : " + hex;
}

// Gives sound of one repeated byte, for tests where only the size or the format matters: 2
// channels of 16 bits and 10 frames make 40 bytes.
WaveParts Pcm(uint16_t channels, uint16_t bits, uint32_t frames) {
  WaveParts p;
  p.channels = channels;
  p.bits = bits;
  p.data.assign(size_t(frames) * channels * bits / 8, '\x11');
  return p;
}
}  // namespace

TEST(MmSystemError, NamesEachCodeAsTheBoxShowsIt) {
  // Covers codes with a name of their own, code 1 with the system's text, and unknown ones, such
  // as 273 just past the last named code here, which share one text. Code 265 is shown as
  // 0x00000109.
  struct Case {
    uint32_t code;
    const char* name;
  } cases[] = {
      {256, "MMIOERR_BASE"},
      {261, "MMIOERR_CANNOTREAD"},
      {265, "MMIOERR_CHUNKNOTFOUND"},
      {272, "MMIOERR_INVALIDFILE"},
      {512, "ACMERR_NOTPOSSIBLE"},
      {515, "ACMERR_CANCELED"},
      {1, "不明なエラーが発生しました。"},  // the system's text for a wave-output code
      {273, "未定義のエラー"},
      {0xDEAD, "未定義のエラー"},
  };
  // The formatted text is in Shift-JIS, so it is converted before the comparison with the UTF-8
  // literals.
  for (const Case& c : cases)
    EXPECT_EQ(SjisToUtf8(FormatMmSystemError(77, c.code)), Utf8Box(77, c.name, c.code)) << c.code;

  std::vector<BoxRecord> shown;
  // This test has no fixture, so it sets its own hook. The hook refers to the local `shown` and
  // must be removed before the test returns.
  SetBoxHook([&](const BoxRecord& r) {
    shown.push_back(r);
    return IDOK;
  });
  ShowMmSystemError(131, 265);
  ShowMmSystemError(131, 265);  // every call shows
  SetBoxHook(nullptr);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].caption, "MMSystem Error");
  EXPECT_EQ(shown[0].owner, BoxOwner::None);
  EXPECT_EQ(shown[0].type, MB_OK);
  EXPECT_EQ(shown[0].text, Utf8Box(131, "MMIOERR_CHUNKNOTFOUND", 265));
}

// Adds the whole-file conversion to the sound set-up. No device is opened here, and the Vorbis
// codec is not registered unless a test does so.
class WaveTest : public SoundTest {
 protected:
  // Opens, suggests and converts the file whole as a channel load does.
  bool ConvertWhole(const std::string& bytes, WAVEFORMATEX* pcm = nullptr, std::string* out = nullptr,
                    uint64_t* total = nullptr) {
    WriteWav("t.wav", bytes);
    CACM acm;
    WAVEFORMATEX f{};
    if (!acm.Open("wav\\t.wav") || !acm.SuggestFormat(&f, sizeof f)) return false;
    // The format and the total are handed out before the conversion, so a caller gets them even
    // when ConvertAll then fails.
    if (pcm) *pcm = f;
    if (total) *total = acm.OutputSize();
    uint32_t n;
    if (!acm.ConvertAll(&n)) return false;
    // ConvertAll reports how many bytes it made, and that count sizes the buffer for CopyOut. The
    // total cannot serve here, since it is 0 for a file without a 'fact' chunk.
    std::string bytesOut(n, '\0');
    EXPECT_TRUE(acm.CopyOut(bytesOut.data(), n));
    if (out) *out = bytesOut;
    return true;
  }

  std::string LastBox() const { return boxes.empty() ? "" : boxes.back().text; }
};

TEST_F(WaveTest, PcmConvertsToItselfWithTheFormatOfTheFile) {
  // 1001 frames of 8-bit mono make an odd number of bytes, and RIFF pads chunks to even length;
  // the exact comparison below fails if a pad byte is taken for sound.
  WaveParts p = Pcm(1, 8, 1001);
  p.rate = 22050;
  // Distinct first and last bytes make a shifted start or a lost end visible in data that is
  // otherwise uniform.
  p.data[0] = '\x01';
  p.data.back() = '\x7F';
  WAVEFORMATEX f;
  std::string out;
  uint64_t total;
  ASSERT_TRUE(ConvertWhole(BuildWave(p), &f, &out, &total));
  EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(f.nChannels, 1);
  EXPECT_EQ(f.nSamplesPerSec, 22050u);
  EXPECT_EQ(f.wBitsPerSample, 8);
  EXPECT_EQ(f.nBlockAlign, 1);
  EXPECT_EQ(f.cbSize, 0);
  EXPECT_EQ(out, p.data);
  EXPECT_EQ(total, 0u) << "no 'fact' chunk";
  EXPECT_TRUE(boxes.empty());
}

TEST_F(WaveTest, FormatChunkOfSixteenOrEighteenBytesAndTheFactCount) {
  // 16 bytes: cbSize 0. 18 bytes and more: cbSize from the file, its bytes read.
  WaveParts p = Pcm(2, 16, 10);
  p.shortFmt = true;
  WriteWav("a.wav", BuildWave(p));
  CWave w;
  ASSERT_TRUE(w.Open("wav\\a.wav"));
  WAVEFORMATEX f;
  ASSERT_TRUE(w.ReadFormat(&f, sizeof f));
  EXPECT_EQ(f.cbSize, 0);
  EXPECT_EQ(w.SampleCount(), 0u);

  p.shortFmt = false;
  p.extension = "\x01\x02\x03";
  p.factSamples = 12345;
  WriteWav("b.wav", BuildWave(p));
  // The same CWave opens a second file, so the format and the sample count must now come from that
  // file and not from the first.
  ASSERT_TRUE(w.Open("wav\\b.wav"));
  // The buffer is longer than the 18 + 3 bytes of the format and is filled with 0xEE beforehand. A
  // zero at index 21 therefore shows that ReadFormat clears the rest of the buffer.
  uint8_t raw[24];
  memset(raw, 0xEE, sizeof raw);
  ASSERT_TRUE(w.ReadFormat(raw, sizeof raw));
  memcpy(&f, raw, 18);
  EXPECT_EQ(f.cbSize, 3);
  EXPECT_EQ(memcmp(raw + 18, "\x01\x02\x03", 3), 0);
  EXPECT_EQ(raw[21], 0) << "nothing is read past the format's own bytes";
  EXPECT_EQ(w.SampleCount(), 12345u);
  uint32_t size;
  ASSERT_TRUE(w.FindData(&size));
  // 10 frames of 2 channels at 2 bytes each.
  EXPECT_EQ(size, 40u);

  // A 'fact' chunk before 'fmt ' is not seen; the file converts, with total 0.
  WaveParts q = Pcm(2, 16, 10);
  std::string fact = "\x10\x00\x00\x00";
  q.before = RiffChunkBytes("fact", fact) + RiffChunkBytes("LIST", "INFOxxxx");
  // Starting at 99 shows that the 0 expected below was really stored.
  uint64_t total = 99;
  ASSERT_TRUE(ConvertWhole(BuildWave(q), nullptr, nullptr, &total));
  EXPECT_EQ(total, 0u);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(WaveTest, BrokenFilesShowTheirSiteAndCode) {
  const std::string kCode1 = "不明なエラーが発生しました。";
  struct Case {
    const char* what;
    std::string bytes;
    int site;
    std::string name;
    uint32_t code;
  };
  // Each entry breaks one thing and names the place and code it must fail with. The order follows
  // the reading: the RIFF header, then 'fmt ', 'fact', 'data', and last the choice of a codec.
  std::vector<Case> cases;
  cases.push_back({"empty file", "", 131, "MMIOERR_CHUNKNOTFOUND", 265});
  cases.push_back({"a chunk header cut short", "RIFF\x10\x00", 131, "MMIOERR_CHUNKNOTFOUND", 265});
  {
    WaveParts p = Pcm(2, 16, 4);
    p.formType = FourCC('A', 'V', 'I', ' ');
    cases.push_back({"form type not WAVE", BuildWave(p), 138, kCode1, 1});
    std::string s = BuildWave(Pcm(2, 16, 4));
    s[3] = 'X';
    cases.push_back({"RIFX", s, 138, kCode1, 1});
  }
  {
    std::string body = "WAVE" + RiffChunkBytes("data", "abcd");
    // The explicit length 4 keeps the zero bytes of the size, which a plain literal would end at.
    // The size is 4 for the form type, 8 for the chunk header and 4 for the data: 16, or 0x10.
    cases.push_back({"no 'fmt '", "RIFF" + std::string("\x10\x00\x00\x00", 4) + body, 162,
                     "MMIOERR_CHUNKNOTFOUND", 265});
    // 14 bytes fall short of the 16 that a PCM format needs.
    std::string fmt14 = "WAVE" + RiffChunkBytes("fmt ", std::string(14, '\x01'));
    cases.push_back({"'fmt ' of 14 bytes", "RIFF" + std::string("\x20\x00\x00\x00", 4) + fmt14, 167, kCode1, 1});
  }
  {
    // The 'fmt ' chunk claims 18 bytes but the file ends after 17.
    std::string s = BuildWave(Pcm(2, 16, 0));
    size_t fmt = s.find("fmt ");
    // 8 bytes of chunk header, then 17 of the 18 format bytes, so the cut falls inside cbSize.
    s = s.substr(0, fmt + 8 + 17);
    cases.push_back({"'fmt ' cut short", s, 176, kCode1, 1});
  }
  {
    WaveParts p = Pcm(2, 16, 0);
    p.extension = "xy";
    std::string s = BuildWave(p);
    size_t fmt = s.find("fmt ");
    // The low byte of cbSize follows the 16 fixed format bytes, which themselves follow the 8-byte
    // chunk header.
    s[fmt + 8 + 16] = 40;  // cbSize 40, but two bytes follow
    cases.push_back({"extension cut short", s.substr(0, fmt + 8 + 20), 195, kCode1, 1});
  }
  {
    WaveParts p = Pcm(2, 16, 4);
    p.factSamples = 4;
    p.factSize = 8;
    cases.push_back({"'fact' of 8 bytes", BuildWave(p), 211, kCode1, 1});
  }
  {
    WaveParts p = Pcm(2, 16, 4);
    std::string s = BuildWave(p);
    size_t data = s.find("data");
    // The new name is as long as the old one, so all sizes stay right and only the search for
    // 'data' fails.
    s.replace(data, 4, "junk");
    cases.push_back({"no 'data'", s, 259, "MMIOERR_CHUNKNOTFOUND", 265});
  }
  {
    WaveParts p = Pcm(2, 16, 4);
    p.dataSize = 1000;  // more than the file holds
    cases.push_back({"data ends early", BuildWave(p), 292, kCode1, 1});
  }
  {
    WaveParts p = Pcm(2, 16, 4);
    p.tag = 0x55;  // a compressed format without a codec here
    cases.push_back({"no codec for the format", BuildWave(p), 140, "ACMERR_NOTPOSSIBLE", 512});
    p.tag = 0x674F;  // Vorbis before the codec is registered
    cases.push_back({"Vorbis without the codec", BuildWave(p), 140, "ACMERR_NOTPOSSIBLE", 512});
    WaveParts q = Pcm(2, 16, 4);
    // Two channels of 16 bits need blocks of 4 bytes.
    q.blockAlign = 3;  // PCM whose blocks do not fit its samples
    cases.push_back({"PCM with a bad block", BuildWave(q), 140, "ACMERR_NOTPOSSIBLE", 512});
  }
  for (const Case& c : cases) {
    // Clearing first makes the count below prove that a single failure shows exactly one box, with
    // no second one from a later step.
    boxes.clear();
    EXPECT_FALSE(ConvertWhole(c.bytes)) << c.what;
    ASSERT_EQ(boxes.size(), 1u) << c.what;
    EXPECT_EQ(boxes[0].caption, "MMSystem Error") << c.what;
    EXPECT_EQ(boxes[0].text, Utf8Box(c.site, c.name, c.code)) << c.what;
  }
}

TEST_F(WaveTest, MissingFileFailsQuietlyAndAShortReadIsAReadFailure) {
  CACM acm;
  EXPECT_FALSE(acm.Open("wav\\none.wav"));
  EXPECT_TRUE(boxes.empty());
  CACM never;
  uint32_t n;
  EXPECT_FALSE(never.ConvertAll(&n));  // no wave: site 165
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, Utf8Box(165, "不明なエラーが発生しました。", 1));

  // A file that yields fewer bytes than its size claims (a sysfs file says 4096).
  const char* sysfs = "/sys/devices/system/cpu/online";
  // The skip comes after the missing-file checks, so those run on every system. Only the short
  // read depends on such a file being there.
  if (access(sysfs, R_OK) != 0 || ReadBytes(sysfs).size() >= 4096) GTEST_SKIP() << "no short-reading file here";
  // The link puts the file under wav/, where Open looks for it.
  std::filesystem::create_symlink(sysfs, dir.Path() + "/wav/short.wav");
  boxes.clear();
  CWave w;
  EXPECT_FALSE(w.Open("wav\\short.wav"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, Utf8Box(93, "MMIOERR_CANNOTREAD", 261));
}

TEST_F(WaveTest, ChunksOfMusicFollowTheSourceAndStopAtTheTotal) {
  // Data three and a third chunks long; the PCM codec uses all it is given.
  const uint32_t frames = STREAM_CHUNK / 4 * 10 / 3;
  std::vector<int16_t> pcm(size_t(frames) * 2);
  // Values that change from sample to sample expose a chunk that is repeated, skipped or put in
  // the wrong place.
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(i * 7);
  WriteWav("m.wav", PcmWave(pcm, 2, 44100, true));
  CACM acm;
  WAVEFORMATEX f;
  ASSERT_TRUE(acm.Open("wav\\m.wav"));
  ASSERT_TRUE(acm.SuggestFormat(&f, sizeof f));
  ASSERT_EQ(acm.OutputSize(), uint64_t(frames) * 4);
  ASSERT_TRUE(acm.ReadSource());
  ASSERT_TRUE(acm.PrepareChunks(STREAM_CHUNK));
  ASSERT_TRUE(acm.OpenStream());
  std::string out(acm.OutputSize(), '\0');
  std::vector<uint32_t> made;
  uint64_t at = 0;
  // Four calls use up the data and two more follow. At the end ConvertChunk still succeeds and
  // gives a count of 0, which is how a caller learns that the source is used up.
  for (int i = 0; i < 6; ++i) {
    uint32_t n;
    ASSERT_TRUE(acm.ConvertChunk(out.data() + at, at, &n));
    made.push_back(n);
    at += n;
  }
  EXPECT_EQ(made, (std::vector<uint32_t>{STREAM_CHUNK, STREAM_CHUNK, STREAM_CHUNK, frames * 4 - 3 * STREAM_CHUNK, 0, 0}));
  EXPECT_EQ(out, PcmBytes(pcm));
  EXPECT_TRUE(acm.CloseStream());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(WaveTest, ChunkOutputPastTheTotalIsCutWhileItsCountIsWhole) {
  // The 'fact' count promises less than the data holds.
  std::vector<int16_t> pcm(size_t(STREAM_CHUNK), 0x0101);
  WaveParts p;
  p.data = PcmBytes(pcm);
  p.factSamples = 1000;  // 4000 bytes
  WriteWav("m.wav", BuildWave(p));
  CACM acm;
  WAVEFORMATEX f;
  ASSERT_TRUE(acm.Open("wav\\m.wav") && acm.SuggestFormat(&f, sizeof f) && acm.ReadSource());
  ASSERT_TRUE(acm.PrepareChunks(STREAM_CHUNK) && acm.OpenStream());
  // The buffer is 1000 bytes longer than the total, and its 'z' filling shows any write past byte
  // 4000.
  std::string dest(5000, 'z');
  uint32_t n;
  ASSERT_TRUE(acm.ConvertChunk(dest.data(), 0, &n));
  // The count tells what the codec made, not what was copied, so a position advanced by it can
  // pass the total.
  EXPECT_EQ(n, STREAM_CHUNK);
  EXPECT_EQ(dest.substr(0, 4000), std::string(4000, '\x01'));
  EXPECT_EQ(dest.substr(4000), std::string(1000, 'z'));
  // At or past the total nothing is written at all.
  ASSERT_TRUE(acm.ConvertChunk(dest.data(), 4000, &n));
  EXPECT_EQ(dest.substr(4000), std::string(1000, 'z'));
}

TEST_F(WaveTest, ASoundOnlyInTheSoundArchiveLoadsAsALooseOneWould) {
  OpenDevice();
  const std::string wave = PcmWave(Sine(440, 0.5, 3000, 2, 44100), 2, 44100);
  WriteWav("loose.wav", wave);
  // The sound is stored only in the archive and is asked for below in other letter case, so the
  // lookup must ignore case.
  ArchiveWriter().Add("Stored.wav", wave).Write(dir.Path() + "/wav.dat", false);
  // An entry that claims more bytes than the archive holds.
  std::string header(16, '\0');
  header[0] = 1;
  // The entry claims 100000 bytes, while only 100 bytes of sound follow the index.
  WriteBytes(dir.Path() + "/wav2.dat", header + ArcIndexRecord(48, 100000, "cut.wav") + wave.substr(0, 100));
  WaveArc = new CArcFile;
  ASSERT_TRUE(WaveArc->Open("wav.dat", false));
  ASSERT_TRUE(Channels[1]->Load("wav\\loose.wav"));
  ASSERT_TRUE(Channels[2]->Load("wav\\stored.WAV"));
  EXPECT_EQ(BufferBytes(Channels[2]), BufferBytes(Channels[1]));
  EXPECT_TRUE(boxes.empty());

  // The patch archive is added only now, so the loads above were served without it.
  WaveArc->OpenPatch("wav2.dat", false);
  EXPECT_FALSE(Channels[3]->Load("wav\\cut.wav"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, Utf8Box(108, "MMIOERR_CANNOTREAD", 261));
  // A name found neither loose nor in an archive fails without a box, so the count stays at 1.
  EXPECT_FALSE(Channels[3]->Load("wav\\nowhere.wav"));
  EXPECT_EQ(boxes.size(), 1u);
  // The fixture's TearDown does not touch WaveArc, so the test that made it deletes it and clears
  // the global.
  delete WaveArc;
  WaveArc = nullptr;
}

// A copy of no bytes needs no buffer (a vector of none has no address).
TEST_F(WaveTest, CopyingNoBytesNeedsNoBuffer) {
  WriteWav("t.wav", BuildWave(Pcm(1, 16, 4)));
  CACM acm;
  WAVEFORMATEX f{};
  uint32_t n = 0;
  ASSERT_TRUE(acm.Open("wav\\t.wav"));
  ASSERT_TRUE(acm.SuggestFormat(&f, sizeof f));
  // 4 mono frames of 16 bits give 8 bytes, so there is converted sound to copy from and the null
  // pointer is accepted for the zero count alone.
  ASSERT_TRUE(acm.ConvertAll(&n));
  EXPECT_EQ(n, 8u);
  EXPECT_TRUE(acm.CopyOut(nullptr, 0));
}
