// CReadList: the already-read registry. For each script, the byte position of
// each voiced message (by its read-id) and whether the player has read it;
// kept between runs in "SaveXXX.dat": per script the path, 0x00, one mark byte
// per message (1 read, 0 not), 0xFF.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

constexpr int32_t kReadScriptLimit = 1000;
constexpr int32_t kReadMessageLimit = 4096;
constexpr size_t kReadPathLimit = 255;

struct tagREAD_SCRIPT {
  std::unique_ptr<char[]> Script;  // null in a free slot
  std::unique_ptr<int32_t[]> Positions;  // -1: not registered
  std::unique_ptr<uint8_t[]> Marks;      // 1: read
  int32_t MessageCount = 0;
};

class CReadList {
 public:
  CReadList() = default;
  CReadList(const CReadList&) = delete;
  CReadList& operator=(const CReadList&) = delete;

  // Appends a record; false when 1000 scripts are registered or memory fails.
  bool Add(const char* script);
  // 1 for a known script (its message count goes back to 0, marks stay); 0 when
  // it had to be added.
  int BeginScript(const char* script);
  // Records message `index` at byte `position`: 1 done, 0 refused (unknown
  // script, 4096 messages already, index outside 0..4095).
  int Register(const char* script, int32_t index, int32_t position);
  // Whether the message was read before this call; `mark` marks it read.
  bool IsRead(const char* script, int32_t index, bool mark);
  // Byte position of message `index`; 1 (the script's start) when unknown.
  int32_t PositionOf(const char* script, int32_t index);
  // Read-id of the message at `position`: the first equal slot; 0 when an
  // unregistered slot comes first; -1 when all 4096 are taken by others.
  int32_t IndexOf(const char* script, int32_t position);

  // The read-id of the voice statement at `position` of `script`. Past the
  // registry's limit the id is 0, and `*limitMessage` is set, only the first
  // time for `limitShown` (one flag per command family, kept for the run), to
  // the script error to show (Shift-JIS); otherwise it is set to null.
  int32_t VoiceReadId(const char* script, int32_t position, bool& limitShown, const char** limitMessage);

  // Replaces the file atomically; true without writing when the registry is
  // empty; false when it cannot be written (the old file then stays whole).
  bool Save(const char* path);
  // Reads the file into an emptied registry; false when it cannot be opened.
  bool Load(const char* path);
  void Clear();

  int32_t Count() const { return count_; }
  // The record of a script, found without moving the cursor (null when unknown).
  const tagREAD_SCRIPT* Record(const char* script) const;

 private:
  int32_t Search(const char* script);

  int32_t count_ = 0;
  int32_t cursor_ = 0;
  tagREAD_SCRIPT scripts_[kReadScriptLimit];
};

extern CReadList ReadList;
