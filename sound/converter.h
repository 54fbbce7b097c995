// CACM: a WAVE file's data converted to PCM through the ACM, whole (effects and
// voices) or chunk by chunk (streamed music).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/acm.h"

class CWave;

class CACM {
 public:
  CACM() = default;
  ~CACM();
  CACM(const CACM&) = delete;
  CACM& operator=(const CACM&) = delete;

  void Close();
  bool Open(const char* path);
  // As Open, on a file image already in memory.
  bool OpenImage(std::vector<uint8_t> image);
  // The PCM format the data converts to (at most 18 bytes of it).
  bool SuggestFormat(void* out, uint32_t bytes);
  // Converts the whole data; `outSize` = PCM bytes made.
  bool ConvertAll(uint32_t* outSize);
  // Copies the first bytes of the whole conversion's output, then closes.
  bool CopyOut(void* destination, uint32_t bytes);
  // PCM bytes of the whole file: source channels x 'fact' samples x 2.
  uint64_t OutputSize() const { return total_; }

  // Chunked conversion.
  bool ReadSource();
  bool PrepareChunks(uint32_t outputBytes);
  bool OpenStream();
  // Converts the next chunk. `destination` (may be null) stands for byte
  // `destinationOffset` of the PCM; what would pass OutputSize() is not written.
  // `out` = PCM bytes the chunk made (uncut); 0 once the source and the codec are
  // both used up.
  bool ConvertChunk(void* destination, uint64_t destinationOffset, uint32_t* out);
  bool CloseStream();

 private:
  // Finds 'data' and reads it whole into data_.
  bool LoadData(int noMemorySite);

  CWave* wave_ = nullptr;
  uint8_t* source_ = nullptr;  // source format with its extension
  WAVEFORMATEX target_{};
  uint32_t dataSize_ = 0;
  uint8_t* data_ = nullptr;
  AcmStream* stream_ = nullptr;
  AcmStreamHeader header_;
  uint8_t* chunkBuffer_ = nullptr;
  uint8_t* output_ = nullptr;
  uint32_t outputSize_ = 0;  // capacity of output_
  uint32_t outputUsed_ = 0;  // PCM bytes of the whole conversion in output_
  uint64_t total_ = 0;
  uint32_t chunk_ = 0;
  uint64_t offset_ = 0;
};
