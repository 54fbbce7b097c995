/*
 * Keeps a settings text as its original bytes plus a list of line spans, so lines that no write
 * touches come out byte for byte. ParseText splits the lines and indexes the headers by hash;
 * FindSection and FindKey build a section's key index on first use, even through const reads. New
 * and changed lines go to a second buffer, written_, which grows until Release. Text merges both
 * buffers for Save. Load and Parse drop unsaved writes.
 */
#include "platform/ini.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/atomic_file.h"
#include "platform/regular_file.h"

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool EqualsFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

// "[name]" (the last ']' of the line closes it).
bool HeaderName(std::string_view line, std::string_view* name) {
  std::string_view t = Trim(line);
  if (t.empty() || t[0] != '[') return false;
  size_t close = t.rfind(']');
  if (close == std::string_view::npos) return false;
  *name = Trim(t.substr(1, close - 1));
  return true;
}

bool KeyLine(std::string_view line, std::string_view* name, std::string_view* value) {
  std::string_view unused;
  // A header wins, so "[a=b]" is no key line. Below, the first '=' splits: "x=1=2" gives x the
  // value "1=2".
  if (HeaderName(line, &unused)) return false;
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  *name = Trim(line.substr(0, eq));
  *value = Trim(line.substr(eq + 1));
  return true;
}

bool IsSjisLead(unsigned char c) { return (c >= 0x81 && c <= 0xA0) || (c >= 0xC0 && c <= 0xFC); }

constexpr size_t kNone = static_cast<size_t>(-1);
enum : uint8_t { kNoEnd, kLf, kCrLf };
constexpr std::string_view kEnds[] = {"", "\n", "\r\n"};

// Must fold exactly as EqualsFold does: names that compare equal but hash apart would never be
// found.
uint64_t FoldHash(std::string_view s) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : s) {
    if (c >= 'A' && c <= 'Z') c += 32;
    h = (h ^ c) * 1099511628211ull;
  }
  return h;
}

// The first place (in file order) whose name folds equal to `name`, or kNone.
template <class NameOf>
size_t FirstNamed(const std::vector<std::pair<uint64_t, size_t>>& index, std::string_view name, NameOf nameOf) {
  const uint64_t h = FoldHash(name);
  // The index is sorted by hash, then place, so the search starts at the lowest place with this
  // hash, and the name check skips collisions. Of two equal names the earlier in the file wins.
  for (auto it = std::lower_bound(index.begin(), index.end(), std::make_pair(h, size_t{0}));
       it != index.end() && it->first == h; ++it)
    if (EqualsFold(nameOf(it->second), name)) return it->second;
  return kNone;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string_view CutSjisText(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  size_t i = 0;
  // Steps by whole characters so that a two-byte one is not halved: the bytes 82 A0 82 A2 cut to 3
  // keep 82 A0.
  while (i < text.size()) {
    size_t len = IsSjisLead(static_cast<unsigned char>(text[i])) ? 2 : 1;
    if (i + len > maxBytes) break;
    i += len;
  }
  return text.substr(0, i);
}

// Takes an optional sign, then decimal digits, or hex after "$" or "0x". Empty text, a stray
// character (a blank too) or a number out of range gives false and leaves *value alone.
bool ParseProfileInteger(std::string_view s, int32_t* value) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  bool hex = false;
  if (i < s.size() && s[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i == s.size()) return false;
  // Hex spells the 32 bits (so "$FFFFFFFF" is -1); decimal must fit the range.
  const uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    int d = HexDigit(s[i]);
    if (d < 0 || (!hex && d > 9)) return false;
    v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
    if (v > limit) return false;
  }
  uint32_t u = static_cast<uint32_t>(v);
  // Negates in unsigned arithmetic, where -2147483648 works: 0 - 0x80000000 is 0x80000000 again,
  // the bits of the lowest int32_t.
  if (negative) u = 0u - u;
  *value = static_cast<int32_t>(u);
  return true;
}

