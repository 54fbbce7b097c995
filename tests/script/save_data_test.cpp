/*
 * Checks the save record as raw bytes: its fresh contents, its checksum, how it is written and
 * read back, and the resets and clean-up that act on it in place. Most tests start from a fresh
 * record, overwrite its bytes with a fill pattern and look at what the call under test changed.
 * StampChecksum has to follow the last change to a record, or CheckLoadedRecord reports damage.
 * The unary plus copies a field of the packed record, because the macros bind their arguments to
 * references.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "fixtures/temp_dir.h"
#include "platform/atomic_file.h"
#include "platform/sjis.h"
#include "script/save_data.h"

namespace {
// On the heap, since a record is over a megabyte.
std::unique_ptr<tagSAVE_DATA> Fresh() { return std::make_unique<tagSAVE_DATA>(); }
uint8_t* Bytes(tagSAVE_DATA& r) { return reinterpret_cast<uint8_t*>(&r); }
}  // namespace

TEST(SaveData, FreshRecordOnDiskReadsBackIdenticalWithAValidChecksum) {
  TempDir dir("save-data");
  EnterAsProgramFolder(dir.Path());
  auto rec = Fresh();
  rec->StampChecksum();
  // Version 1000, "_Open", and per slot scale 1.0 twice, frame time 1, orbit 90.0:
  // 235 + 497 + 8 * (191 + 191 + 1 + 246).
  EXPECT_EQ(+rec->Checksum, 5764u);
  ASSERT_TRUE(ReplaceFileAtomically("Save001.dat", rec.get(), sizeof(*rec)));

  std::ifstream in(dir.Path() + "/Save001.dat", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string file = ss.str();
  ASSERT_EQ(file.size(), SAVE_DATA_SIZE);
  EXPECT_EQ(std::memcmp(file.data(), rec.get(), SAVE_DATA_SIZE), 0);
  EXPECT_EQ(std::memcmp(file.data() + 4, "\xE8\x03\x00\x00", 4), 0);
  EXPECT_STREQ(file.data() + 8, "_Open");

  auto back = Fresh();
  // The 0xAA fill makes any byte the read leaves out show up in the comparison.
  std::memset(static_cast<void*>(back.get()), 0xAA, sizeof(*back));
  EXPECT_EQ(ReadRecordFile("Save001.dat", back.get()), static_cast<int>(SAVE_DATA_SIZE));
  EXPECT_EQ(std::memcmp(back.get(), rec.get(), SAVE_DATA_SIZE), 0);
  EXPECT_EQ(CheckLoadedRecord(*back), nullptr);
  EXPECT_EQ(ReadRecordFile("Save002.dat", back.get()), -1);
}

TEST(SaveData, OldVersionAndDamagedBytesAreRefusedWithTheirMessages) {
  auto rec = Fresh();
  // Stamped after the change, so the sum is right and only the version can be refused.
  rec->Version = 999;
  rec->StampChecksum();
  ASSERT_NE(CheckLoadedRecord(*rec), nullptr);
  EXPECT_STREQ(CheckLoadedRecord(*rec), SJ("セーブデータのバージョンが違います"));

  // The first summed byte, the script name, the last flag and the last byte of the record. Offset
  // 4 turns version 1000 into 1001 and still gives the damage message, so the checksum is judged
  // before the version.
  for (size_t at : {size_t{4}, size_t{8}, size_t{176 + 2047}, SAVE_DATA_SIZE - 1}) {
    auto r = Fresh();
    r->StampChecksum();
    Bytes(*r)[at] ^= 0x01;
    ASSERT_NE(CheckLoadedRecord(*r), nullptr) << at;
    EXPECT_STREQ(CheckLoadedRecord(*r), SJ("セーブデータが壊れています")) << at;
  }
  // The checksum's own bytes are not summed.
  auto r = Fresh();
  r->StampChecksum();
  uint32_t sum = r->Checksum;
  r->Checksum = 0;
  EXPECT_EQ(r->ComputeChecksum(), sum);
}

TEST(SaveData, ChecksumWrapsModulo2To32) {
  auto r = Fresh();
  // The bytes have to be summed as unsigned: each 0xFF adds 255, where a signed char would add -1.
  std::memset(Bytes(*r) + 4, 0xFF, SAVE_DATA_SIZE - 4);
  EXPECT_EQ(r->ComputeChecksum(), static_cast<uint32_t>(255ull * (SAVE_DATA_SIZE - 4)));
}

TEST(SaveData, ResetInPlaceGivesTheConstructedBytes) {
  auto r = Fresh();
  std::memset(Bytes(*r), 0x5A, SAVE_DATA_SIZE);
  r->Reset();
  auto fresh = Fresh();
  EXPECT_EQ(std::memcmp(r.get(), fresh.get(), SAVE_DATA_SIZE), 0);
  EXPECT_FLOAT_EQ(+r->SlotScaleX[7], 1.0f);
  EXPECT_FLOAT_EQ(+r->SlotOrbitAngle[0], 90.0f);
  EXPECT_EQ(r->SlotFrameTime[3], 1);
}

TEST(SaveData, NewGameKeepsOnlyTheHighFlagsAndStartsAtTheOpening) {
  auto r = Fresh();
  // Fields the reset leaves alone still read 0x33 in each byte, as Checksum and Version do below.
  std::memset(Bytes(*r), 0x33, SAVE_DATA_SIZE);
  for (int i = 1024; i < 2048; ++i) r->Flags[i] = static_cast<uint8_t>(i);
  r->NewGameReset();
  EXPECT_EQ(+r->Checksum, 0x33333333u);
  EXPECT_EQ(+r->Version, 0x33333333);
  EXPECT_STREQ(r->ScriptName, "_Open");
  for (int i = 0; i < 26; ++i) EXPECT_EQ(+r->Vars[i], i == 'T' - 'A' ? 1 : 0) << i;
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(r->Flags[i], 0) << i;
  for (int i = 1024; i < 2048; ++i) {
    // The text size is cleared although it lies among the kept flags.
    if (i == FLAG_TEXT_SIZE) continue;
    ASSERT_EQ(r->Flags[i], static_cast<uint8_t>(i)) << i;
  }
  EXPECT_EQ(r->Flags[FLAG_TEXT_SIZE], 0);
  EXPECT_EQ(+r->BacklogCount, 0);
  EXPECT_EQ(+r->BacklogHead, 0);
  EXPECT_EQ(r->Backlog[255].Complete, 0);
  // The constructor's per-slot defaults are not brought back.
  EXPECT_EQ(+r->SlotScaleX[0], 0.0f);
}

TEST(SaveData, SanitizeCutsEveryTextCellAndBoundsTheBacklogIndexes) {
  auto r = Fresh();
  // No cell has a terminator now, so each length below is the cell's size less the one byte
  // Sanitize cuts.
  std::memset(Bytes(*r), 'x', SAVE_DATA_SIZE);
  // The head is an index and stops at 255; the count may reach 256, a full ring.
  struct Case {
    int32_t head, count, wantHead, wantCount;
  } cases[] = {{-5, -1, 0, 0}, {999, 300, 255, 256}, {17, 256, 17, 256}};
  for (auto c : cases) {
    r->BacklogHead = c.head;
    r->BacklogCount = c.count;
    r->Sanitize();
    EXPECT_EQ(+r->BacklogHead, c.wantHead);
    EXPECT_EQ(+r->BacklogCount, c.wantCount);
  }
  EXPECT_EQ(strlen(r->ScriptName), 63u);
  EXPECT_EQ(strlen(r->SlotName[7]), 63u);
  EXPECT_EQ(strlen(r->SaveComment), 255u);
  EXPECT_EQ(strlen(r->NovelWindowDef.Picture), 63u);
  EXPECT_EQ(strlen(r->Backlog[255].PageText), 1023u);
  EXPECT_EQ(strlen(r->Backlog[0].Speaker), 31u);
  EXPECT_EQ(strlen(r->Backlog[128].SlotName[7]), 31u);
  EXPECT_EQ(strlen(r->Backlog[9].WindowPicture), 63u);
}

TEST(SaveData, DefaultXCellsAreLittleEndianI16) {
  auto r = Fresh();
  // -300 is 0xFED4, stored low byte first.
  r->SetFlagI16(FLAG_DEFAULT_X + 2, -300);
  EXPECT_EQ(r->Flags[2026], 0xD4);
  EXPECT_EQ(r->Flags[2027], 0xFE);
  EXPECT_EQ(r->FlagI16(2026), -300);
}
