/*
 * Finds a codec for a source format and runs conversions to PCM through its function table.
 * FindCodec is the one place where formats meet codecs, and both AcmFormatSuggest and
 * AcmStreamOpen use it; a driver counts only between AcmDriverAdd and AcmDriverRemove. A stream
 * pairs the chosen codec with the state its open call made, and later calls just check arguments
 * and forward to it. Converting needs an open stream and a header marked by
 * AcmStreamPrepareHeader. The list of added drivers is shared by the whole process and has no lock
 * here.
 */
#include "platform/acm.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/sjis.h"

struct AcmDriverId {
  const AcmCodec* codec;
};
struct AcmDriver {
  AcmDriverId* id;
};
struct AcmStream {
  // Taken from the driver entry at open, so removing that driver leaves a running stream working;
  // the codec table itself must outlive the stream.
  const AcmCodec* codec;
  void* state;
};

namespace {
// Never destroyed: a registration may be released by a static object at exit.
std::vector<AcmDriverId*>& AddedDrivers() {
  // Built on the first call, so static objects may register during start-up whatever their
  // initialisation order.
  static auto* drivers = new std::vector<AcmDriverId*>;
  return *drivers;
}

// PCM converts to exactly itself, whole blocks at a time.
bool PcmValid(const WAVEFORMATEX* f) {
  // The channel and bit checks force a block align of at least 1, which PcmSize and PcmConvert
  // rely on when they divide by it.
  return f->wFormatTag == WAVE_FORMAT_PCM && f->nChannels >= 1 && f->nSamplesPerSec >= 1 &&
         (f->wBitsPerSample == 8 || f->wBitsPerSample == 16) &&
         f->nBlockAlign == f->nChannels * (f->wBitsPerSample / 8);
}

// Looks at the tag alone: a malformed PCM format is still claimed here and then refused by
// PcmSuggest or PcmOpen, never offered to an added driver.
bool PcmHandles(const WAVEFORMATEX* src) { return src->wFormatTag == WAVE_FORMAT_PCM; }

uint32_t PcmSuggest(const WAVEFORMATEX* src, WAVEFORMATEX* dst) {
  if (!PcmValid(src)) return ACMERR_NOTPOSSIBLE;
  memcpy(dst, src, sizeof *dst);
  // Recomputed because PcmValid does not check the source's own value: 44100 Hz with 4-byte blocks
  // gives 176400.
  dst->nAvgBytesPerSec = src->nSamplesPerSec * src->nBlockAlign;
  dst->cbSize = 0;
  return 0;
}

// The only state needed is the block size, so it is stored in the pointer value itself. Nothing is
// allocated, and the pointer must not be dereferenced or freed.
uint32_t PcmOpen(const WAVEFORMATEX* src, const WAVEFORMATEX* dst, void** state) {
  if (!PcmValid(src) || !PcmValid(dst) || src->nChannels != dst->nChannels ||
      src->nSamplesPerSec != dst->nSamplesPerSec || src->wBitsPerSample != dst->wBitsPerSample)
    return ACMERR_NOTPOSSIBLE;
  *state = reinterpret_cast<void*>(uintptr_t(src->nBlockAlign));
  return 0;
}

// Input and output sizes are equal for PCM, so the direction flag is ignored. With 4-byte blocks,
// 10 becomes 8 and 3 becomes 0, which AcmStreamSize reports as not possible.
uint32_t PcmSize(void* state, uint32_t in, uint32_t* out, uint32_t) {
  uint32_t block = uint32_t(reinterpret_cast<uintptr_t>(state));
  *out = in / block * block;
  return 0;
}

uint32_t PcmConvert(void* state, AcmStreamHeader* h, uint32_t) {
  uint32_t block = uint32_t(reinterpret_cast<uintptr_t>(state));
  // The smaller buffer sets the limit, rounded down to whole blocks: 10 source bytes, 7 bytes of
  // room and a block of 4 convert 4. The caller must offer the unused rest again.
  uint32_t n = std::min(h->srcLength, h->dstLength) / block * block;
  // memmove lets source and destination overlap, as in a conversion in place.
  if (n) memmove(h->dst, h->src, n);
  h->srcLengthUsed = n;
  h->dstLengthUsed = n;
  return 0;
}

void PcmClose(void*) {}

const AcmCodec kPcmCodec = {PcmHandles, PcmSuggest, PcmOpen, PcmSize, PcmConvert, PcmClose};

// The PCM converter first, then the drivers this process added, newest first.
const AcmCodec* FindCodec(const WAVEFORMATEX* src) {
  if (kPcmCodec.handles(src)) return &kPcmCodec;
  auto& drivers = AddedDrivers();
  for (auto it = drivers.rbegin(); it != drivers.rend(); ++it)
    if ((*it)->codec->handles(src)) return (*it)->codec;
  return nullptr;
}

}  // namespace

