// CIniFile: a Windows profile file ("[Section]" lines, then "key=value" lines)
// held in memory, with the reading and writing rules the settings file relies on:
// - section and key names compare case-insensitively (ASCII letters) and are
//   trimmed of white space; in a repeated section or key the first one counts;
// - values are trimmed, and one pair of matching quotes (' or ") around the
//   whole value is removed on reading; a read value holds at most
//   INI_MAX_VALUE bytes, cut on a character boundary;
// - integers are read from the whole value: optional sign, then decimal digits
//   or "0x"/"$" and hex digits; anything else gives the default;
// - booleans are written "1" and "0" and read as integers (not 0 = true);
// - a write replaces the key's line in place or adds the key at the end of its
//   section, or adds the section at the end of the file; every other line keeps
//   its bytes. Text is Shift-JIS (CP932); new lines end in CR LF.
// Plain C++: no Qt, usable from any subsystem and from the fuzzer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t INI_MAX_VALUE = 2047;

class CIniFile {
 public:
  // Reads a file (Linux path). A missing file gives an empty profile and true;
  // a file that exists but cannot be read gives an empty profile and false.
  bool Load(const std::string& linuxPath);
  // Takes the file's bytes.
  void Parse(std::string_view bytes);
  void Release();

  // True when the key is there; `value` gets it as ReadString would.
  bool Find(const char* section, const char* key, std::string* value) const;
  // Strings are Shift-JIS; a missing section or key gives the default.
  std::string ReadString(const char* section, const char* key, std::string_view def) const;
  int32_t ReadInteger(const char* section, const char* key, int32_t def) const;
  bool ReadBool(const char* section, const char* key, bool def) const;

  void WriteString(const char* section, const char* key, std::string_view value);
  void WriteInteger(const char* section, const char* key, int32_t value);
  void WriteBool(const char* section, const char* key, bool value);

  // The whole file as it would be written.
  std::string Text() const;
  // Replaces the file whole (temporary file, sync, rename); false on failure,
  // the old file then stays as it was.
  bool Save(const std::string& linuxPath) const;

 private:
  struct Line {
    std::string text;  // without the line end
    std::string end;   // "\r\n", "\n" or "" for a last line without one
  };
  struct Span {
    size_t header;  // index of the section's header line
    size_t end;     // one past its last line
  };
  bool FindSection(std::string_view section, Span* span) const;
  // Index of the key's line inside the span, or npos.
  size_t FindKey(const Span& span, std::string_view key) const;
  void InsertLine(size_t at, std::string text);

  std::vector<Line> lines_;
};

// Integer parse of a whole profile value (already trimmed and unquoted); false
// when the text is not a number or does not fit 32 bits.
bool ParseProfileInteger(std::string_view text, int32_t* value);

// The longest head of Shift-JIS text that fits `maxBytes` without splitting a
// two-byte character (lead bytes 0x81..0xA0 and 0xC0..0xFC).
std::string_view CutSjisText(std::string_view text, size_t maxBytes);
