#include "files/lzss.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr size_t kRingSize = 4096;
constexpr size_t kRingMask = kRingSize - 1;
constexpr size_t kRingStart = 4078;  // where the ring's first output byte goes
constexpr size_t kMinMatch = 3;
constexpr size_t kMaxMatch = 18;
}  // namespace

// Every byte the ring can hold is either an earlier output byte or one of its
// initial zeros, so matches are copied straight from the output: the ring
// position p seen at output position n lies d = (ring write position - p)
// bytes back (4096 when equal), and before the start of the output it reads 0.
size_t DecodeLzss(uint8_t* out, size_t outSize, const uint8_t* in, size_t inSize) {
  size_t n = 0, i = 0;
  while (n < outSize && i < inSize) {
    unsigned flags = in[i++];
    for (int bit = 0; bit < 8 && n < outSize; ++bit, flags >>= 1) {
      if (flags & 1) {
        if (i >= inSize) return n;
        out[n++] = in[i++];
        continue;
      }
      if (inSize - i < 2) return n;
      size_t p = in[i] | (static_cast<size_t>(in[i + 1] & 0xF0) << 4);
      size_t len = std::min<size_t>((in[i + 1] & 0x0F) + kMinMatch, outSize - n);
      i += 2;
      size_t d = (kRingStart + n - p) & kRingMask;
      if (d == 0) d = kRingSize;
      size_t k = 0;
      if (n < d) {
        k = std::min(len, d - n);
        memset(out + n, 0, k);
      }
      // From here on n + k >= d: every source byte is in the output.
      if (k < len && d >= len - k) {
        memcpy(out + n + k, out + (n + k - d), len - k);
      } else {
        for (; k < len; ++k) out[n + k] = out[n + k - d];  // overlapping: byte by byte
      }
      n += len;
    }
  }
  return n;
}

std::vector<uint8_t> EncodeLzss(const uint8_t* in, size_t size) {
  constexpr size_t kHashSize = 1 << 12;
  constexpr int kChainLimit = 48;
  std::vector<int64_t> head(kHashSize, -1), prev(size, -1);
  auto hash = [&](size_t pos) {
    uint32_t v = in[pos] | (in[pos + 1] << 8) | (in[pos + 2] << 16);
    return (v * 2654435761u) >> 20;
  };
  auto insert = [&](size_t pos) {
    if (pos + kMinMatch > size) return;
    size_t h = hash(pos);
    prev[pos] = head[h];
    head[h] = static_cast<int64_t>(pos);
  };

  std::vector<uint8_t> out;
  out.reserve(size + size / 8 + 1);
  size_t pos = 0;
  while (pos < size) {
    size_t flagAt = out.size();
    out.push_back(0);
    for (int bit = 0; bit < 8 && pos < size; ++bit) {
      size_t bestLen = 0, bestFrom = 0;
      if (pos + kMinMatch <= size) {
        size_t limit = std::min(kMaxMatch, size - pos);
        int64_t cand = head[hash(pos)];
        for (int tries = 0; cand >= 0 && tries < kChainLimit; ++tries, cand = prev[cand]) {
          size_t from = static_cast<size_t>(cand);
          if (pos - from >= kRingSize) break;
          size_t len = 0;
          while (len < limit && in[from + len] == in[pos + len]) ++len;
          if (len > bestLen) {
            bestLen = len;
            bestFrom = from;
            if (len == limit) break;
          }
        }
      }
      if (bestLen >= kMinMatch) {
        size_t p = (kRingStart + bestFrom) & kRingMask;
        out.push_back(static_cast<uint8_t>(p & 0xFF));
        out.push_back(static_cast<uint8_t>(((p >> 4) & 0xF0) | (bestLen - kMinMatch)));
        for (size_t k = 0; k < bestLen; ++k) insert(pos + k);
        pos += bestLen;
      } else {
        out[flagAt] |= static_cast<uint8_t>(1u << bit);
        out.push_back(in[pos]);
        insert(pos);
        ++pos;
      }
    }
  }
  return out;
}
