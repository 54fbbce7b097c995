/*
 * Opens an archive by loading its whole index into memory, then serves one entry at a time through
 * a single cursor. Find or Select sets current_ and moves the file position; Read, EntrySize and
 * EntryWithinFile then act on that entry, so a lookup must come first and a later one redirects
 * the reads. While current_ is -2, those three calls are forwarded to the patch object, which
 * keeps a cursor of its own.
 */
#include "files/arc_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "files/ascii_case.h"
#include "files/file.h"
#include "files/scramble.h"

CArcFile* ScriptArc = nullptr;
CArcFile* ImageArc = nullptr;
CArcFile* WaveArc = nullptr;

CArcFile::CArcFile() = default;
CArcFile::~CArcFile() = default;

bool CArcFile::Open(const char* path, bool scrambled) {
  Close();
  auto file = std::make_unique<CFile>();
  if (!file->Open(path, GENERIC_READ)) return false;
  uint8_t header[kArcHeaderSize];
  if (file->Read(header, sizeof header) != sizeof header) return false;
  uint32_t count;
  memcpy(&count, header, sizeof count);
  // The index must lie within the file, and a game holds far fewer files than
  // a million; a larger count is a broken or hostile file. Offsets are 32-bit:
  // what lies past 4 GiB cannot be an entry.
  const uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(file->FullSize(), UINT32_MAX));
  // Dividing the space left, instead of multiplying count, avoids 32-bit overflow: a 112-byte file
  // has room for (112 - 16) / 32 = 3 entries.
  if (size < kArcHeaderSize || count > kMaxArcEntries || count > (size - kArcHeaderSize) / sizeof(tagARC_ENTRY))
    return false;
  std::unique_ptr<tagARC_ENTRY[]> index(new (std::nothrow) tagARC_ENTRY[count]);
  if (!index && count > 0) return false;
  uint32_t bytes = count * static_cast<uint32_t>(sizeof(tagARC_ENTRY));
  if (file->Read(index.get(), bytes) != bytes) return false;
  if (scrambled) Scramble(index.get(), bytes);
  // Must follow descrambling. A name may fill its whole field, and the forced terminator stops
  // later comparisons inside the record.
  for (uint32_t i = 0; i < count; ++i) index[i].Name[sizeof index[i].Name - 1] = 0;
  // Members are set only after every check has passed, so a failed Open leaves the archive closed.
  file_ = std::move(file);
  fileSize_ = size;
  index_ = std::move(index);
  count_ = static_cast<int32_t>(count);
  current_ = -1;
  return true;
}

bool CArcFile::OpenPatch(const char* path, bool scrambled) {
  patch_ = std::make_unique<CArcFile>();
  return patch_->Open(path, scrambled);
}

void CArcFile::Close() {
  patch_.reset();
  file_.reset();
  index_.reset();
  fileSize_ = 0;
  count_ = 0;
  current_ = -1;
}

bool CArcFile::SeekToEntry(int32_t entry) {
  current_ = entry;
  uint32_t offset = index_[entry].Offset;
  // The file position is set with signed 32-bit distances.
  constexpr uint32_t kStep = 0x7FFFFFFF;
  if (offset <= kStep) return file_->Seek(static_cast<int32_t>(offset), FILE_BEGIN);
  // Offset 0x80000010 becomes a move to 0x7FFFFFFF and a further 0x11.
  return file_->Seek(kStep, FILE_BEGIN) && file_->Seek(static_cast<int32_t>(offset - kStep), FILE_CURRENT);
}

bool CArcFile::Find(const char* path) {
  EndRead();
  if (!IsOpen() || !path) return false;
  if (patch_ && patch_->Find(path)) {
    current_ = -2;
    return true;
  }
  // Only the first backslash splits the path: "a\b\c.bmp" is looked up as "b\c.bmp".
  const char* slash = strchr(path, '\\');
  const char* name = slash ? slash + 1 : "";
  for (int32_t i = 0; i < count_; ++i)
    if (EqualIgnoringAsciiCase(name, index_[i].Name)) return SeekToEntry(i);
  current_ = -1;
  return false;
}

bool CArcFile::Select(int32_t entry) {
  EndRead();
  if (!IsOpen() || entry < 0 || entry >= count_) {
    current_ = -1;
    return false;
  }
  return SeekToEntry(entry);
}

uint32_t CArcFile::Read(void* buffer, uint32_t count) {
  if (current_ == -2) return patch_ ? patch_->Read(buffer, count) : 0;
  if (!IsOpen() || current_ < 0) return 0;
  // The count is not clipped to the entry, so callers take their limit from EntrySize.
  return file_->Read(buffer, count);
}

uint32_t CArcFile::EntrySize() const {
  if (current_ == -2) return patch_ ? patch_->EntrySize() : 0;
  if (!IsOpen() || current_ < 0) return 0;
  return index_[current_].Size;
}

bool CArcFile::EntryWithinFile() const {
  if (current_ == -2) return patch_ && patch_->EntryWithinFile();
  if (!IsOpen() || current_ < 0) return false;
  const tagARC_ENTRY& e = index_[current_];
  // Written as a subtraction because Offset + Size could wrap: 0xFFFFFFF0 + 0x20 gives 0x10, which
  // would pass.
  return e.Offset <= fileSize_ && e.Size <= fileSize_ - e.Offset;
}

const char* CArcFile::EntryName(int32_t entry) const {
  if (entry < 0 || entry >= count_) return nullptr;
  return index_[entry].Name;
}