bool CIniFile::Load(const std::string& linuxPath) {
  Release();
  std::string bytes;
  // A file that does not exist counts as an empty one and succeeds; other failures return false,
  // also with nothing loaded. The test needs errno as ReadRegularFile left it, so no call may come
  // between.
  if (!ReadRegularFile(linuxPath, &bytes, INI_MAX_FILE)) return errno == ENOENT;
  ParseText(std::move(bytes));
  return true;
}

void CIniFile::Parse(std::string_view bytes) { ParseText(std::string(bytes)); }

void CIniFile::ParseText(std::string&& bytes) {
  Release();
  text_ = std::move(bytes);
  const std::string_view all(text_);
  lines_.reserve(static_cast<size_t>(std::count(all.begin(), all.end(), '\n')) + 1);
  size_t i = 0;
  while (i < all.size()) {
    size_t nl = all.find('\n', i);
    Line line{i, 0, 0, kNoEnd};
    if (nl == std::string_view::npos) {
      line.size = all.size() - i;
      i = all.size();
    } else {
      size_t end = nl;
      // Only one '\r' belongs to the line end. "[a]\r\nx=1" gives a 3-byte line with kCrLf, then
      // from offset 5 a 3-byte line with kNoEnd.
      if (end > i && all[end - 1] == '\r') --end;
      line.size = end - i;
      line.end = end < nl ? kCrLf : kLf;
      i = nl + 1;
    }
    std::string_view name;
    if (HeaderName(TextOf(line), &name)) {
      sectionNames_.emplace_back(FoldHash(name), headers_.size());
      headers_.push_back(lines_.size());
    }
    lines_.push_back(line);
  }
  std::sort(sectionNames_.begin(), sectionNames_.end());
}

void CIniFile::Release() {
  text_.clear();
  written_.clear();
  lines_.clear();
  headers_.clear();
  sectionNames_.clear();
  sections_.clear();
  byHeader_.clear();
  addedSections_.clear();
}

// Lines hold offsets, not pointers, so they stay good when written_ moves as it grows; views into
// it do not.
CIniFile::Line CIniFile::Store(const std::string& text) {
  Line l{written_.size(), 1, text.size(), kCrLf};
  written_ += text;
  return l;
}

CIniFile::Section* CIniFile::FindSection(std::string_view name) const {
  name = Trim(name);
  const size_t place = FirstNamed(sectionNames_, name, [&](size_t p) {
    std::string_view n;
    HeaderName(TextOf(lines_[headers_[p]]), &n);
    return n;
  });
  if (place != kNone) {
    // byHeader_ and addedSections_ point into sections_, so its elements must keep their addresses
    // as it grows.
    if (auto it = byHeader_.find(place); it != byHeader_.end()) return it->second;
    Section s;
    s.header = headers_[place];
    s.end = place + 1 < headers_.size() ? headers_[place + 1] : lines_.size();
    // After the last non-blank line, so blank separators stay below added keys.
    s.insertAt = s.header + 1;
    for (size_t i = s.end; i > s.header + 1; --i) {
      if (!Trim(TextOf(lines_[i - 1])).empty()) {
        s.insertAt = i;
        break;
      }
    }
    Section* made = &sections_.emplace_back(std::move(s));
    byHeader_.emplace(place, made);
    return made;
  }
  for (Section* s : addedSections_) {
    std::string_view n;
    if (HeaderName(TextOf(s->added.front()), &n) && EqualsFold(n, name)) return s;
  }
  return nullptr;
}

const CIniFile::Line* CIniFile::FindKey(Section& s, std::string_view key) const {
  key = Trim(key);
  auto nameOf = [&](size_t i) {
    std::string_view n, v;
    KeyLine(TextOf(lines_[i]), &n, &v);
    return n;
  };
  if (s.header != kNone) {
    // Built once: WriteString changes values but keeps names, so the hashes stay right. Keys it
    // adds are not in this index and are searched one by one below.
    if (!s.keysIndexed) {
      for (size_t i = s.header + 1; i < s.end; ++i) {
        std::string_view n, v;
        if (KeyLine(TextOf(lines_[i]), &n, &v)) s.keys.emplace_back(FoldHash(n), i);
      }
      std::sort(s.keys.begin(), s.keys.end());
      s.keysIndexed = true;
    }
    const size_t at = FirstNamed(s.keys, key, nameOf);
    if (at != kNone) return &lines_[at];
  }
  // In a section made by WriteString this also passes its header line, which KeyLine rejects.
  for (const Line& l : s.added) {
    std::string_view n, v;
    if (KeyLine(TextOf(l), &n, &v) && EqualsFold(n, key)) return &l;
  }
  return nullptr;
}

