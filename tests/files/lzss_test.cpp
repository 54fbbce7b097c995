/*
 * Runs DecodeLzss on hand-written, random and packed streams and compares both the bytes and the
 * returned length. The hand-written streams fix the format, the random ones are compared with
 * ReferenceDecodeLzss, and the packed ones go through EncodeLzss and back.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "files/lzss.h"
#include "fixtures/archive_writer.h"

namespace {
using Bytes = std::vector<uint8_t>;

// The result is cut to the returned length, so comparing vectors checks length and content
// together. The 0xCC fill makes a byte that was counted but not written stand out from a decoded
// zero.
Bytes Decode(const Bytes& in, size_t outSize) {
  Bytes out(outSize, 0xCC);
  out.resize(DecodeLzss(out.data(), outSize, in.data(), in.size()));
  return out;
}
}  // namespace

// Flag bits are taken from the lowest up, 1 for a literal and 0 for a two-byte match. EE F0 means
// position 0xFEE = 4078 and length 0 + 3; EE FF has the same position and length 15 + 3 = 18.
TEST(Lzss, HandWrittenStreams) {
  struct Case {
    const char* what;
    Bytes in;
    size_t outSize;
    Bytes want;
  } cases[] = {
      {"eight literals", {0xFF, 1, 2, 3, 4, 5, 6, 7, 8}, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"literal then a match on it at 4078", {0x01, 0x41, 0xEE, 0xF0}, 4, {0x41, 0x41, 0x41, 0x41}},
      {"a match on never-written ring bytes", {0x00, 0x10, 0x02}, 5, {0, 0, 0, 0, 0}},
      {"a match just behind the start", {0x03, 'a', 'b', 0xED, 0xF0}, 5, {'a', 'b', 0, 'a', 'b'}},
      {"longest match overlapping itself", {0x01, 'z', 0xEE, 0xFF}, 19, Bytes(19, 'z')},
      {"ends right after a flag byte", {0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0x00}, 20,
       {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}},
      {"ends inside a match", {0x01, 'a', 0xEE}, 9, {'a'}},
      {"ends before a literal", {0x03, 'a'}, 9, {'a'}},
      {"empty", {}, 9, {}},
  };
  for (auto& c : cases) EXPECT_EQ(Decode(c.in, c.outSize), c.want) << c.what;
}

TEST(Lzss, NeverWritesPastTheUnpackedSize) {
  // 1 literal + an 18-byte match, unpacked into 5 bytes with guards around.
  Bytes in = {0x01, 'q', 0xEE, 0xFF, 0x01, 'r'};
  // Eight guard bytes lie on each side, so the output occupies indexes 8 to 12.
  Bytes buf(5 + 16, 0xAB);
  size_t n = DecodeLzss(buf.data() + 8, 5, in.data(), in.size());
  EXPECT_EQ(n, 5u);
  for (size_t i = 0; i < buf.size(); ++i) EXPECT_EQ(buf[i], (i >= 8 && i < 13) ? 'q' : 0xAB) << i;
  EXPECT_EQ(DecodeLzss(nullptr, 0, in.data(), in.size()), 0u);
}

TEST(Lzss, AgreesWithTheRingDecoderOnRandomStreams) {
  // Random streams reach every ring position, the 4078..4095 start area and
  // distances of exactly 4096, none of which well-packed data would.
  std::mt19937 rng(12345);
  for (int round = 0; round < 2000; ++round) {
    Bytes in(rng() % 1200);
    for (auto& b : in) b = static_cast<uint8_t>(rng());
    // 20000 exceeds what fewer than 1200 bytes can unpack to, so the input ends first; the small
    // sizes let the output limit cut in.
    size_t outSize = rng() % 2 ? 20000 : rng() % 300;
    auto want = ReferenceDecodeLzss(in.data(), in.size(), outSize);
    ASSERT_EQ(Decode(in, outSize), want) << "round " << round;
  }
}

TEST(Lzss, PackedDataReadsBack) {
  std::mt19937 rng(7);
  std::vector<std::string> inputs = {"", "a", "abcabcabcabcabcabcabcabcabc", std::string(10000, '\0'),
                                     std::string(70000, 'x')};
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i % 97) + " of the scenario\r\n";
  inputs.push_back(text);
  std::string noisy(50000, 0);
  // About three bytes in four are 0, 1 or 2, which gives short matches mixed with literals.
  for (auto& c : noisy) c = static_cast<char>(rng() % 4 ? rng() % 3 : rng());
  inputs.push_back(noisy);
  for (auto& s : inputs) {
    auto packed = EncodeLzss(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    // The worst case is all literals, with one flag byte for every eight: 10 bytes may take 10 + 2
    // = 12.
    EXPECT_LE(packed.size(), s.size() + s.size() / 8 + 1);
    EXPECT_LE(s.size(), MaxLzssOutput(packed.size()));
    auto out = Decode(packed, s.size());
    EXPECT_EQ(std::string(out.begin(), out.end()), s) << "size " << s.size();
  }
}