const AcmCodec* AcmBuiltinDriverProc(const char* modulePath) {
  if (!modulePath) return nullptr;
  const char* name = modulePath;
  // Both separators count, so the name is whatever follows the last backslash or slash.
  for (const char* p = modulePath; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  return strcasecmp(name, "Vorbis.acm") == 0 ? &kVorbisCodec : nullptr;
}

uint32_t AcmDriverAdd(AcmDriverId** id, const AcmCodec* codec, uint32_t, uint32_t flags) {
  if (!id) return MMSYSERR_INVALPARAM;
  *id = nullptr;
  if (!codec) return MMSYSERR_INVALPARAM;
  if (flags != ACM_DRIVERADDF_FUNCTION) return MMSYSERR_INVALFLAG;
  auto* d = new (std::nothrow) AcmDriverId{codec};
  if (!d) return MMSYSERR_NOMEM;
  AddedDrivers().push_back(d);
  *id = d;
  return 0;
}

uint32_t AcmDriverOpen(AcmDriver** driver, AcmDriverId* id) {
  if (!driver) return MMSYSERR_INVALPARAM;
  *driver = nullptr;
  auto& drivers = AddedDrivers();
  // The id is only compared with the listed pointers, so a null or unknown one is refused without
  // being read.
  if (!id || std::find(drivers.begin(), drivers.end(), id) == drivers.end()) return MMSYSERR_INVALHANDLE;
  *driver = new (std::nothrow) AcmDriver{id};
  return *driver ? 0 : MMSYSERR_NOMEM;
}

uint32_t AcmDriverClose(AcmDriver* driver) {
  if (!driver) return MMSYSERR_INVALHANDLE;
  delete driver;
  return 0;
}

uint32_t AcmDriverRemove(AcmDriverId* id) {
  auto& drivers = AddedDrivers();
  auto it = std::find(drivers.begin(), drivers.end(), id);
  if (!id || it == drivers.end()) return MMSYSERR_INVALHANDLE;
  drivers.erase(it);
  delete id;
  return 0;
}

uint32_t AcmFormatSuggest(const WAVEFORMATEX* src, WAVEFORMATEX* dst, uint32_t dstBytes, uint32_t flags) {
  if (!src || !dst || dstBytes < sizeof(WAVEFORMATEX)) return MMSYSERR_INVALPARAM;
  if (flags != ACM_FORMATSUGGESTF_WFORMATTAG || dst->wFormatTag != WAVE_FORMAT_PCM) return ACMERR_NOTPOSSIBLE;
  const AcmCodec* codec = FindCodec(src);
  if (!codec) return ACMERR_NOTPOSSIBLE;
  // The codec fills a local copy, so the caller's dst stays unchanged when the suggestion fails.
  // On success exactly 18 bytes are written, however large dstBytes is.
  WAVEFORMATEX out{};
  uint32_t r = codec->suggest(src, &out);
  if (r) return r;
  out.wFormatTag = WAVE_FORMAT_PCM;
  out.cbSize = 0;
  memcpy(dst, &out, sizeof out);
  return 0;
}

uint32_t AcmStreamOpen(AcmStream** stream, const WAVEFORMATEX* src, const WAVEFORMATEX* dst, uint32_t flags) {
  if (!stream) return MMSYSERR_INVALPARAM;
  *stream = nullptr;
  if (!src || !dst) return MMSYSERR_INVALPARAM;
  if (flags & ~ACM_STREAMOPENF_NONREALTIME) return MMSYSERR_INVALFLAG;
  const AcmCodec* codec = FindCodec(src);
  if (!codec) return ACMERR_NOTPOSSIBLE;
  auto* s = new (std::nothrow) AcmStream{codec, nullptr};
  if (!s) return MMSYSERR_NOMEM;
  uint32_t r = codec->open(src, dst, &s->state);
  // On failure close is not called, so a codec's open must release whatever it allocated before
  // returning an error.
  if (r) {
    delete s;
    return r;
  }
  *stream = s;
  return 0;
}

uint32_t AcmStreamClose(AcmStream* stream) {
  if (!stream) return MMSYSERR_INVALHANDLE;
  // The codec frees its state first, while the stream still holds the pointer to it.
  stream->codec->close(stream->state);
  delete stream;
  return 0;
}

uint32_t AcmStreamSize(AcmStream* stream, uint32_t in, uint32_t* out, uint32_t flags) {
  if (!stream) return MMSYSERR_INVALHANDLE;
  if (!out) return MMSYSERR_INVALPARAM;
  if (flags != ACM_STREAMSIZEF_SOURCE && flags != ACM_STREAMSIZEF_DESTINATION) return MMSYSERR_INVALFLAG;
  *out = 0;
  uint32_t r = stream->codec->size(stream->state, in, out, flags);
  // A size that makes nothing cannot be converted.
  if (r == 0 && *out == 0) return ACMERR_NOTPOSSIBLE;
  return r;
}

// Preparing only sets a flag that AcmStreamConvert checks. The header is not tied to the stream,
// and a second prepare without an unprepare gives ACMERR_BUSY.
uint32_t AcmStreamPrepareHeader(AcmStream* stream, AcmStreamHeader* h) {
  if (!stream) return MMSYSERR_INVALHANDLE;
  if (!h || !h->src || !h->dst) return MMSYSERR_INVALPARAM;
  if (h->prepared) return ACMERR_BUSY;
  h->prepared = true;
  return 0;
}

uint32_t AcmStreamUnprepareHeader(AcmStream* stream, AcmStreamHeader* h) {
  if (!stream) return MMSYSERR_INVALHANDLE;
  if (!h) return MMSYSERR_INVALPARAM;
  if (!h->prepared) return ACMERR_UNPREPARED;
  h->prepared = false;
  return 0;
}

uint32_t AcmStreamConvert(AcmStream* stream, AcmStreamHeader* h, uint32_t flags) {
  if (!stream) return MMSYSERR_INVALHANDLE;
  if (!h) return MMSYSERR_INVALPARAM;
  if (!h->prepared) return ACMERR_UNPREPARED;
  // Cleared first so that a codec failing early does not leave the previous chunk's counts. The
  // header stays prepared afterwards and can serve the next chunk.
  h->srcLengthUsed = 0;
  h->dstLengthUsed = 0;
  return stream->codec->convert(stream->state, h, flags);
}

// Callers must handle null: 0, the gap from 13 to 31 and the ACMERR codes from 512 up have no text
// here.
const char* WaveOutErrorText(uint32_t code) {
  switch (code) {
    case 1: return SJ("不明なエラーが発生しました。");
    case 2: return SJ("指定されたデバイス ID は範囲外です。");
    case 3: return SJ("ドライバーを有効にできませんでした。");
    case 4: return SJ("指定されたデバイスは既に使用中です。");
    case 5: return SJ("指定されたデバイス ハンドルは無効です。");
    case 6: return SJ("ドライバーがインストールされていません。");
    case 7: return SJ("この処理に必要なメモリが不足しています。");
    case 8: return SJ("この機能はサポートされていません。");
    case 9: return SJ("指定されたエラー番号は範囲外です。");
    case 10: return SJ("無効なフラグが指定されました。");
    case 11: return SJ("無効なパラメーターが指定されました。");
    case 12: return SJ("デバイスは別のスレッドで使用中です。");
    case 32: return SJ("このウェーブ形式はサポートされていません。");
    case 33: return SJ("データの再生中は実行できません。");
    case 34: return SJ("ヘッダーが準備されていません。");
    case 35: return SJ("同期デバイスでは実行できません。");
    default: return nullptr;
  }
}
