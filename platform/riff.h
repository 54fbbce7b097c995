// RIFF chunk reading over a file image held in memory: the part of the Windows
// multimedia file services the WAVE reader uses (descend, ascend, read, seek).
// Every offset is 64-bit and every read stays inside the image, whatever sizes the
// chunks claim.
#pragma once
#include <cstdint>

// Result codes, numbered as the multimedia file services number them (0 = success).
constexpr uint32_t MMSYSERR_NOERROR = 0;
constexpr uint32_t MMSYSERR_ERROR = 1;
constexpr uint32_t MMIOERR_BASE = 256;
constexpr uint32_t MMIOERR_CANNOTREAD = 261;
constexpr uint32_t MMIOERR_CANNOTSEEK = 263;
constexpr uint32_t MMIOERR_CHUNKNOTFOUND = 265;

// Descend flags.
constexpr uint32_t MMIO_FINDCHUNK = 0x10;
constexpr uint32_t MMIO_FINDRIFF = 0x20;
constexpr uint32_t MMIO_FINDLIST = 0x40;

constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

struct RiffChunk {
  uint32_t id = 0;          // chunk identifier
  uint32_t size = 0;        // data size as the file gives it
  uint32_t formType = 0;    // 'RIFF' and 'LIST' only
  uint64_t dataOffset = 0;  // image offset of the data (of the form type for 'RIFF'/'LIST')
};

class RiffReader {
 public:
  // The image stays the caller's and must outlive the reader.
  void Open(const uint8_t* image, uint64_t size);
  bool IsOpen() const { return image_ != nullptr; }
  void Close();

  // With no flag: enters the chunk at the current position. MMIO_FINDCHUNK /
  // FINDRIFF / FINDLIST: walks the chunks from the current position to the end of
  // `parent` (or of the image) for the one whose id (form type for RIFF and LIST)
  // is ck->id (ck->formType). Leaves the position at the chunk's data, behind the
  // form type. A header that does not fit in the image is not a chunk.
  uint32_t Descend(RiffChunk* ck, const RiffChunk* parent, uint32_t flags);
  // Moves behind a chunk (and its pad byte when the image has it). A chunk whose
  // data passes the end of the image cannot be left.
  uint32_t Ascend(const RiffChunk& ck);
  // Copies up to `count` bytes from the position; returns how many it copied.
  uint64_t Read(void* out, uint64_t count);
  // Absolute position; false (position unchanged) beyond the end of the image.
  bool Seek(uint64_t offset);
  uint64_t Position() const { return pos_; }
  uint64_t Size() const { return size_; }

 private:
  bool ReadHeader(uint64_t at, uint64_t end, RiffChunk* ck) const;

  const uint8_t* image_ = nullptr;
  uint64_t size_ = 0;
  uint64_t pos_ = 0;
};
