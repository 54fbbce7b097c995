/*
 * Keeps two tables per script, byte positions and read marks, both indexed by read-id. BeginScript
 * restarts the message count, Register fills in positions, IndexOf turns a position back into an
 * id, and IsRead tests and sets that id's mark. Save and Load carry only paths and marks, so after
 * a Load the messages must be registered again before positions can be looked up. Most lookups
 * share a cursor that stays on the last script found.
 */
#include "files/read_list.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "files/ascii_case.h"
#include "files/file.h"
#include "platform/atomic_file.h"
#include "platform/sjis.h"

CReadList ReadList;

namespace {
constexpr uint8_t kEndMark = 0xFF;
// The largest file whose every byte can be used: 1000 entries of a 255-byte
// path, its 0, 4096 marks and the end mark.
constexpr size_t kMaxFileSize = kReadScriptLimit * (kReadPathLimit + 1 + kReadMessageLimit + 1);

bool ValidIndex(int32_t index) { return index >= 0 && index < kReadMessageLimit; }
}  // namespace

bool CReadList::Add(const char* script) {
  if (count_ >= kReadScriptLimit || !script) return false;
  size_t len = strlen(script);
  // All three blocks are allocated before a slot is taken, so running out of memory leaves the
  // registry as it was.
  std::unique_ptr<char[]> path(new (std::nothrow) char[len + 1]);
  std::unique_ptr<int32_t[]> positions(new (std::nothrow) int32_t[kReadMessageLimit]);
  std::unique_ptr<uint8_t[]> marks(new (std::nothrow) uint8_t[kReadMessageLimit]);
  if (!path || !positions || !marks) return false;
  memcpy(path.get(), script, len + 1);
  // IndexOf takes the first -1 as the end of the registered positions, so a new table must be
  // filled with it.
  std::fill_n(positions.get(), kReadMessageLimit, -1);
  std::fill_n(marks.get(), kReadMessageLimit, 0);
  tagREAD_SCRIPT& r = scripts_[count_++];
  r.Script = std::move(path);
  r.Positions = std::move(positions);
  r.Marks = std::move(marks);
  r.MessageCount = 0;
  return true;
}

// Starts at the cursor, so questions about one script in a row cost one comparison.
int32_t CReadList::Search(const char* script) {
  if (!script) return -1;
  for (int32_t probe = 0; probe < count_; ++probe) {
    // Wraps to the front: with 3 scripts and the cursor at 2, the order is 2, 0, 1.
    if (cursor_ < 0 || cursor_ >= count_ || !scripts_[cursor_].Script) cursor_ = 0;
    if (EqualIgnoringAsciiCase(script, scripts_[cursor_].Script.get())) return cursor_;
    ++cursor_;
  }
  return -1;
}

const tagREAD_SCRIPT* CReadList::Record(const char* script) const {
  for (int32_t i = 0; script && i < count_; ++i)
    if (EqualIgnoringAsciiCase(script, scripts_[i].Script.get())) return &scripts_[i];
  return nullptr;
}

int CReadList::BeginScript(const char* script) {
  int32_t s = Search(script);
  if (s < 0) {
    Add(script);
    return 0;
  }
  // Old positions stay as well, until Register overwrites them.
  scripts_[s].MessageCount = 0;
  return 1;
}

int CReadList::Register(const char* script, int32_t index, int32_t position) {
  int32_t s = Search(script);
  if (s < 0 || !ValidIndex(index)) return 0;
  tagREAD_SCRIPT& r = scripts_[s];
  if (r.MessageCount >= kReadMessageLimit) return 0;
  r.Positions[index] = position;
  // Counts calls, not the highest index, and Save writes that many marks from slot 0. Ids must
  // therefore be registered once each, from 0 and without gaps.
  ++r.MessageCount;
  return 1;
}

bool CReadList::IsRead(const char* script, int32_t index, bool mark) {
  int32_t s = Search(script);
  if (s < 0) {
    Add(script);
    return false;
  }
  if (!ValidIndex(index)) return false;
  uint8_t& m = scripts_[s].Marks[index];
  // Load stores mark bytes as it finds them; only exactly 1 counts as read.
  if (m == 1) return true;
  if (mark) m = 1;
  return false;
}

