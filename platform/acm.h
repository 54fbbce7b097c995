// The Audio Compression Manager as the WAVE reader uses it: a PCM format suggested
// for a source format, and conversion streams (whole or chunk by chunk) to it.
// PCM converts to itself; Vorbis carried in WAVE converts once the built-in Vorbis
// codec has been added as a driver (there are no codec modules on Linux).
//
// Vorbis in WAVE, as this codec reads it:
//   0x674F, 0x676F: the 'data' chunk holds a whole Ogg Vorbis stream.
//   0x6750, 0x6770: the 'fmt ' extension (cbSize bytes) holds the Ogg pages that
//                   carry the three header packets; 'data' holds the audio pages.
//   nChannels and nSamplesPerSec must be those of the stream (the suggested PCM is
//   16-bit at that channel count and rate); nAvgBytesPerSec, the compressed bytes
//   per second, sizes the chunks (0: 16000). Block align and bits are not read.
// The decoder keeps its state across chunks: a chunk may end inside a page or a
// packet, and output that does not fit waits for the next call. A call with no
// source bytes hands out what is still waiting (the tail).
#pragma once
#include <cstdint>

#pragma pack(push, 1)
struct WAVEFORMATEX {
  uint16_t wFormatTag;
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
  uint16_t cbSize;  // extension bytes that follow the 18 bytes
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

constexpr uint16_t WAVE_FORMAT_PCM = 1;
constexpr uint16_t WAVE_FORMAT_VORBIS1 = 0x674F;
constexpr uint16_t WAVE_FORMAT_VORBIS2 = 0x6750;
constexpr uint16_t WAVE_FORMAT_VORBIS1P = 0x676F;
constexpr uint16_t WAVE_FORMAT_VORBIS2P = 0x6770;

// Result codes (0 = success), numbered as the system numbers them.
constexpr uint32_t MMSYSERR_INVALHANDLE = 5;
constexpr uint32_t MMSYSERR_NOMEM = 7;
constexpr uint32_t MMSYSERR_INVALFLAG = 10;
constexpr uint32_t MMSYSERR_INVALPARAM = 11;
constexpr uint32_t ACMERR_BASE = 512;
constexpr uint32_t ACMERR_NOTPOSSIBLE = 512;
constexpr uint32_t ACMERR_BUSY = 513;
constexpr uint32_t ACMERR_UNPREPARED = 514;
constexpr uint32_t ACMERR_CANCELED = 515;

constexpr uint32_t ACM_DRIVERADDF_FUNCTION = 0x3;  // with local scope
constexpr uint32_t ACM_FORMATSUGGESTF_WFORMATTAG = 0x00010000;
constexpr uint32_t ACM_STREAMOPENF_NONREALTIME = 0x4;
constexpr uint32_t ACM_STREAMSIZEF_SOURCE = 0x0;
constexpr uint32_t ACM_STREAMSIZEF_DESTINATION = 0x1;
constexpr uint32_t ACM_STREAMCONVERTF_END = 0x20;

// One conversion: the codec reports the source bytes it used and the output it made.
struct AcmStreamHeader {
  uint8_t* src = nullptr;
  uint32_t srcLength = 0;
  uint32_t srcLengthUsed = 0;
  uint8_t* dst = nullptr;
  uint32_t dstLength = 0;
  uint32_t dstLengthUsed = 0;
  bool prepared = false;
};

// A codec, as a driver entry the ACM calls. The functions may assume a checked
// source format (18 + cbSize bytes).
struct AcmCodec {
  bool (*handles)(const WAVEFORMATEX* src);
  uint32_t (*suggest)(const WAVEFORMATEX* src, WAVEFORMATEX* dst);
  uint32_t (*open)(const WAVEFORMATEX* src, const WAVEFORMATEX* dst, void** state);
  uint32_t (*size)(void* state, uint32_t in, uint32_t* out, uint32_t flags);
  uint32_t (*convert)(void* state, AcmStreamHeader* h, uint32_t flags);
  void (*close)(void* state);
};
extern const AcmCodec kVorbisCodec;

// The driver entry of a codec "module" by its file name: "Vorbis.acm" (any folder,
// any letter case) is the built-in Vorbis codec; anything else has none.
const AcmCodec* AcmBuiltinDriverProc(const char* modulePath);

struct AcmDriverId;
struct AcmDriver;
// Drivers added here serve this process only, searched after the PCM converter.
uint32_t AcmDriverAdd(AcmDriverId** id, const AcmCodec* codec, uint32_t priority, uint32_t flags);
uint32_t AcmDriverOpen(AcmDriver** driver, AcmDriverId* id);
uint32_t AcmDriverClose(AcmDriver* driver);
uint32_t AcmDriverRemove(AcmDriverId* id);

// `src` is 18 + src->cbSize bytes. With ACM_FORMATSUGGESTF_WFORMATTAG only dst's tag
// is fixed; the codec fills the rest (cbSize 0). dstBytes must be at least 18.
uint32_t AcmFormatSuggest(const WAVEFORMATEX* src, WAVEFORMATEX* dst, uint32_t dstBytes, uint32_t flags);

struct AcmStream;
uint32_t AcmStreamOpen(AcmStream** stream, const WAVEFORMATEX* src, const WAVEFORMATEX* dst, uint32_t flags);
uint32_t AcmStreamClose(AcmStream* stream);
// SOURCE: output bytes that `in` source bytes make; DESTINATION: source bytes that
// make `in` output bytes. For compressed sources both are estimates.
uint32_t AcmStreamSize(AcmStream* stream, uint32_t in, uint32_t* out, uint32_t flags);
uint32_t AcmStreamPrepareHeader(AcmStream* stream, AcmStreamHeader* h);
uint32_t AcmStreamUnprepareHeader(AcmStream* stream, AcmStreamHeader* h);
uint32_t AcmStreamConvert(AcmStream* stream, AcmStreamHeader* h, uint32_t flags);

// The system's text for a wave-output error code (Shift-JIS), null when it has none.
const char* WaveOutErrorText(uint32_t code);