bool CIniFile::Find(const char* section, const char* key, std::string* value) const {
  Section* s = FindSection(section);
  if (!s) return false;
  const Line* at = FindKey(*s, key);
  if (!at) return false;
  std::string_view name, v;
  KeyLine(TextOf(*at), &name, &v);
  // Strips one matching pair of quotes, which lets a value keep outer blanks; a lone quote stays.
  // WriteString adds no quotes itself.
  if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
  *value = CutSjisText(v, INI_MAX_VALUE);
  return true;
}

std::string CIniFile::ReadString(const char* section, const char* key, std::string_view def) const {
  std::string v;
  return Find(section, key, &v) ? v : std::string(def);
}

int32_t CIniFile::ReadInteger(const char* section, const char* key, int32_t def) const {
  std::string v;
  int32_t n;
  return Find(section, key, &v) && ParseProfileInteger(v, &n) ? n : def;
}

bool CIniFile::ReadBool(const char* section, const char* key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void CIniFile::WriteString(const char* section, const char* key, std::string_view value) {
  const std::string line = std::string(Trim(key)) + "=" + std::string(value);
  Section* s = FindSection(section);
  if (!s) {
    Section* made = &sections_.emplace_back();
    // kNone keeps this section out of the merge in Text, which writes it after all loaded lines,
    // in order of creation.
    made->header = made->end = made->insertAt = kNone;
    made->added.push_back(Store("[" + std::string(Trim(section)) + "]"));
    made->added.push_back(Store(line));
    addedSections_.push_back(made);
    return;
  }
  if (const Line* at = FindKey(*s, key)) {
    // Keep the key as the file spells it, and the line's own end.
    std::string_view name, old;
    KeyLine(TextOf(*at), &name, &old);
    // name points into text_ or written_, so the new line is put together before Store appends,
    // which may move written_. Indentation and the blanks around '=' are not kept.
    const Line stored = Store(std::string(name) + "=" + std::string(value));
    Line& l = const_cast<Line&>(*at);  // one of ours: lines_ or a section's added lines
    l.at = stored.at;
    l.written = 1;
    l.size = stored.size;
    return;
  }
  s->added.push_back(Store(line));
}

void CIniFile::WriteInteger(const char* section, const char* key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void CIniFile::WriteBool(const char* section, const char* key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

std::string CIniFile::Text() const {
  std::string out;
  out.reserve(text_.size() + written_.size() + 2);
  bool open = false;  // the last line out has no line end yet
  auto put = [&](const Line& l) {
    // Only the last loaded line can lack an end: "a=1" with b=2 added comes out as
    // "a=1\r\nb=2\r\n".
    if (open) out += "\r\n";
    out += TextOf(l);
    out += kEnds[l.end];
    open = l.end == kNoEnd;
  };
  std::vector<const Section*> grown;
  for (const Section& s : sections_)
    if (s.header != kNone && !s.added.empty()) grown.push_back(&s);
  // sections_ is in order of first lookup, but the single pass over lines_ below needs file order.
  std::sort(grown.begin(), grown.end(), [](const Section* a, const Section* b) { return a->insertAt < b->insertAt; });
  size_t next = 0;
  for (const Section* s : grown) {
    for (; next < s->insertAt; ++next) put(lines_[next]);
    for (const Line& l : s->added) put(l);
  }
  for (; next < lines_.size(); ++next) put(lines_[next]);
  for (const Section* s : addedSections_)
    for (const Line& l : s->added) put(l);
  return out;
}

bool CIniFile::Save(const std::string& linuxPath) const {
  std::string bytes = Text();
  return ReplaceLinuxFileAtomically(linuxPath, bytes.data(), bytes.size());
}
