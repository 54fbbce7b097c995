// The LZSS decoder against the format's step-by-step model on any stream, and
// the packer's output read back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/lzss.h"
#include "tests/fixtures/archive_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t outSize = data[0] | (data[1] << 8);
  const uint8_t* in = data + 2;
  size_t inSize = size - 2;

  std::vector<uint8_t> out(outSize);
  size_t n = DecodeLzss(out.data(), outSize, in, inSize);
  if (n > outSize) abort();
  out.resize(n);
  if (out != ReferenceDecodeLzss(in, inSize, outSize)) abort();

  std::vector<uint8_t> packed = EncodeLzss(in, inSize);
  std::vector<uint8_t> back(inSize);
  if (DecodeLzss(back.data(), back.size(), packed.data(), packed.size()) != inSize) abort();
  if (inSize && memcmp(back.data(), in, inSize) != 0) abort();
  return 0;
}
