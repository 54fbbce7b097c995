/*
 * Turns the data of a WAVE file into PCM, either in one go or in pieces. Open or OpenImage
 * attaches the file, then SuggestFormat must run, because it fills source_, target_ and total_,
 * which both ways rely on. The whole way goes on with ConvertAll and CopyOut; the chunked way with
 * ReadSource, PrepareChunks, OpenStream and repeated ConvertChunk calls. Both share data_,
 * stream_, header_ and output_, so one object serves one conversion at a time until Close frees
 * them.
 */
#include "sound/converter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "platform/audio.h"
#include "sound/mm_system_error.h"
#include "sound/wave.h"

namespace {
// Returns false so that a caller can report and leave in one statement; `site` tells the failing
// places apart.
bool Fail(int site, uint32_t code) {
  ShowMmSystemError(site, code);
  return false;
}

// Room for the output of one conversion past a full output buffer.
constexpr uint32_t kSpillBytes = 65536;
}  // namespace

CACM::~CACM() { Close(); }

// The header is unprepared while its stream is open and before data_, chunkBuffer_ and output_ go,
// since it points into them. The pointers return to null, so a second call finds nothing to free;
// target_ and total_ keep their values until the next SuggestFormat.
void CACM::Close() {
  delete wave_;
  wave_ = nullptr;
  delete[] source_;
  source_ = nullptr;
  if (stream_) {
    if (header_.prepared) AcmStreamUnprepareHeader(stream_, &header_);
    AcmStreamClose(stream_);
    stream_ = nullptr;
  }
  header_ = AcmStreamHeader{};
  delete[] data_;
  data_ = nullptr;
  dataSize_ = 0;
  delete[] chunkBuffer_;
  chunkBuffer_ = nullptr;
  delete[] output_;
  output_ = nullptr;
  outputSize_ = outputUsed_ = 0;
  chunk_ = 0;
  offset_ = 0;
}

bool CACM::Open(const char* path) {
  Close();
  wave_ = new (std::nothrow) CWave;
  if (!wave_) return Fail(99, MMSYSERR_ERROR);
  return wave_->Open(path);
}

bool CACM::OpenImage(std::vector<uint8_t> image) {
  Close();
  wave_ = new (std::nothrow) CWave;
  if (!wave_) return Fail(99, MMSYSERR_ERROR);
  return wave_->OpenImage(std::move(image));
}

// Reads the format twice: first the fixed part to learn cbSize, then that plus the extension into
// source_. total_ is worked out while target_ still holds the source's channels, before the
// suggestion overwrites it: 44100 stereo samples give 44100 x 2 x 2 = 176400 bytes.
bool CACM::SuggestFormat(void* out, uint32_t bytes) {
  if (!wave_) return Fail(118, MMSYSERR_ERROR);
  if (!wave_->ReadFormat(&target_, sizeof target_)) return false;
  total_ = uint64_t(wave_->SampleCount()) * 2 * target_.nChannels;
  delete[] source_;
  source_ = new (std::nothrow) uint8_t[18u + target_.cbSize];
  if (!source_) return Fail(132, MMSYSERR_ERROR);
  if (!wave_->ReadFormat(source_, 18u + target_.cbSize)) return false;
  target_.wFormatTag = WAVE_FORMAT_PCM;
  if (uint32_t r = AcmFormatSuggest(reinterpret_cast<const WAVEFORMATEX*>(source_), &target_, sizeof target_,
                                    ACM_FORMATSUGGESTF_WFORMATTAG))
    return Fail(140, r);
  target_.cbSize = 0;
  memcpy(out, &target_, std::min<uint32_t>(bytes, sizeof target_));
  return true;
}

bool CACM::ReadSource() {
  if (!wave_) return Fail(287, MMSYSERR_ERROR);
  return LoadData(301);
}

// ReadSource and ConvertAll both come here, each with its own number for the out-of-memory report.
// dataSize_ is set only once the memory exists, so it never claims more than data_ holds; empty
// data still gets one byte.
bool CACM::LoadData(int noMemorySite) {
  uint32_t size;
  if (!wave_->FindData(&size)) return false;
  delete[] data_;
  data_ = nullptr;
  dataSize_ = 0;
  // A size the file cannot hold fails before memory is taken for it.
  if (!wave_->CanReadData(size)) return false;
  data_ = new (std::nothrow) uint8_t[size ? size : 1];
  if (!data_) return Fail(noMemorySite, MMSYSERR_ERROR);
  dataSize_ = size;
  return wave_->ReadData(data_, size);
}

