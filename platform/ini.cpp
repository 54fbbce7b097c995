#include "platform/ini.h"

#include <cerrno>
#include <cstdio>

#include "platform/atomic_file.h"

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
  if (HeaderName(line, &unused)) return false;
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  *name = Trim(line.substr(0, eq));
  *value = Trim(line.substr(eq + 1));
  return true;
}

bool IsSjisLead(unsigned char c) { return (c >= 0x81 && c <= 0xA0) || (c >= 0xC0 && c <= 0xFC); }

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
  while (i < text.size()) {
    size_t len = IsSjisLead(static_cast<unsigned char>(text[i])) ? 2 : 1;
    if (i + len > maxBytes) break;
    i += len;
  }
  return text.substr(0, i);
}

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
  if (negative) u = 0u - u;
  *value = static_cast<int32_t>(u);
  return true;
}

bool CIniFile::Load(const std::string& linuxPath) {
  Release();
  FILE* f = fopen(linuxPath.c_str(), "rb");
  if (!f) return errno == ENOENT;
  std::string bytes;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  bool ok = !ferror(f);
  fclose(f);
  if (!ok) return false;
  Parse(bytes);
  return true;
}

void CIniFile::Parse(std::string_view bytes) {
  Release();
  size_t i = 0;
  while (i < bytes.size()) {
    size_t nl = bytes.find('\n', i);
    Line line;
    if (nl == std::string_view::npos) {
      line.text = bytes.substr(i);
      i = bytes.size();
    } else {
      size_t end = nl;
      if (end > i && bytes[end - 1] == '\r') --end;
      line.text = bytes.substr(i, end - i);
      line.end = bytes.substr(end, nl + 1 - end);
      i = nl + 1;
    }
    lines_.push_back(std::move(line));
  }
}

void CIniFile::Release() { lines_.clear(); }

bool CIniFile::FindSection(std::string_view section, Span* span) const {
  section = Trim(section);
  for (size_t i = 0; i < lines_.size(); ++i) {
    std::string_view name;
    if (!HeaderName(lines_[i].text, &name) || !EqualsFold(name, section)) continue;
    size_t end = i + 1;
    while (end < lines_.size() && !HeaderName(lines_[end].text, &name)) ++end;
    *span = {i, end};
    return true;
  }
  return false;
}

size_t CIniFile::FindKey(const Span& span, std::string_view key) const {
  key = Trim(key);
  for (size_t i = span.header + 1; i < span.end; ++i) {
    std::string_view name, value;
    if (KeyLine(lines_[i].text, &name, &value) && EqualsFold(name, key)) return i;
  }
  return std::string::npos;
}

bool CIniFile::Find(const char* section, const char* key, std::string* value) const {
  Span span;
  if (!FindSection(section, &span)) return false;
  size_t at = FindKey(span, key);
  if (at == std::string::npos) return false;
  std::string_view name, v;
  KeyLine(lines_[at].text, &name, &v);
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

void CIniFile::InsertLine(size_t at, std::string text) {
  // A last line without its line end gets one before anything follows it.
  if (at > 0 && lines_[at - 1].end.empty()) lines_[at - 1].end = "\r\n";
  lines_.insert(lines_.begin() + static_cast<ptrdiff_t>(at), Line{std::move(text), "\r\n"});
}

void CIniFile::WriteString(const char* section, const char* key, std::string_view value) {
  std::string line = std::string(Trim(key)) + "=" + std::string(value);
  Span span;
  if (!FindSection(section, &span)) {
    InsertLine(lines_.size(), "[" + std::string(Trim(section)) + "]");
    InsertLine(lines_.size(), std::move(line));
    return;
  }
  size_t at = FindKey(span, key);
  if (at != std::string::npos) {
    // Keep the key as the file spells it.
    std::string_view name, old;
    KeyLine(lines_[at].text, &name, &old);
    lines_[at].text = std::string(name) + "=" + std::string(value);
    return;
  }
  // After the section's last non-blank line, so blank separators stay below it.
  size_t after = span.header + 1;
  for (size_t i = span.header + 1; i < span.end; ++i)
    if (!Trim(lines_[i].text).empty()) after = i + 1;
  InsertLine(after, std::move(line));
}

void CIniFile::WriteInteger(const char* section, const char* key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void CIniFile::WriteBool(const char* section, const char* key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

std::string CIniFile::Text() const {
  std::string out;
  for (auto& l : lines_) {
    out += l.text;
    out += l.end;
  }
  return out;
}

bool CIniFile::Save(const std::string& linuxPath) const {
  std::string bytes = Text();
  return ReplaceLinuxFileAtomically(linuxPath, bytes.data(), bytes.size());
}