int32_t CReadList::PositionOf(const char* script, int32_t index) {
  int32_t s = Search(script);
  if (s < 0 || !ValidIndex(index)) return 1;
  int32_t p = scripts_[s].Positions[index];
  return p == -1 ? 1 : p;
}

int32_t CReadList::IndexOf(const char* script, int32_t position) {
  int32_t s = Search(script);
  if (s < 0) {
    Add(script);
    return 0;
  }
  const int32_t* positions = scripts_[s].Positions.get();
  // With positions 10, 50, -1, asking for 50 gives 1 and asking for 70 gives 0. -1 is returned
  // only after all slots were compared.
  for (int32_t i = 0; i < kReadMessageLimit; ++i) {
    if (positions[i] == position) return i;
    if (positions[i] == -1) return 0;
  }
  return -1;
}

int32_t CReadList::VoiceReadId(const char* script, int32_t position, bool& limitShown, const char** limitMessage) {
  if (limitMessage) *limitMessage = nullptr;
  int32_t id = IndexOf(script, position);
  if (id >= 0) return id;
  if (!limitShown) {
    limitShown = true;
    if (limitMessage) *limitMessage = SJ("vo が１スクリプト中の制限 4096 を越えました\nファイルを分割して下さい");
  }
  return 0;
}

bool CReadList::Save(const char* path) {
  if (count_ == 0) return true;
  if (!path) return false;
  std::vector<uint8_t> bytes;
  for (int32_t i = 0; i < count_ && scripts_[i].Script; ++i) {
    const tagREAD_SCRIPT& r = scripts_[i];
    size_t len = strlen(r.Script.get());
    // An empty path would read back as the end of the file and lose every
    // entry after it; an over-long one cannot be read back.
    if (len == 0 || len > kReadPathLimit) continue;
    // The copy includes the ending 0. "a.scr" with two marks takes 5 + 1 + 2 + 1 = 9 bytes.
    bytes.insert(bytes.end(), r.Script.get(), r.Script.get() + len + 1);
    // No mark can be mistaken for the end mark: IsRead writes only 1, and Load stops at 0xFF
    // without storing it.
    bytes.insert(bytes.end(), r.Marks.get(), r.Marks.get() + r.MessageCount);
    bytes.push_back(kEndMark);
  }
  return ReplaceFileAtomically(path, bytes.data(), bytes.size());
}

bool CReadList::Load(const char* path) {
  // Emptied before the open, so a missing file leaves an empty registry, not the old one.
  Clear();
  CFile f;
  if (!f.Open(path, GENERIC_READ)) return false;
  // Every byte the format can use lies within kMaxFileSize; the rest of a
  // longer file is never read.
  std::vector<uint8_t> data(std::min<uint64_t>(f.FullSize(), kMaxFileSize));
  // Shrinks the buffer to what was really read; after a read error that is 0 bytes and no script
  // is loaded.
  data.resize(f.Read(data.data(), static_cast<uint32_t>(data.size())));
  f.Close();

  size_t pos = 0, size = data.size();
  while (count_ < kReadScriptLimit && pos < size && data[pos] != 0) {
    size_t start = pos;
    while (pos < size && data[pos] != 0 && pos - start <= kReadPathLimit) ++pos;
    // A path longer than the format allows: the file is broken from here on.
    if (pos - start > kReadPathLimit) break;
    std::string script(reinterpret_cast<const char*>(&data[start]), pos - start);
    if (pos < size) ++pos;  // its 0
    if (!Add(script.c_str())) break;
    // Add has just filled this slot; scripts_ is a fixed array, so the reference stays valid.
    tagREAD_SCRIPT& r = scripts_[count_ - 1];
    while (pos < size) {
      uint8_t b = data[pos++];
      if (b == kEndMark) break;
      r.Marks[r.MessageCount++] = b;
      // Stops before slot 4096 would be written. The byte behind a full record is skipped without
      // being looked at.
      if (r.MessageCount == kReadMessageLimit) {
        if (pos < size) ++pos;  // the end mark behind a full record
        break;
      }
    }
  }
  return true;
}

void CReadList::Clear() {
  // Assigning an empty record frees the three tables of the slot.
  for (auto& r : scripts_) r = tagREAD_SCRIPT{};
  count_ = 0;
  cursor_ = 0;
}
