/*
 * Converts text between UTF-8 and CP932 through one iconv loop that substitutes a marker for what
 * it cannot convert. The checking and caching functions build on those conversions, while CutSjis
 * only inspects lead bytes.
 */
#include "platform/sjis.h"

#include <iconv.h>

#include <cerrno>
#include <map>
#include <mutex>

namespace {
std::string Convert(std::string_view in, const char* to, const char* from, const char* bad) {
  iconv_t cd = iconv_open(to, from);
  // Without a converter for this pair the input comes back unconverted.
  if (cd == (iconv_t)-1) return std::string(in);
  std::string out;
  out.reserve(in.size() * 2 + 8);
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  char buf[1024];
  while (left > 0) {
    char* dst = buf;
    size_t room = sizeof buf;
    size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buf, dst - buf);
    // E2BIG only means buf is full: iconv has already advanced src and left, so the next pass
    // resumes there.
    if (r == (size_t)-1) {
      if (errno == E2BIG) continue;
      // Invalid or incomplete sequence: replace one byte (or one UTF-8 char) and go on.
      out += bad;
      if (std::string_view(from) == "UTF-8") {
        size_t skip = 1;
        while (skip < left && (static_cast<unsigned char>(src[skip]) & 0xC0) == 0x80) ++skip;
        src += skip;
        left -= skip;
      } else {
        ++src;
        --left;
      }
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}
}  // namespace

std::string SjisToUtf8(std::string_view sjis) { return Convert(sjis, "UTF-8", "CP932", "\xEF\xBF\xBD"); }

std::string Utf8ToSjis(std::string_view utf8) { return Convert(utf8, "CP932", "UTF-8", "?"); }

const char* SJ(const char* utf8Literal) {
  // The key is the pointer, not the text, so a reused buffer would get its old conversion. Map
  // nodes do not move, which keeps returned pointers valid as entries are added.
  static std::mutex m;
  static std::map<const char*, std::string> cache;
  std::lock_guard<std::mutex> lock(m);
  auto it = cache.find(utf8Literal);
  if (it == cache.end()) it = cache.emplace(utf8Literal, Utf8ToSjis(utf8Literal)).first;
  return it->second.c_str();
}

bool FitsCp932(std::string_view utf8) { return SjisToUtf8(Utf8ToSjis(utf8)) == utf8; }

std::string CutSjis(std::string_view sjis, size_t maxBytes) {
  size_t end = 0;
  while (end < sjis.size()) {
    unsigned char c = static_cast<unsigned char>(sjis[end]);
    // A lead byte claims two bytes, so two double-byte characters cut at 3 keep only the first 2
    // bytes.
    size_t width = ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) ? 2 : 1;
    if (end + width > maxBytes || end + width > sjis.size()) break;
    end += width;
  }
  return std::string(sjis.substr(0, end));
}
