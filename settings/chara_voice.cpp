#include "settings/chara_voice.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <iterator>
#include <string>
#include <vector>

#include "files/ascii_case.h"
#include "platform/paths.h"
#include "platform/regular_file.h"

#define CHARA_SETTINGS(i) &CharaVoiceOn[i], &CharaVoiceVolume[i]
#define CHARA_UNUSED(i) {nullptr, CHARA_SETTINGS(i), {}, {}, nullptr, nullptr}
#define CHARA_UNUSED_1_TO_19                                                                            \
  CHARA_UNUSED(1), CHARA_UNUSED(2), CHARA_UNUSED(3), CHARA_UNUSED(4), CHARA_UNUSED(5), CHARA_UNUSED(6),  \
      CHARA_UNUSED(7), CHARA_UNUSED(8), CHARA_UNUSED(9), CHARA_UNUSED(10), CHARA_UNUSED(11),             \
      CHARA_UNUSED(12), CHARA_UNUSED(13), CHARA_UNUSED(14), CHARA_UNUSED(15), CHARA_UNUSED(16),          \
      CHARA_UNUSED(17), CHARA_UNUSED(18), CHARA_UNUSED(19)

namespace {
// "その他" (Shift-JIS): without prefixes it claims every voice.
constexpr const char* kFallbackName = "\x82\xbb\x82\xcc\x91\xbc";
constexpr tagCHARA_VOICE kEmptyTable[CHARA_VOICE_MAX] = {CHARA_UNUSED(0), CHARA_UNUSED_1_TO_19};

constexpr size_t kMaxName = 63;       // display names and sample names, in bytes
constexpr size_t kMaxPrefix = 3;      // only three bytes are compared
constexpr size_t kMaxFileSize = 65536;

// The texts the table points into; a deque keeps them in place as it grows.
std::deque<std::string> g_texts;

const char* Keep(std::string_view s) { return g_texts.emplace_back(s).c_str(); }

int32_t RecordLevel(const tagCHARA_VOICE& r) { return *r.On == 1 ? std::clamp(*r.Volume, 0, 256) : 0; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool HasControlByte(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

struct Record {
  std::string_view name, sample[CHARA_VOICE_SAMPLES];
  std::vector<std::string_view> prefixes;
  std::string_view titleVoice, meterTag;
};

// A field "KEY=VALUE" with that key (ASCII letters in any case, blanks around
// the '=' allowed): its value, trimmed.
bool KeyedField(std::string_view field, std::string_view key, std::string_view* value) {
  if (field.size() <= key.size()) return false;
  for (size_t i = 0; i < key.size(); ++i)
    if (FoldAsciiLetter(field[i]) != FoldAsciiLetter(key[i])) return false;
  std::string_view rest = Trim(field.substr(key.size()));
  if (rest.empty() || rest.front() != '=') return false;
  *value = Trim(rest.substr(1));
  return true;
}

// One record line: name, two sample names, then the prefixes, split at commas
// (a comma is never the second byte of a two-byte character). The keyed fields
// "title=" and "tag=" may stand anywhere after the name; a prefix is never that
// long, so a table without them reads as it always did.
bool ParseRecord(std::string_view line, Record* r) {
  std::vector<std::string_view> fields;
  bool hasTitle = false, hasTag = false;
  for (size_t at = 0;;) {
    size_t comma = line.find(',', at);
    std::string_view f = Trim(line.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
    std::string_view value;
    if (HasControlByte(f)) return false;
    if (!fields.empty() && KeyedField(f, "title", &value)) {
      if (hasTitle || value.size() > kMaxName) return false;
      hasTitle = true;
      r->titleVoice = value;
    } else if (!fields.empty() && KeyedField(f, "tag", &value)) {
      if (hasTag || value.size() > kMaxName) return false;
      hasTag = true;
      r->meterTag = value;
    } else {
      fields.push_back(f);
    }
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  if (fields[0].empty() || fields[0].size() > kMaxName) return false;
  r->name = fields[0];
  for (int i = 0; i < CHARA_VOICE_SAMPLES; ++i) {
    r->sample[i] = fields.size() > size_t(1 + i) ? fields[1 + i] : std::string_view();
    if (r->sample[i].size() > kMaxName) return false;
  }
  for (size_t i = 1 + CHARA_VOICE_SAMPLES; i < fields.size(); ++i) {
    if (fields[i].empty() || fields[i].size() > kMaxPrefix) return false;
    r->prefixes.push_back(fields[i]);
  }
  return r->prefixes.size() < size_t(CHARA_VOICE_PREFIXES);
}

void Fill(const std::vector<Record>& records) {
  std::copy(std::begin(kEmptyTable), std::end(kEmptyTable), CharaVoices);
  g_texts.clear();
  for (size_t i = 0; i < records.size(); ++i) {
    tagCHARA_VOICE& t = CharaVoices[i];
    t.Name = Keep(records[i].name);
    for (int s = 0; s < CHARA_VOICE_SAMPLES; ++s) t.Sample[s] = Keep(records[i].sample[s]);
    for (size_t p = 0; p < records[i].prefixes.size(); ++p) t.Prefix[p] = Keep(records[i].prefixes[p]);
    t.TitleVoice = Keep(records[i].titleVoice);
    t.MeterTag = Keep(records[i].meterTag);
  }
  CharaVoiceEntries = static_cast<int>(records.size());
}
}  // namespace

tagCHARA_VOICE CharaVoices[CHARA_VOICE_MAX] = {{kFallbackName, CHARA_SETTINGS(0), {"", ""}, {}, "", ""},
                                               CHARA_UNUSED_1_TO_19};
#undef CHARA_UNUSED_1_TO_19
#undef CHARA_UNUSED
#undef CHARA_SETTINGS
// The settings file has one key per named record.
int CharaVoiceEntries = 1;

void UseFallbackCharaVoices() {
  Record r;
  r.name = kFallbackName;
  Fill({r});
}

bool ParseCharaVoices(std::string_view text, int* badLine) {
  std::vector<Record> records;
  int line = 0;
  auto fail = [&](int at) {
    if (badLine) *badLine = at;
    UseFallbackCharaVoices();
    return false;
  };
  if (text.find('\0') != std::string_view::npos) return fail(0);
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view l = text.substr(at, end - at);
    at = end + 1;
    ++line;
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    l = Trim(l);
    if (l.empty() || l.front() == ';') continue;
    Record r;
    if (records.size() == size_t(CHARA_VOICE_MAX) || !ParseRecord(l, &r)) return fail(line);
    records.push_back(r);
  }
  if (records.empty()) return fail(0);
  Fill(records);
  return true;
}

CharaVoiceFileResult LoadCharaVoiceFile(int* badLine) {
  std::string text;
  const bool read = ReadRegularFile(ProgramFolderFile(CHARA_VOICE_FILE), &text, kMaxFileSize);
  // A folder or a named pipe of that name is there but no table, as is a file
  // too long to be a table of 20 lines.
  if (!read && errno != EISDIR && errno != EINVAL && errno != EIO && errno != EFBIG) {
    UseFallbackCharaVoices();
    return CharaVoiceFileResult::Missing;
  }
  if (!read) {
    if (badLine) *badLine = 0;
    UseFallbackCharaVoices();
    return CharaVoiceFileResult::Damaged;
  }
  return ParseCharaVoices(text, badLine) ? CharaVoiceFileResult::Read : CharaVoiceFileResult::Damaged;
}

const char* CharaMeterTag(int c) {
  for (int i = 0; i < CHARA_VOICE_MAX && CharaVoices[i].Name; ++i)
    if (CharaVoices[i].MeterTag && CharaVoices[i].MeterTag[0] && c-- == 0) return CharaVoices[i].MeterTag;
  return nullptr;
}

bool SameVoicePrefix(const char* a, const char* b) {
  for (int i = 0; i < 3; ++i) {
    if (FoldAsciiLetter(a[i]) != FoldAsciiLetter(b[i])) return false;
    if (a[i] == 0) return true;
  }
  return true;
}

int32_t CharaVoiceLevel(const char* voiceName) {
  int i = 0;
  for (; i < CHARA_VOICE_MAX; ++i) {
    const tagCHARA_VOICE& r = CharaVoices[i];
    if (!r.Name || !r.Prefix[0]) break;
    for (int p = 0; p < CHARA_VOICE_PREFIXES && r.Prefix[p]; ++p)
      if (SameVoicePrefix(r.Prefix[p], voiceName)) return RecordLevel(r);
  }
  // Nobody claimed the name: the record that ended the walk speaks for it. An
  // empty table has nobody; a named first record without prefixes (the
  // fallback) is everybody.
  if (i == CHARA_VOICE_MAX || (i == 0 && !CharaVoices[0].Name)) return 255;
  return RecordLevel(CharaVoices[i]);
}
