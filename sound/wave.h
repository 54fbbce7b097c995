// CWave: a WAVE file read whole into memory and parsed there: 'fmt ', 'fact', 'data'.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/riff.h"

class CWave {
 public:
  CWave() = default;
  ~CWave();
  CWave(const CWave&) = delete;
  CWave& operator=(const CWave&) = delete;

  void Close();
  // Loose file first, else the sound archive. Missing: false without a message.
  bool Open(const char* path);
  // Parses a file image already in memory.
  bool OpenImage(std::vector<uint8_t> image);
  // The first `bytes` bytes of the source format with its extension (zeros past
  // its end); the first call reads 'fmt ' and 'fact'.
  bool ReadFormat(void* out, uint32_t bytes);
  // Positions at the 'data' chunk and gives its size.
  bool FindData(uint32_t* size);
  // The next bytes of the data; data that ends early is an error.
  bool ReadData(void* buffer, uint32_t bytes);
  // The same error before any buffer is made, when the file cannot hold `bytes` more.
  bool CanReadData(uint32_t bytes);
  uint32_t SampleCount() const { return factSamples_; }

 private:
  RiffReader mmio_;
  RiffChunk riff_;
  uint8_t* format_ = nullptr;
  uint32_t formatSize_ = 0;
  std::vector<uint8_t> image_;
  uint32_t factSamples_ = 0;
};
