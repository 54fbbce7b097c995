/*
 * Holds the one live game record and works on it as raw bytes: start values, checksum, repair of
 * its texts and indexes, and reading it from a file. A record from disk goes through
 * ReadRecordFile, then CheckLoadedRecord, then Sanitize; the check comes first because Sanitize
 * may change bytes that the checksum covers.
 */
#include "script/save_data.h"

#include <algorithm>
#include <cstring>

#include "files/file.h"
#include "platform/sjis.h"

tagSAVE_DATA SaveData;

void tagSAVE_DATA::Reset() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  Version = RECORD_VERSION;
  SetCell(ScriptName, sizeof ScriptName, "_Open");
  for (int i = 0; i < SLOT_COUNT; ++i) {
    SlotScaleX[i] = 1.0f;
    SlotScaleY[i] = 1.0f;
    SlotFrameTime[i] = 1;
    SlotOrbitAngle[i] = 90.0f;
  }
}

void tagSAVE_DATA::NewGameReset() {
  // Only F1024..F2047 survive, so they are all that needs keeping aside.
  uint8_t keep[FLAG_COUNT - FLAG_PERSISTENT_FIRST];
  std::memcpy(keep, Flags + FLAG_PERSISTENT_FIRST, sizeof keep);
  auto* bytes = reinterpret_cast<uint8_t*>(this);
  // Starts at byte 8, so Checksum and Version keep their values.
  std::memset(bytes + RECORD_BODY_OFFSET, 0, sizeof(*this) - RECORD_BODY_OFFSET);
  std::memcpy(Flags + FLAG_PERSISTENT_FIRST, keep, sizeof keep);
  SetCell(ScriptName, sizeof ScriptName, "_Open");
  Flags[FLAG_TEXT_SIZE] = 0;  // the first text size
  Vars['T' - 'A'] = 1;
}

uint32_t tagSAVE_DATA::ComputeChecksum() const {
  const auto* bytes = reinterpret_cast<const uint8_t*>(this);
  uint32_t sum = 0;
  // Skips the first 4 bytes: the stored sum must not count itself, or stamping it would change the
  // result.
  for (size_t i = sizeof(Checksum); i < sizeof(*this); ++i) sum += bytes[i];
  return sum;
}

namespace {
template <size_t N>
void CutCell(char (&cell)[N]) {
  cell[N - 1] = 0;
}
template <size_t N, size_t M>
void CutCells(char (&cells)[N][M]) {
  for (auto& c : cells) CutCell(c);
}
}  // namespace

void tagSAVE_DATA::Sanitize() {
  CutCell(ScriptName);
  CutCells(SlotName);
  CutCell(BgmName);
  CutCell(SeName);
  CutCell(SeBgmName);
  CutCell(SeXName);
  CutCell(VoiceName);
  CutCell(ActiveWindow.Picture);
  CutCell(ChoiceWindowPicture);
  CutCell(SaveComment);
  CutCell(MessageWindowDef.Picture);
  CutCell(NamePlateDef.Picture);
  CutCell(NovelWindowDef.Picture);
  // Copies: no reference may bind to a packed field.
  const int32_t head = BacklogHead, count = BacklogCount;
  // Head is an index (0..255), while count may equal the full size (0..256): a head of 300 becomes
  // 255.
  BacklogHead = std::clamp(head, 0, BACKLOG_SIZE - 1);
  BacklogCount = std::clamp(count, 0, BACKLOG_SIZE);
  for (auto& e : Backlog) {
    CutCell(e.Speaker);
    CutCell(e.PageText);
    CutCells(e.SlotName);
    CutCell(e.ScriptName);
    CutCell(e.BgmName);
    CutCell(e.SeName);
    CutCell(e.SeBgmName);
    CutCell(e.SeXName);
    CutCell(e.VoiceName);
    CutCell(e.WindowPicture);
  }
}

int16_t tagSAVE_DATA::FlagI16(int flag) const {
  int16_t v;
  // The value spans two flag cells and may start at an odd address, so it is copied as bytes: 300
  // is 44 in the first cell and 1 in the next.
  std::memcpy(&v, Flags + flag, sizeof v);
  return v;
}

void tagSAVE_DATA::SetFlagI16(int flag, int16_t v) { std::memcpy(Flags + flag, &v, sizeof v); }

void SetCell(char* cell, size_t size, const char* text) {
  if (size == 0) return;
  // Keeps one byte for the terminator: a 64-byte cell takes 63 bytes of text.
  size_t n = std::min(std::strlen(text), size - 1);
  std::memcpy(cell, text, n);
  cell[n] = 0;
}

const char* CheckLoadedRecord(const tagSAVE_DATA& record) {
  if (record.ComputeChecksum() != record.Checksum) return SJ("セーブデータが壊れています");
  if (record.Version < RECORD_VERSION) return SJ("セーブデータのバージョンが違います");
  return nullptr;
}

int ReadRecordFile(const char* path, tagSAVE_DATA* record) {
  CFile f;
  if (!f.Open(path, GENERIC_READ)) return -1;
  return static_cast<int>(f.Read(record, sizeof(*record)));
}
