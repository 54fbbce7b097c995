// WAVE files as the channels read them: parsing, the PCM suggestion, the whole
// conversion and the chunked one (PCM and Vorbis).
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/boxes.h"
#include "sound/converter.h"
#include "sound/ds.h"
#include "sound/vorbis.h"

namespace {
void Put(std::vector<uint8_t>& v, uint32_t x, int bytes) {
  for (int i = 0; i < bytes; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

// Input that is not a RIFF file becomes the body of one: a few leading bytes
// choose the format, so that every conversion path is reached from nothing.
std::vector<uint8_t> AsWave(const uint8_t* data, size_t size) {
  if (size >= 4 && memcmp(data, "RIFF", 4) == 0) return {data, data + size};
  static const uint16_t kTags[] = {1, 0x674F, 0x6750, 0x676F, 0x6770, 0x55};
  uint8_t head[6] = {};
  memcpy(head, data, size < 6 ? size : 6);
  size_t skip = size < 6 ? size : 6;
  uint16_t tag = kTags[head[0] % 6], channels = uint16_t(1 + head[1] % 8), bits = head[2] & 1 ? 8 : 16;
  size_t ext = tag == 0x6750 || tag == 0x6770 ? std::min<size_t>(head[3] * 16u, size - skip) : 0;
  std::vector<uint8_t> fmt;
  Put(fmt, tag, 2);
  Put(fmt, channels, 2);
  Put(fmt, head[4] & 1 ? 22050 : 44100, 4);
  Put(fmt, 16000, 4);
  Put(fmt, tag == 1 ? channels * bits / 8 : 1, 2);
  Put(fmt, bits, 2);
  Put(fmt, uint32_t(ext), 2);
  fmt.insert(fmt.end(), data + skip, data + skip + ext);
  std::vector<uint8_t> w = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  Put(w, uint32_t(fmt.size()), 4);
  w.insert(w.end(), fmt.begin(), fmt.end());
  if (fmt.size() & 1) w.push_back(0);
  if (head[5]) {
    w.insert(w.end(), {'f', 'a', 'c', 't', 4, 0, 0, 0});
    Put(w, uint32_t(head[5]) * 977, 4);
  }
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  Put(w, uint32_t(size - skip - ext), 4);
  w.insert(w.end(), data + skip + ext, data + size);
  return w;
}

uint8_t* Image(const std::vector<uint8_t>& wave) {
  auto* image = new uint8_t[wave.size() + 1];
  memcpy(image, wave.data(), wave.size());
  return image;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    SetBoxHook([](const BoxRecord&) { return IDOK; });
    static CVorbis codec;
    codec.Load("Vorbis.acm");
    return true;
  }();
  (void)ready;
  if (size > (1u << 20)) return 0;
  const std::vector<uint8_t> wave = AsWave(data, size);

  {
    CACM acm;
    WAVEFORMATEX f;
    uint32_t n;
    if (acm.OpenImage(Image(wave), uint32_t(wave.size())) && acm.SuggestFormat(&f, sizeof f) && acm.ConvertAll(&n)) {
      std::vector<uint8_t> out(n);
      acm.CopyOut(out.data(), n);
    }
  }
  {
    CACM acm;
    WAVEFORMATEX f;
    if (!acm.OpenImage(Image(wave), uint32_t(wave.size())) || !acm.SuggestFormat(&f, sizeof f) || !acm.ReadSource())
      return 0;
    // Small chunks reach the codec's carry-over paths quickly.
    if (!acm.PrepareChunks(size & 1 ? 4096 : STREAM_CHUNK) || !acm.OpenStream()) return 0;
    uint64_t total = acm.OutputSize();
    std::vector<uint8_t> dest(total <= (8u << 20) ? total : 0);
    uint64_t at = 0;
    for (int i = 0; i < 256; ++i) {
      uint32_t n;
      void* p = at < dest.size() ? dest.data() + at : nullptr;
      if (!acm.ConvertChunk(p, at, &n) || n == 0) break;
      at += n;
    }
    acm.CloseStream();
  }
  return 0;
}
