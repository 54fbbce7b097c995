#include "script/voice_index.h"

#include <cstring>

#include "script/script.h"

namespace {
bool IsSeparator(uint8_t b) { return b == ' ' || b == '\t' || b == '\r' || b == '\n'; }

bool StartsWith(const uint8_t* p, const char* word) {
  return std::memcmp(p, word, std::strlen(word)) == 0;
}

// The decimal number at p as the run-time library reads one (leading blanks, a
// sign, digits), saturated to 32 bits.
int64_t LeadingNumber(const uint8_t* p) {
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  int64_t n = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (n <= INT32_MAX) n = n * 10 + (*p - '0');
  if (n > INT32_MAX) n = INT32_MAX;
  return negative ? -n : n;
}
}  // namespace

std::vector<int32_t> BuildVoiceIndex(const uint8_t* data, int32_t size) {
  std::vector<int32_t> ids;
  auto add = [&](int32_t offset) {
    if (static_cast<int32_t>(ids.size()) < VOICE_ID_LIMIT) ids.push_back(offset);
  };
  int32_t p = 1;
  while (p < size) {
    const uint8_t* at = data + p;
    bool glued = !IsSeparator(data[p - 1]);
    if (CScript::IsLeadByte(*at)) {
      p += 2;
    } else if (*at == ';') {
      while (p < size && data[p] != '\n') ++p;
    } else if (StartsWith(at, "vo_sel ") || StartsWith(at, "vo_sel\t")) {
      if (glued) {
        ++p;
        continue;
      }
      add(p);
      p += 7;
      // A negative count is none; ids stop at the limit however large it is.
      int64_t n = LeadingNumber(data + p);
      int64_t room = VOICE_ID_LIMIT - static_cast<int64_t>(ids.size());
      for (int64_t i = 0; i < n && i < room; ++i) add(p);
      p += 1;
    } else if (StartsWith(at, "vo ") || StartsWith(at, "vo\t") || StartsWith(at, "vox ") ||
               StartsWith(at, "vox\t")) {
      if (!glued) add(p);
      p += glued ? 1 : 3;
    } else {
      ++p;
    }
  }
  return ids;
}
