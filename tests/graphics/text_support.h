// Shared helpers of the text tests: pages in memory, Shift-JIS texts, and a
// recorder of what the layout draws and waits for.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "graphics/text.h"
#include "platform/boxes.h"
#include "platform/sjis.h"

struct TestPage {
  std::vector<uint8_t> bytes;
  TextPage page;
  TestPage(int w, int h) : bytes(static_cast<size_t>(w) * h * 4, 0) { page = {bytes.data(), w, h, w * 4}; }
  const uint8_t* At(int x, int y) const { return bytes.data() + (static_cast<size_t>(y) * page.width + x) * 4; }
  uint8_t* At(int x, int y) { return bytes.data() + (static_cast<size_t>(y) * page.width + x) * 4; }
  uint32_t Pixel(int x, int y) const {
    const uint8_t* p = At(x, y);
    return static_cast<uint32_t>(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
  }
  bool Empty(int x0, int y0, int x1, int y1) const {  // half-open box
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (Pixel(x, y)) return false;
    return true;
  }
};

// A mutable, NUL-terminated Shift-JIS copy of a UTF-8 text, with room behind it.
struct SjisText {
  std::vector<char> buf;
  explicit SjisText(const std::string& utf8) {
    std::string s = Utf8ToSjis(utf8);
    buf.assign(s.begin(), s.end());
    buf.push_back(0);
  }
  char* data() { return buf.data(); }
  std::string str() const { return SjisToUtf8(buf.data()); }
};

// The settings' default face at a cell height; lives for the program.
inline const LogicalFont* Gothic(int height) {
  static std::map<int, LogicalFont> fonts;
  auto it = fonts.try_emplace(height, LogicalFont{SJ("ＭＳ ゴシック"), height, 400, false}).first;
  return &it->second;
}

inline uint32_t CodeOf(const char* utf8) {
  std::string s = Utf8ToSjis(utf8);
  return s.size() == 2 ? (static_cast<uint8_t>(s[0]) << 8 | static_cast<uint8_t>(s[1]))
                       : static_cast<uint8_t>(s[0]);
}

// Records drawn characters, waits and boxes while it lives.
class TextRecorder {
 public:
  struct Placed {
    std::string ch;  // UTF-8
    int x = 0, y = 0;
    bool ruby = false;
    bool operator==(const Placed&) const = default;
  };
  TextRecorder();
  ~TextRecorder();
  std::vector<Placed> placed;
  std::vector<std::string> boxes;  // UTF-8 texts
  static std::vector<int32_t> waits;
  static int zeroWaitAfter;  // the wait sets itself to 0 after this many calls (-1 never)
  static int skipEnds;
  static void Wait(int32_t* wait);
  static void EndSkip();
  TextEnvironment Env() const;
};
