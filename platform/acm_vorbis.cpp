// The built-in Vorbis codec of the ACM stand-in (formats: see acm.h), on libvorbis.
#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/acm.h"

namespace {
// Compressed bytes per second assumed when the format gives none (128 kbit/s),
// and the least taken for size estimates (8 kbit/s, below any Vorbis setting).
constexpr uint32_t kDefaultAvgBytes = 16000;
constexpr uint32_t kLeastAvgBytes = 1000;
// Source bytes handed to the page sync at a time, so that a chunk stops using
// source soon after its output is full.
constexpr uint32_t kFeedBytes = 4096;

bool IsVorbisTag(uint16_t tag) {
  return tag == WAVE_FORMAT_VORBIS1 || tag == WAVE_FORMAT_VORBIS2 || tag == WAVE_FORMAT_VORBIS1P ||
         tag == WAVE_FORMAT_VORBIS2P;
}
bool HeadersInFormat(uint16_t tag) { return tag == WAVE_FORMAT_VORBIS2 || tag == WAVE_FORMAT_VORBIS2P; }

struct VorbisState {
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint32_t avgBytes = 0;
  ogg_sync_state oy;
  ogg_stream_state os;
  bool streamReady = false;
  int serial = 0;
  vorbis_info vi;
  vorbis_comment vc;
  vorbis_dsp_state vd;
  vorbis_block vb;
  int headers = 0;
  bool synthReady = false;
  bool failed = false;

  VorbisState() {
    ogg_sync_init(&oy);
    vorbis_info_init(&vi);
    vorbis_comment_init(&vc);
  }
  ~VorbisState() {
    if (synthReady) {
      vorbis_block_clear(&vb);
      vorbis_dsp_clear(&vd);
    }
    if (streamReady) ogg_stream_clear(&os);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    ogg_sync_clear(&oy);
  }

  void Feed(const uint8_t* p, uint32_t n) {
    char* buf = ogg_sync_buffer(&oy, n);
    if (!buf) {
      failed = true;
      return;
    }
    memcpy(buf, p, n);
    ogg_sync_wrote(&oy, n);
  }

  // The next packet of our logical stream, pulling pages from the sync; false when
  // the bytes fed so far hold no more.
  bool NextPacket(ogg_packet* op) {
    for (;;) {
      if (streamReady) {
        int r = ogg_stream_packetout(&os, op);
        if (r == 1) return true;
        if (r < 0) continue;  // a gap in the stream: go on with what follows
      }
      ogg_page og;
      int r = ogg_sync_pageout(&oy, &og);
      if (r == 0) return false;
      if (r < 0) continue;  // skipped bytes that were no page
      if (!streamReady) {
        serial = ogg_page_serialno(&og);
        if (ogg_stream_init(&os, serial) != 0) {
          failed = true;
          return false;
        }
        streamReady = true;
      }
      // Pages of any other logical stream are not ours.
      if (ogg_page_serialno(&og) == serial) ogg_stream_pagein(&os, &og);
    }
  }

