// WAVE files as the channels read them: parsing, the PCM suggestion, the whole
// conversion and the chunked one. Each input runs as it is and laid over a good
// file of one of the kinds: PCM, and Vorbis in both carriages (made by oggenc
// when it is there).
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/boxes.h"
#include "sound/converter.h"
#include "sound/ds.h"
#include "sound/vorbis.h"
#include "tests/fixtures/bmp_writer.h"  // OverlayBytes
// The fixture writer is compiled in here: fuzz programs link the engine only.
#include "tests/fixtures/wave_writer.cpp"

namespace {
std::vector<std::string> GoodFiles() {
  std::vector<std::string> files;
  files.push_back(PcmWave(Sine(440, 0.5, 300, 2, 44100), 2, 44100, true));
  WaveParts eight;
  eight.channels = 1;
  eight.bits = 8;
  eight.rate = 11025;
  eight.data = std::string(301, '\x90');
  files.push_back(BuildWave(eight));
  char dir[] = "/tmp/kaleno-fuzz-wave-XXXXXX";
  if (mkdtemp(dir)) {
    std::string ogg = EncodeVorbis(PcmWave(Sine(440, 0.5, 2000, 1, 8000), 1, 8000), dir, 0);
    std::filesystem::remove_all(dir);
    if (!ogg.empty()) {
      files.push_back(VorbisWave(ogg, 0x674F));
      files.push_back(VorbisWave(ogg, 0x6770));
    }
  }
  return files;
}

void Convert(const std::vector<uint8_t>& wave) {
  {
    CACM acm;
    WAVEFORMATEX f;
    uint32_t n;
    if (acm.OpenImage(wave) && acm.SuggestFormat(&f, sizeof f) && acm.ConvertAll(&n)) {
      std::vector<uint8_t> out(n);
      acm.CopyOut(out.data(), n);
    }
  }
  CACM acm;
  WAVEFORMATEX f;
  if (!acm.OpenImage(wave) || !acm.SuggestFormat(&f, sizeof f) || !acm.ReadSource()) return;
  // Small chunks reach the codec's carry-over paths quickly.
  if (!acm.PrepareChunks(wave.size() & 1 ? 4096 : STREAM_CHUNK) || !acm.OpenStream()) return;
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
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::string> good = [] {
    SetBoxHook([](const BoxRecord&) { return IDOK; });
    static CVorbis codec;
    codec.Load("Vorbis.acm");
    return GoodFiles();
  }();
  if (size > (1u << 20)) return 0;
  Convert(std::vector<uint8_t>(data, data + size));
  if (size > 0) Convert(OverlayBytes(good[data[0] % good.size()], data, size));
  return 0;
}
