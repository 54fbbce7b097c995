/*
 * Parses a WAVE image held in memory, chunk by chunk, through one RIFF reader whose position the
 * methods share. Opening checks the RIFF/WAVE header, ReadFormat caches the format and sample
 * count, FindData moves to the samples, and ReadData takes them from there. Failures other than a
 * file that is not found show a box with a site number and return false.
 */
#include "sound/wave.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "files/data_file.h"
#include "platform/acm.h"
#include "sound/mm_system_error.h"

namespace {
bool Fail(int site, uint32_t code) {
  ShowMmSystemError(site, code);
  return false;
}
}  // namespace

CWave::~CWave() { Close(); }

// The reader was opened on the bytes of image_, so it is closed before they are released.
void CWave::Close() {
  mmio_.Close();
  delete[] format_;
  format_ = nullptr;
  formatSize_ = 0;
  image_ = {};
  factSamples_ = 0;
  riff_ = RiffChunk{};
}

bool CWave::Open(const char* path) {
  Close();
  std::vector<uint8_t> image;
  DataFileSource from;
  switch (ReadDataFile(path, DataFileKind::Sound, image, &from)) {
    case DataFileError::None:
    case DataFileError::Empty:  // nothing to parse: fails as no chunk
      break;
    case DataFileError::NotFound: return false;
    // The site number tells the user where the bytes came from: 107 and 108 for the archive, 92
    // and 93 for a loose file.
    case DataFileError::NoMemory: return Fail(from == DataFileSource::Archive ? 107 : 92, MMSYSERR_ERROR);
    default:  // a file or entry that reads short, or is too large to read
      return Fail(from == DataFileSource::Archive ? 108 : 93, MMIOERR_CANNOTREAD);
  }
  return OpenImage(std::move(image));
}

bool CWave::OpenImage(std::vector<uint8_t> image) {
  Close();
  image_ = std::move(image);
  mmio_.Open(image_.data(), image_.size());
  RiffChunk first;
  if (uint32_t r = mmio_.Descend(&first, nullptr, 0)) return Fail(131, r);
  if (first.id != FourCC('R', 'I', 'F', 'F') || first.formType != FourCC('W', 'A', 'V', 'E'))
    return Fail(138, MMSYSERR_ERROR);
  riff_ = first;
  return true;
}

bool CWave::ReadFormat(void* out, uint32_t bytes) {
  // format_ doubles as the "already parsed" mark; it is set last, so a failed parse leaves it
  // null.
  if (!format_) {
    RiffChunk fmt;
    fmt.id = FourCC('f', 'm', 't', ' ');
    if (uint32_t r = mmio_.Descend(&fmt, &riff_, MMIO_FINDCHUNK)) return Fail(162, r);
    if (fmt.size < 16) return Fail(167, MMSYSERR_ERROR);
    WAVEFORMATEX head{};
    // A 16-byte chunk has no cbSize field; it is stored as 18 bytes with cbSize 0. With a cbSize
    // of 32 the copy takes 50.
    uint32_t n = fmt.size >= 18 ? 18 : 16;
    if (mmio_.Read(&head, n) != n) return Fail(176, MMSYSERR_ERROR);
    if (fmt.size < 18) head.cbSize = 0;
    uint32_t total = 18u + head.cbSize;
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[total]);
    if (!copy) return Fail(185, MMSYSERR_ERROR);
    memcpy(copy.get(), &head, 18);
    if (head.cbSize && mmio_.Read(copy.get() + 18, head.cbSize) != head.cbSize) return Fail(195, MMSYSERR_ERROR);
    if (uint32_t r = mmio_.Ascend(fmt)) return Fail(201, r);
    uint32_t samples = 0;
    RiffChunk fact;
    fact.id = FourCC('f', 'a', 'c', 't');
    // A missing 'fact' chunk is no error and leaves the count at 0.
    if (mmio_.Descend(&fact, &riff_, MMIO_FINDCHUNK) == 0) {
      if (fact.size != 4) return Fail(211, MMSYSERR_ERROR);
      uint8_t v[4];
      if (mmio_.Read(v, 4) != 4) return Fail(219, MMSYSERR_ERROR);
      samples = uint32_t(v[0]) | uint32_t(v[1]) << 8 | uint32_t(v[2]) << 16 | uint32_t(v[3]) << 24;
      if (uint32_t r = mmio_.Ascend(fact)) return Fail(224, r);
    }
    format_ = copy.release();
    formatSize_ = total;
    factSamples_ = samples;
  }
  if (!out) return true;
  // A request for 50 bytes of an 18-byte format gets 18 copied and 32 zeros.
  uint32_t n = std::min(bytes, formatSize_);
  memcpy(out, format_, n);
  if (bytes > n) memset(static_cast<uint8_t*>(out) + n, 0, bytes - n);
  return true;
}

bool CWave::FindData(uint32_t* size) {
  // Skips the four bytes of the form type, back to the first inner chunk, so the search does not
  // depend on where ReadFormat stopped and can be repeated.
  if (!mmio_.Seek(riff_.dataOffset + 4)) return Fail(253, MMSYSERR_ERROR);
  RiffChunk data;
  data.id = FourCC('d', 'a', 't', 'a');
  if (uint32_t r = mmio_.Descend(&data, &riff_, MMIO_FINDCHUNK)) return Fail(259, r);
  if (size) *size = data.size;
  return true;
}

bool CWave::ReadData(void* buffer, uint32_t bytes) {
  if (mmio_.Read(buffer, bytes) != bytes) return Fail(292, MMSYSERR_ERROR);
  return true;
}

bool CWave::CanReadData(uint32_t bytes) {
  // Measures up to the end of the image, not of the 'data' chunk, and leaves the position alone.
  if (mmio_.Size() - mmio_.Position() < bytes) return Fail(292, MMSYSERR_ERROR);
  return true;
}
