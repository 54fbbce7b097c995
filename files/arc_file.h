// CArcFile: a read-only data archive with an optional patch archive that is
// searched first. The file: a 16-byte header whose first word is the entry
// count, then the index of 32-byte entries (scrambled in scrambled archives),
// then the entries' data wherever the index says.
#pragma once
#include <bit>
#include <cstdint>
#include <memory>

class CFile;

#pragma pack(push, 1)
struct tagARC_ENTRY {
  uint32_t Offset;  // from the start of the archive file
  uint32_t Size;
  char Name[24];    // without folder; at most 23 bytes are used
};
#pragma pack(pop)
static_assert(sizeof(tagARC_ENTRY) == 32);
static_assert(std::endian::native == std::endian::little, "archive records are read as stored");

constexpr uint32_t kArcHeaderSize = 16;
// The most index entries an archive may have (an index of 32 MiB).
constexpr uint32_t kMaxArcEntries = 1u << 20;

class CArcFile {
 public:
  CArcFile();
  ~CArcFile();
  CArcFile(const CArcFile&) = delete;
  CArcFile& operator=(const CArcFile&) = delete;

  // Closes everything (the patch too), then reads the header and the index,
  // descrambling the index when asked. An index that does not fit in the file
  // refuses the archive: it stays closed.
  bool Open(const char* path, bool scrambled);
  // Replaces the patch archive with a new one opened from `path`; the patch
  // stays attached even when its open fails (it then finds nothing).
  bool OpenPatch(const char* path, bool scrambled);
  // Deletes the patch, closes the file, frees the index; no current entry.
  void Close();

  // Looks up the part of `path` behind its first backslash, patch first, and
  // moves to the entry's first byte. A closed archive finds nothing, and its
  // patch is not searched either.
  bool Find(const char* path);
  // Makes entry `entry` (of this archive, not the patch) current.
  bool Select(int32_t entry);
  // Reads on from the current position of the archive that holds the current
  // entry; 0 without a current entry.
  uint32_t Read(void* buffer, uint32_t count);
  // Size of the current entry; 0 without one.
  uint32_t EntrySize() const;
  // Whether the current entry lies wholly within the archive file; readers
  // refuse one that does not before making room for it.
  bool EntryWithinFile() const;
  // Readers call it after each entry; Find and Select call it first.
  void EndRead() {}

  int32_t EntryCount() const { return count_; }
  // The entry's name; null when `entry` is not an entry of the index.
  const char* EntryName(int32_t entry) const;
  bool IsOpen() const { return file_ != nullptr; }
  // -1: none (or the last lookup failed); -2: found in the patch archive.
  int32_t CurrentEntry() const { return current_; }

 private:
  bool SeekToEntry(int32_t entry);

  std::unique_ptr<CFile> file_;
  uint32_t fileSize_ = 0;
  int32_t count_ = 0;
  int32_t current_ = -1;
  std::unique_ptr<tagARC_ENTRY[]> index_;
  std::unique_ptr<CArcFile> patch_;
};

// The script, picture and sound archives; created and opened by start-up.
extern CArcFile* ScriptArc;
extern CArcFile* ImageArc;
extern CArcFile* WaveArc;