  // Handles one packet: a header while the three are not in, else audio.
  void Take(ogg_packet* op) {
    if (headers < 3) {
      if (vorbis_synthesis_headerin(&vi, &vc, op) != 0) {
        failed = true;
        return;
      }
      if (++headers < 3) return;
      // The stream must be what the suggested PCM promised.
      if (vi.channels != channels || vi.rate != long(rate) || vorbis_synthesis_init(&vd, &vi) != 0) {
        failed = true;
        return;
      }
      vorbis_block_init(&vd, &vb);
      synthReady = true;
      return;
    }
    if (vorbis_synthesis(&vb, op) == 0) vorbis_synthesis_blockin(&vd, &vb);
  }
};

bool VorbisHandles(const WAVEFORMATEX* src) { return IsVorbisTag(src->wFormatTag); }

uint32_t VorbisSuggest(const WAVEFORMATEX* src, WAVEFORMATEX* dst) {
  if (src->nChannels < 1 || src->nSamplesPerSec < 1 || src->nSamplesPerSec > 200000) return ACMERR_NOTPOSSIBLE;
  dst->wFormatTag = WAVE_FORMAT_PCM;
  dst->nChannels = src->nChannels;
  dst->nSamplesPerSec = src->nSamplesPerSec;
  dst->wBitsPerSample = 16;
  dst->nBlockAlign = uint16_t(src->nChannels * 2);
  dst->nAvgBytesPerSec = src->nSamplesPerSec * dst->nBlockAlign;
  dst->cbSize = 0;
  return 0;
}

uint32_t VorbisOpen(const WAVEFORMATEX* src, const WAVEFORMATEX* dst, void** out) {
  WAVEFORMATEX want{};
  if (VorbisSuggest(src, &want) || dst->wFormatTag != WAVE_FORMAT_PCM || dst->nChannels != want.nChannels ||
      dst->nSamplesPerSec != want.nSamplesPerSec || dst->wBitsPerSample != 16 ||
      dst->nBlockAlign != want.nBlockAlign)
    return ACMERR_NOTPOSSIBLE;
  auto* s = new (std::nothrow) VorbisState;
  if (!s) return MMSYSERR_NOMEM;
  s->channels = src->nChannels;
  s->rate = src->nSamplesPerSec;
  s->avgBytes = src->nAvgBytesPerSec ? std::max(src->nAvgBytesPerSec, kLeastAvgBytes) : kDefaultAvgBytes;
  if (HeadersInFormat(src->wFormatTag)) {
    // The header pages ride in the format's extension; read them now.
    s->Feed(reinterpret_cast<const uint8_t*>(src + 1), src->cbSize);
    ogg_packet op;
    while (!s->failed && s->headers < 3 && s->NextPacket(&op)) s->Take(&op);
    if (s->failed || s->headers < 3) {
      delete s;
      return ACMERR_NOTPOSSIBLE;
    }
  }
  *out = s;
  return 0;
}

uint32_t VorbisSize(void* state, uint32_t in, uint32_t* out, uint32_t flags) {
  auto* s = static_cast<VorbisState*>(state);
  uint64_t pcmPerSec = uint64_t(s->rate) * s->channels * 2;
  uint64_t n;
  if (flags == ACM_STREAMSIZEF_SOURCE) {
    n = (uint64_t(in) * pcmPerSec + s->avgBytes - 1) / s->avgBytes;
    n = (n + s->channels * 2 - 1) / (s->channels * 2) * (s->channels * 2);
  } else {
    n = std::max<uint64_t>(uint64_t(in) * s->avgBytes / pcmPerSec, 1);
  }
  *out = uint32_t(std::min<uint64_t>(n, 0xFFFFFFFFu - 0xFFFFu));
  return 0;
}

uint32_t VorbisConvert(void* state, AcmStreamHeader* h, uint32_t) {
  auto* s = static_cast<VorbisState*>(state);
  const uint32_t frameBytes = s->channels * 2u;
  uint32_t room = h->dstLength / frameBytes;
  int16_t* out = reinterpret_cast<int16_t*>(h->dst);
  uint32_t made = 0, used = 0;
  while (!s->failed && made < room) {
    if (s->synthReady) {
      float** pcm;
      int avail = vorbis_synthesis_pcmout(&s->vd, &pcm);
      if (avail > 0) {
        uint32_t n = std::min<uint32_t>(uint32_t(avail), room - made);
        for (uint32_t i = 0; i < n; ++i)
          for (int c = 0; c < s->channels; ++c) {
            // Rounded and clipped as the reference decoder's 16-bit output is.
            long v = lrintf(pcm[c][i] * 32768.f);
            v = std::clamp(v, -32768L, 32767L);
            int16_t sample = int16_t(v);
            memcpy(out + size_t(made + i) * s->channels + c, &sample, 2);
          }
        vorbis_synthesis_read(&s->vd, int(n));
        made += n;
        continue;
      }
    }
    ogg_packet op;
    if (s->NextPacket(&op)) {
      s->Take(&op);
      continue;
    }
    if (used < h->srcLength) {
      uint32_t n = std::min(kFeedBytes, h->srcLength - used);
      s->Feed(h->src + used, n);
      used += n;
      continue;
    }
    break;
  }
  h->srcLengthUsed = used;
  h->dstLengthUsed = made * frameBytes;
  return s->failed ? ACMERR_NOTPOSSIBLE : 0;
}

void VorbisClose(void* state) { delete static_cast<VorbisState*>(state); }
}  // namespace

const AcmCodec kVorbisCodec = {VorbisHandles, VorbisSuggest, VorbisOpen, VorbisSize, VorbisConvert, VorbisClose};