// Works once per opened file: success deletes wave_, and a further call then fails at the first
// check. After a failure the stream and buffers stay until Close or the destructor frees them.
bool CACM::ConvertAll(uint32_t* outSize) {
  *outSize = 0;
  if (!wave_) return Fail(165, MMSYSERR_ERROR);
  if (!LoadData(174)) return false;
  const auto* src = reinterpret_cast<const WAVEFORMATEX*>(source_);
  if (uint32_t r = AcmStreamOpen(&stream_, src, &target_, ACM_STREAMOPENF_NONREALTIME)) return Fail(180, r);
  uint32_t estimate;
  if (uint32_t r = AcmStreamSize(stream_, dataSize_, &estimate, ACM_STREAMSIZEF_SOURCE)) return Fail(184, r);
  // No buffer can be larger than the largest sound buffer.
  estimate = std::min(estimate, DSBSIZE_MAX);
  delete[] output_;
  output_ = new (std::nothrow) uint8_t[estimate];
  if (!output_) return Fail(191, MMSYSERR_ERROR);
  outputSize_ = estimate;
  std::unique_ptr<uint8_t[]> spill;

  // The size of a compressed stream's output is an estimate: convert until the
  // codec has nothing more, growing the output when it is full.
  uint64_t used = 0, made = 0;
  // The header is prepared once; the loop then moves its pointers along, and they are put back
  // before it is unprepared.
  header_ = AcmStreamHeader{};
  header_.src = data_;
  header_.dst = output_;
  if (uint32_t r = AcmStreamPrepareHeader(stream_, &header_)) return Fail(202, r);
  for (;;) {
    // With an estimate of 1000 bytes and 1300 to be made, the first 1000 go straight into output_.
    // The next call puts 300 into the spill, output_ grows to max(2000, 1300) = 2000, and later
    // calls write directly again from 1300 on. If the estimate was exact, the spill call makes
    // nothing and the output does not grow.
    bool full = made >= outputSize_;
    if (full && !spill) {
      spill.reset(new (std::nothrow) uint8_t[kSpillBytes]);
      if (!spill) return Fail(191, MMSYSERR_ERROR);
    }
    header_.src = data_ + used;
    header_.srcLength = uint32_t(dataSize_ - used);
    header_.dst = full ? spill.get() : output_ + made;
    header_.dstLength = full ? kSpillBytes : uint32_t(outputSize_ - made);
    if (uint32_t r = AcmStreamConvert(stream_, &header_, used == dataSize_ ? ACM_STREAMCONVERTF_END : 0))
      return Fail(206, r);
    // Nothing taken and nothing made ends the loop even with source left, so a tail the codec
    // refuses cannot keep it running.
    if (header_.srcLengthUsed == 0 && header_.dstLengthUsed == 0) break;
    used += header_.srcLengthUsed;
    if (full) {
      // The 64-bit sum keeps the doubling from wrapping before it is held against DSBSIZE_MAX.
      uint64_t grown = std::max<uint64_t>(uint64_t(outputSize_) * 2, made + header_.dstLengthUsed);
      if (grown > DSBSIZE_MAX) return Fail(191, MMSYSERR_ERROR);
      auto* bigger = new (std::nothrow) uint8_t[grown];
      if (!bigger) return Fail(191, MMSYSERR_ERROR);
      if (made) memcpy(bigger, output_, made);
      if (header_.dstLengthUsed) memcpy(bigger + made, spill.get(), header_.dstLengthUsed);
      delete[] output_;
      output_ = bigger;
      outputSize_ = uint32_t(grown);
    }
    made += header_.dstLengthUsed;
  }
  header_.src = data_;
  header_.dst = output_;
  if (uint32_t r = AcmStreamUnprepareHeader(stream_, &header_)) return Fail(210, r);
  outputUsed_ = uint32_t(made);
  *outSize = outputUsed_;
  delete wave_;
  wave_ = nullptr;
  return true;
}

// Works once per conversion, as Close frees output_. When `bytes` exceeds what was made, the rest
// of `destination` stays untouched.
bool CACM::CopyOut(void* destination, uint32_t bytes) {
  if (!output_) return false;
  // An empty sound gives a buffer of no bytes, which may have no address.
  if (const uint32_t n = std::min(bytes, outputUsed_)) memcpy(destination, output_, n);
  Close();
  return true;
}

