/*
 * Walks nested chunks by moving one cursor, pos_, over a borrowed byte image. Descend parses
 * headers from the cursor and leaves it inside the match, Read copies from there, and Ascend uses
 * the chunk Descend filled in to jump past it. A search only goes forward, so reaching an earlier
 * sibling takes a Seek first.
 */
#include "platform/riff.h"

#include <algorithm>
#include <cstring>

namespace {
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

constexpr uint32_t kRiff = FourCC('R', 'I', 'F', 'F');
constexpr uint32_t kList = FourCC('L', 'I', 'S', 'T');
}  // namespace

void RiffReader::Open(const uint8_t* image, uint64_t size) {
  image_ = image;
  size_ = image ? size : 0;
  pos_ = 0;
}

void RiffReader::Close() { Open(nullptr, 0); }

bool RiffReader::ReadHeader(uint64_t at, uint64_t end, RiffChunk* ck) const {
  // Subtracting after the order check cannot wrap, whereas at + 8 could for a huge offset.
  if (at > end || end - at < 8) return false;
  ck->id = Le32(image_ + at);
  ck->size = Le32(image_ + at + 4);
  ck->formType = 0;
  ck->dataOffset = at + 8;
  if (ck->id == kRiff || ck->id == kList) {
    if (end - at < 12) return false;
    ck->formType = Le32(image_ + at + 8);
  }
  return true;
}

uint32_t RiffReader::Descend(RiffChunk* ck, const RiffChunk* parent, uint32_t flags) {
  if (!image_ || !ck) return MMIOERR_CHUNKNOTFOUND;
  uint64_t end = size_;
  // A parent may claim more than the image holds; the image ends the search.
  if (parent) end = std::min(end, parent->dataOffset + uint64_t(parent->size));
  uint32_t wantId = ck->id, wantForm = ck->formType;
  uint64_t at = pos_;
  RiffChunk found;
  for (;;) {
    if (!ReadHeader(at, end, &found)) return MMIOERR_CHUNKNOTFOUND;
    bool match = true;
    if (flags & MMIO_FINDRIFF)
      match = found.id == kRiff && found.formType == wantForm;
    else if (flags & MMIO_FINDLIST)
      match = found.id == kList && found.formType == wantForm;
    else if (flags & MMIO_FINDCHUNK)
      match = found.id == wantId;
    if (match) break;
    // Odd-sized data is followed by a pad byte: data at 20 with size 5 puts the next header at 26.
    uint64_t next = found.dataOffset + uint64_t(found.size) + (found.size & 1);
    if (next <= at) return MMIOERR_CHUNKNOTFOUND;
    at = next;
  }
  *ck = found;
  // The form type counts towards the chunk's size, so dataOffset stays in front of it for Ascend's
  // sum while the cursor skips its 4 bytes. A failed search changes neither the cursor nor *ck.
  pos_ = found.dataOffset + (found.id == kRiff || found.id == kList ? 4 : 0);
  return MMSYSERR_NOERROR;
}

uint32_t RiffReader::Ascend(const RiffChunk& ck) {
  if (!image_) return MMIOERR_CANNOTSEEK;
  uint64_t end = ck.dataOffset + uint64_t(ck.size);
  if (end > size_) return MMIOERR_CANNOTSEEK;
  pos_ = std::min(end + (ck.size & 1), size_);
  return MMSYSERR_NOERROR;
}

uint64_t RiffReader::Read(void* out, uint64_t count) {
  if (!image_ || !out || pos_ >= size_) return 0;
  uint64_t n = std::min(count, size_ - pos_);
  memcpy(out, image_ + pos_, n);
  pos_ += n;
  return n;
}

bool RiffReader::Seek(uint64_t offset) {
  if (!image_ || offset > size_) return false;
  pos_ = offset;
  return true;
}
