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
// The file is read once into an index of its sections and, as they are first
// asked for, of their keys: a file of millions of keys the program does not
// know costs one pass, not one per key.
// Plain C++: no Qt, usable from any subsystem and from the fuzzer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

constexpr size_t INI_MAX_VALUE = 2047;
// The largest file Load reads: a settings file is a few kilobytes, and one of
// a hundred thousand keys still fits.
constexpr size_t INI_MAX_FILE = 8u << 20;

class CIniFile {
 public:
  // Reads a file (Linux path). A missing file gives an empty profile and true;
  // a file that exists but cannot be read, or is larger than INI_MAX_FILE,
  // gives an empty profile and false.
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
  // A line of the file or one a write made; its text lies in `text_`, or in
  // `written_` when a write made it.
  struct Line {
    uint64_t at : 63;
    uint64_t written : 1;
    uint64_t size : 62;
    uint64_t end : 2;  // none, LF, CR LF
  };
  // Folded names by hash, then by place: the first equal name in a hash's run
  // is the name's first occurrence, the one that counts.
  using NameIndex = std::vector<std::pair<uint64_t, size_t>>;
  // A section the program has asked for: made on its first lookup.
  struct Section {
    size_t header = 0;         // line of "[name]"; npos for a section the writes added
    size_t end = 0;            // one past its last line
    size_t insertAt = 0;       // where added keys go: after its last non-blank line
    bool keysIndexed = false;
    NameIndex keys;            // its key lines
    std::vector<Line> added;   // lines the writes added (an added section: its header first)
  };

  void ParseText(std::string&& bytes);
  std::string_view TextOf(const Line& l) const {
    return std::string_view(l.written ? written_ : text_).substr(l.at, l.size);
  }
  Line Store(const std::string& text);
  Section* FindSection(std::string_view name) const;
  const Line* FindKey(Section& s, std::string_view key) const;

  std::string text_;              // the file's bytes
  std::string written_;           // the texts the writes made
  std::vector<Line> lines_;       // the file's lines, as read
  std::vector<size_t> headers_;   // the lines that open sections, in file order
  NameIndex sectionNames_;        // places in headers_
  // A lookup cache: sections as asked for (stable addresses), by their place
  // in headers_, and those the writes added, in the order they were added.
  mutable std::deque<Section> sections_;
  mutable std::unordered_map<size_t, Section*> byHeader_;
  std::vector<Section*> addedSections_;
};

// Integer parse of a whole profile value (already trimmed and unquoted); false
// when the text is not a number or does not fit 32 bits.
bool ParseProfileInteger(std::string_view text, int32_t* value);

// The longest head of Shift-JIS text that fits `maxBytes` without splitting a
// two-byte character (lead bytes 0x81..0xA0 and 0xC0..0xFC).
std::string_view CutSjisText(std::string_view text, size_t maxBytes);