// Needs SuggestFormat and ReadSource first. A throwaway stream is asked how much source fills
// `outputBytes`; the question the other way round only checks that the codec accepts that size.
bool CACM::PrepareChunks(uint32_t outputBytes) {
  const auto* src = reinterpret_cast<const WAVEFORMATEX*>(source_);
  AcmStream* probe;
  if (uint32_t r = AcmStreamOpen(&probe, src, &target_, ACM_STREAMOPENF_NONREALTIME)) return Fail(318, r);
  uint32_t sourceBytes, check;
  uint32_t r = AcmStreamSize(probe, outputBytes, &sourceBytes, ACM_STREAMSIZEF_DESTINATION);
  if (r) {
    AcmStreamClose(probe);
    return Fail(323, r);
  }
  r = AcmStreamSize(probe, sourceBytes, &check, ACM_STREAMSIZEF_SOURCE);
  AcmStreamClose(probe);
  if (r) return Fail(327, r);
  // No chunk needs more than the whole source.
  chunk_ = std::max<uint32_t>(std::min(sourceBytes, dataSize_), 1);
  offset_ = 0;
  delete[] chunkBuffer_;
  chunkBuffer_ = new (std::nothrow) uint8_t[chunk_];
  if (!chunkBuffer_) return Fail(347, MMSYSERR_ERROR);
  delete[] output_;
  outputSize_ = outputUsed_ = 0;
  output_ = new (std::nothrow) uint8_t[outputBytes];
  if (!output_) return Fail(360, MMSYSERR_ERROR);
  outputSize_ = outputBytes;
  header_ = AcmStreamHeader{};
  header_.src = chunkBuffer_;
  // Full lengths are set because OpenStream prepares the header with them; ConvertChunk never sets
  // srcLength above chunk_.
  header_.srcLength = chunk_;
  header_.dst = output_;
  header_.dstLength = outputBytes;
  return true;
}

bool CACM::OpenStream() {
  if (stream_) {
    if (header_.prepared) AcmStreamUnprepareHeader(stream_, &header_);
    AcmStreamClose(stream_);
    stream_ = nullptr;
  }
  const auto* src = reinterpret_cast<const WAVEFORMATEX*>(source_);
  if (uint32_t r = AcmStreamOpen(&stream_, src, &target_, ACM_STREAMOPENF_NONREALTIME)) return Fail(394, r);
  if (uint32_t r = AcmStreamPrepareHeader(stream_, &header_)) return Fail(397, r);
  return true;
}

bool CACM::ConvertChunk(void* destination, uint64_t destinationOffset, uint32_t* out) {
  *out = 0;
  if (!output_ || !chunkBuffer_) return Fail(444, MMSYSERR_INVALHANDLE);
  memset(output_, 0, header_.dstLength);
  uint32_t made = 0;
  for (;;) {
    // The codec may take less than it was offered, so the position moves by what the last call
    // used: of 4000 bytes with 3900 used, the last 100 are copied again. Zeroing the count keeps
    // those bytes from being added twice if this conversion fails.
    offset_ += header_.srcLengthUsed;
    header_.srcLengthUsed = 0;
    uint64_t n = std::min<uint64_t>(offset_ < dataSize_ ? dataSize_ - offset_ : 0, chunk_);
    if (n) memcpy(chunkBuffer_, data_ + offset_, n);
    header_.srcLength = uint32_t(n);
    // With the source used up, one more call still hands out what the codec holds,
    // so that the end of the music is not lost.
    if (uint32_t r = AcmStreamConvert(stream_, &header_, n ? 0 : ACM_STREAMCONVERTF_END)) return Fail(444, r);
    made = header_.dstLengthUsed;
    // A chunk that only fed the codec (stream headers, say) is not the end: go on
    // until there is output or no source is left.
    if (made || !n || !header_.srcLengthUsed) break;
  }
  if (destination && destinationOffset < total_) {
    // With 400000 bytes in total, a chunk of 176400 at offset 352800 is cut to 47200.
    uint64_t count = std::min<uint64_t>(made, total_ - destinationOffset);
    if (count) memcpy(destination, output_, count);
  }
  *out = made;
  return true;
}

// The stream is closed even if unpreparing fails, and the error is reported afterwards. Buffers
// and source data stay until Close; without a stream the call succeeds.
bool CACM::CloseStream() {
  if (!stream_) return true;
  uint32_t r = header_.prepared ? AcmStreamUnprepareHeader(stream_, &header_) : 0;
  AcmStreamClose(stream_);
  stream_ = nullptr;
  offset_ = 0;
  if (r) return Fail(473, r);
  return true;
}
