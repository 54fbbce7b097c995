/*
 * Takes a PSD picture held whole in memory, checks that it is of a supported kind and decodes its
 * pages into 32-bit B, G, R, A buffers. Loading moves the bytes into `image_` and records size,
 * page count and whether pages come from layers; a page request then reads those bytes, so a load
 * must have succeeded first. Every decode finds the sections again from `image_`, since no offsets
 * are kept between calls. Layered pictures go through the record walk to one channel's data, flat
 * ones to the merged image, and both feed the same plane reader. Failures are shown as error
 * messages.
 */
#include "graphics/psd.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/data_file.h"
#include "files/system_error.h"
#include "graphics/bitmap.h"
#include "platform/sjis.h"

namespace {

constexpr size_t HEADER_SIZE = 26;
constexpr int RGB_MODE = 3;

void PsdError(int place, const char* messageUtf8, const char* detail) {
  ShowSystemError("SCRIPT", place, SJ(messageUtf8), detail);
}

// `rows` rows of `width` bytes, raw or PackBits, each byte handed to put(x, y,
// value). False when a run would pass its row's end or the data runs out.
template <class Put>
bool ReadPlane(const uint8_t*& p, const uint8_t* end, bool packed, int64_t width, int64_t rows, Put put) {
  // An empty plane succeeds without moving `p`; this also keeps `rows` from being zero in the
  // division below.
  if (width <= 0 || rows <= 0) return true;
  if (!packed) {
    // Dividing avoids overflow in width * rows. With 100 bytes left and 30 rows the limit is 3, so
    // a width of 4 (120 bytes) is refused.
    if (width > (end - p) / rows) return false;
    for (int64_t y = 0; y < rows; ++y)
      for (int64_t x = 0; x < width; ++x) put(x, y, *p++);
    return true;
  }
  // `p` is the caller's own pointer, so planes stored back to back are read by calling again. A
  // run may not cross into the next row.
  for (int64_t y = 0; y < rows; ++y) {
    for (int64_t x = 0; x < width;) {
      if (p >= end) return false;
      // The sign picks the kind of run: 2 copies the next three bytes, while 0xFD reads as -3 and
      // repeats the next byte four times.
      int n = static_cast<int8_t>(*p++);
      if (n >= 0) {  // n + 1 bytes as they are
        if (x + n + 1 > width || end - p < n + 1) return false;
        for (int i = 0; i <= n; ++i) put(x++, y, *p++);
      } else if (n == -128) {
        // A no-op in PackBits. Photoshop never writes it; other tools (ImageMagick)
        // pad rows with it, and reading it as a run would break their files.
        continue;
      } else {  // the next byte 1 - n times
        if (x + 1 - n > width || p >= end) return false;
        uint8_t v = *p++;
        for (int i = 0; i < 1 - n; ++i) put(x++, y, v);
      }
    }
  }
  return true;
}

}  // namespace

// Matches the signature, version 1 and six reserved zero bytes. The size test covers the whole
// header, which lets ReadLayout read its fields at fixed offsets unchecked.
bool IsPsdHeader(const uint8_t* image, size_t size) {
  static const uint8_t kHead[12] = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
  return image && size >= HEADER_SIZE && std::memcmp(image, kHead, sizeof kHead) == 0;
}

uint16_t ReadBe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
// The top byte is widened first because shifting a promoted int by 24 would overflow for values of
// 128 and up.
uint32_t ReadBe32(const uint8_t* p) { return uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

namespace {

// Walks the records before `layer` (all when layer is the count): the offset of
// that record inside the section, or false when a record leaves the section.
bool WalkRecords(const PsdLayerSection& s, int layer, size_t* offset) {
  size_t at = 2;  // behind the layer count
  for (int i = 0; i < layer; ++i) {
    if (s.size < at + 18) return false;
    size_t channels = ReadBe16(s.info + at + 16);
    // The fixed part is a 16-byte rectangle, the channel count, 6 bytes per channel (id and
    // length), 12 bytes of blend data and the length of the extra data. Four channels give 58
    // bytes, with that last length at offset 54.
    size_t fixed = 34 + 6 * channels;
    if (s.size < at + fixed) return false;
    size_t extra = ReadBe32(s.info + at + fixed - 4);
    // The check above proved at + fixed <= size, so this subtraction cannot wrap, as adding a huge
    // `extra` might.
    if (s.size - at - fixed < extra) return false;
    at += fixed + extra;
  }
  *offset = at;
  return true;
}

}  // namespace

// Gives the bytes taken by all the records together, without the 2-byte count before them. Success
// also proves that every record lies inside the section.
bool PsdLayerRecordsSize(const PsdLayerSection& section, size_t* size) {
  size_t end;
  if (!WalkRecords(section, section.layerCount, &end)) return false;
  *size = end - 2;
  return true;
}

const uint8_t* PsdLayerRecord(const PsdLayerSection& section, int layer, size_t* recordSize) {
  if (layer < 0 || layer >= section.layerCount) return nullptr;
  size_t at, next;
  // The second walk ends behind the wanted record, which proves that the record is whole and gives
  // its size by difference.
  if (!WalkRecords(section, layer, &at) || !WalkRecords(section, layer + 1, &next)) return nullptr;
  *recordSize = next - at;
  return section.info + at;
}

// Returns a pointer to the channel's compression word; `length` counts that word too and is at
// least 2. Null means no such layer or channel, or data reaching past the section. The records are
// all checked first, so the loops below read them without further tests.
const uint8_t* PsdChannelData(const PsdLayerSection& section, int layer, int channelId, size_t* length) {
  size_t recordsSize;
  if (layer < 0 || layer >= section.layerCount || !PsdLayerRecordsSize(section, &recordsSize)) return nullptr;
  // Channel data follow the records: every channel of the layers before, then
  // those listed before it in its own layer, each skipped by its length.
  uint64_t at = 2 + recordsSize;
  size_t record = 2;
  for (int i = 0; i <= layer; ++i) {
    int channels = ReadBe16(section.info + record + 16);
    for (int c = 0; c < channels; ++c) {
      const uint8_t* entry = section.info + record + 18 + 6 * c;
      uint32_t len = ReadBe32(entry + 2);
      // Ids are signed: 0xFFFF is -1, the transparency channel. If an id is listed twice, the
      // first one wins.
      if (i == layer && static_cast<int16_t>(ReadBe16(entry)) == channelId) {
        if (len < 2 || at + len > section.size) return nullptr;
        *length = len;
        return section.info + at;
      }
      at += len;
    }
    // The same step as in WalkRecords: fixed part plus extra data. The two must agree on the
    // record format.
    record += 34 + 6 * size_t(channels) + ReadBe32(section.info + record + 30 + 6 * channels);
  }
  return nullptr;
}

// 0 is raw and 1 is PackBits. Any other value is reported but still handed back, so stopping is
// left to the caller.
uint16_t PsdCheckCompression(uint16_t compression) {
  if (compression != 0 && compression != 1)
    PsdError(184, "不明な圧縮タイプ", std::to_string(compression).c_str());
  return compression;
}

// Where the sections of the held file lie.
struct CPSD::Layout {
  tagPSD_INFO info;
  size_t layerSection = 0;  // the layer and mask section's data, behind its length
  size_t layerSectionSize = 0;
  size_t merged = 0;  // the merged image's compression word
};

CPSD::CPSD() = default;
CPSD::~CPSD() = default;

void CPSD::Clear() {
  image_.clear();
  image_.shrink_to_fit();
  width_ = height_ = 0;
  layered_ = 0;
  pageCount_ = 0;
  fileName_[0] = 0;
}

// Fills `out` only on success. `at` never passes `size`, so the remaining bytes are always found
// by subtraction, which a large stored length cannot overflow.
bool CPSD::ReadLayout(Layout* out) const {
  const uint8_t* p = image_.data();
  const size_t size = image_.size();
  if (!IsPsdHeader(p, size)) return false;
  Layout l;
  l.info.channels = ReadBe16(p + 12);
  l.info.height = static_cast<int32_t>(ReadBe32(p + 14));
  l.info.width = static_cast<int32_t>(ReadBe32(p + 18));
  l.info.bitsPerChannel = ReadBe16(p + 22);
  l.info.colorMode = ReadBe16(p + 24);
  size_t at = HEADER_SIZE;
  // Colour mode data, image resources, then the layer and mask section.
  for (int section = 0; section < 3; ++section) {
    if (size - at < 4) return false;
    size_t len = ReadBe32(p + at);
    at += 4;
    if (size - at < len) return false;
    if (section == 2) {
      l.layerSection = at;
      l.layerSectionSize = len;
    }
    at += len;
  }
  l.merged = at;
  if (l.layerSectionSize != 0) {
    if (l.layerSectionSize < 6) return false;  // the layer-info length and the count
    // A negative count means that the merged image's first alpha channel holds its transparency;
    // the layer count is the absolute value. 0xFFFD is -3: three layers with `mergedAlpha` set.
    int count = static_cast<int16_t>(ReadBe16(p + l.layerSection + 4));
    l.info.layerCount = count < 0 ? -count : count;
    l.info.mergedAlpha = count < 0;
  }
  *out = l;
  return true;
}

// The view starts at the layer count, 4 bytes into the section, which is why the record offsets
// begin at 2. It points into `image_` and is valid only while those bytes stay put.
PsdLayerSection CPSD::LayerSection(const Layout& l) const {
  PsdLayerSection s;
  if (l.layerSectionSize >= 6) {
    s.info = image_.data() + l.layerSection + 4;
    s.size = l.layerSectionSize - 4;
    s.layerCount = l.info.layerCount;
  }
  return s;
}

bool CPSD::GetImageInfo(tagPSD_INFO* info) const {
  Layout l;
  if (!ReadLayout(&l)) return false;
  *info = l.info;
  return true;
}

bool CPSD::Load(const char* name) {
  Clear();
  // Loose file first, else the picture archive; unpacked when packed.
  std::vector<uint8_t> image;
  switch (ReadDataFile(name, DataFileKind::Psd, image)) {
    case DataFileError::NotFound: PsdError(290, "ファイルが開けない", name); return false;
    case DataFileError::Empty:
    case DataFileError::TooLarge:
    case DataFileError::BadPacked: PsdError(297, "データサイズがおかしい", name); return false;
    case DataFileError::NoMemory: PsdError(318, "メモリが足りない", name); return false;
    case DataFileError::ShortRead: PsdError(325, "ファイルが正常に読み込めない", name); return false;
    case DataFileError::None: break;
  }
  return LoadFromImage(name, std::move(image));
}

bool CPSD::LoadFromImage(const char* name, std::vector<uint8_t> image) {
  Clear();
  if (image.empty()) {
    PsdError(297, "データサイズがおかしい", name);
    return false;
  }
  // The bytes go in before the checks because GetImageInfo reads `image_`; the failure path below
  // clears them again.
  image_ = std::move(image);
  tagPSD_INFO info;
  bool ok = false;
  if (!GetImageInfo(&info)) {
    PsdError(333, "イメージ情報が取得できない", name);
  } else if (info.colorMode != RGB_MODE) {
    PsdError(340, "現在サポートしていないカラーモ－ド", name);
  } else if (info.bitsPerChannel != 8) {
    PsdError(347, "現在サポートしていない色深度", name);
  } else {
    const bool negative = info.mergedAlpha != 0;
    const int layers = info.layerCount;
    if (layers > CDIBitmap::MAX_PAGES) {
      ok = false;  // more layers than a picture holds pages
    } else if (info.channels == 3 && !negative) {
      // Three channels with no merged alpha: two or more layers become pages, while one or none
      // uses the merged image as a single page.
      layered_ = layers >= 2;
      ok = true;
    } else if (info.channels == 4 && negative && layers >= 1) {
      // With merged alpha even a single layer is read as a layer, so its own transparency is used.
      layered_ = 1;
      ok = true;
    }
    if (!ok) {
      char detail[MAX_NAME + 128];
      std::snprintf(detail, sizeof detail, SJ("\n%s\nチャネル数 %d\nレイヤ数 %d\nαチャネル %s"), name,
                    info.channels, layers, negative ? "true" : "false");
      PsdError(382, "現在サポートしていないチャネルの数", detail);
    }
  }
  if (!ok) {
    Clear();
    return false;
  }
  width_ = info.width;
  height_ = info.height;
  pageCount_ = layered_ ? static_cast<uint32_t>(info.layerCount) : 1;
  std::snprintf(fileName_, sizeof fileName_, "%s", name ? name : "");
  return true;
}

// `index` picks the layer and is ignored for a flat picture. A layer writes only inside its own
// rectangle, so the caller must prepare the rest of the buffer. Failure is shown but not returned,
// and may leave the page partly written.
void CPSD::GetPage(uint32_t* pixels, int index, int pitchBytes) {
  if (layered_) {
    // Pairs each PSD channel id with its byte in the pixel: red 0 goes to byte 2, blue 2 to byte
    // 0, transparency -1 to byte 3.
    static const struct {
      int id, lane;
    } kChannels[] = {{0, 2}, {1, 1}, {2, 0}, {-1, 3}};
    for (const auto& c : kChannels)
      if (!DecodeLayerChannel(pixels, index, c.id, c.lane, pitchBytes)) return;
    return;
  }
  if (!DecodeMerged(pixels, pitchBytes)) return;
  // The merged decode writes only the three colour bytes, so alpha is made opaque here.
  for (int y = 0; y < height_; ++y) {
    uint8_t* row = reinterpret_cast<uint8_t*>(pixels) + int64_t(y) * pitchBytes;
    for (int x = 0; x < width_; ++x) row[x * 4 + 3] = 255;
  }
}

// Shared opening of both decoders; each passes its own place numbers so that the message tells
// which one failed.
bool CPSD::StartDecode(const uint32_t* pixels, int noPixelsPlace, int noInfoPlace, Layout* layout) const {
  if (!pixels) {
    PsdError(noPixelsPlace, "書き込み先のポインタが不正", fileName_);
    return false;
  }
  if (!ReadLayout(layout)) {
    PsdError(noInfoPlace, "イメージ情報が取得できない", fileName_);
    return false;
  }
  return true;
}

bool CPSD::DecodeMerged(uint32_t* pixels, int pitchBytes) {
  Layout l;
  if (!StartDecode(pixels, 720, 728, &l)) return false;
  const uint8_t* p = image_.data() + l.merged;
  const uint8_t* end = image_.data() + image_.size();
  bool ok = end - p >= 2;
  if (ok) {
    bool packed = PsdCheckCompression(ReadBe16(p)) != 0;
    p += 2;
    if (packed) {  // row byte counts, not needed
      // One 16-bit count per row of every channel, all stored ahead of the first plane: 3 channels
      // of 600 rows take 3600 bytes.
      uint64_t counts = uint64_t(l.info.channels) * uint64_t(std::max(l.info.height, 0)) * 2;
      ok = counts <= uint64_t(end - p);
      if (ok) p += counts;
    }
    uint8_t* base = reinterpret_cast<uint8_t*>(pixels);
    // The planes follow one another as red, green, blue, and `p` carries on from one to the next,
    // so they must be read in this order.
    for (int channel = 0; channel < 3 && ok; ++channel) {
      const int lane = 2 - channel;
      ok = ReadPlane(p, end, packed, width_, height_, [&](int64_t x, int64_t y, uint8_t v) {
        base[y * pitchBytes + x * 4 + lane] = v;
      });
    }
  }
  if (!ok) PsdError(799, "RLE データがオーバーランしました", fileName_);
  return ok;
}

// Gives the channel count only if the record's extra data is well formed up to the layer id block,
// or to its end when there is none.
bool CPSD::GetLayerInfo(int layer, int* channels) const {
  Layout l;
  if (!ReadLayout(&l) || l.layerSectionSize == 0) return false;
  PsdLayerSection s = LayerSection(l);
  size_t size;
  const uint8_t* r = PsdLayerRecord(s, layer, &size);
  if (!r) return false;
  const int count = ReadBe16(r + 16);
  // The extra data: mask data, blending ranges, the padded name, then blocks
  // of additional information up to the layer id.
  const uint8_t* p = r + 34 + 6 * count;
  const uint8_t* end = p + ReadBe32(r + 30 + 6 * count);
  for (int part = 0; part < 2; ++part) {
    if (end - p < 4 || uint64_t(end - p - 4) < ReadBe32(p)) return false;
    p += 4 + ReadBe32(p);
  }
  // The name is a length byte plus text, padded to a multiple of 4: 3 letters take 4 bytes, 5
  // letters take 8.
  if (p >= end || end - p < ((1 + *p + 3) & ~3)) return false;
  p += (1 + *p + 3) & ~3;
  while (p < end) {
    if (end - p < 12 || std::memcmp(p, "8BIM", 4) != 0) return false;
    if (std::memcmp(p + 4, "lyid", 4) == 0) break;
    uint32_t len = ReadBe32(p + 8);
    if (uint64_t(end - p - 12) < len) return false;
    p += 12 + len;
  }
  *channels = count;
  return true;
}

bool CPSD::DecodeLayerChannel(uint32_t* pixels, int layer, int channelId, int lane, int pitchBytes) {
  Layout l;
  if (!StartDecode(pixels, 861, 869, &l)) return false;
  int layer0Channels;
  if (!GetLayerInfo(0, &layer0Channels)) {
    PsdError(880, "レイヤ情報が取得できない", fileName_);
    return false;
  }
  if (layer0Channels != 4) PsdError(886, "チャネルの数が不正", fileName_);

  PsdLayerSection s = LayerSection(l);
  size_t recordSize, length;
  const uint8_t* record = PsdLayerRecord(s, layer, &recordSize);
  const uint8_t* data = record ? PsdChannelData(s, layer, channelId, &length) : nullptr;
  if (!data) {
    PsdError(931, "チャネルのポインタが不正", fileName_);
    return false;
  }
  // The edges are signed, as a layer may start left of or above the canvas. Widening to 64 bits
  // keeps the differences from overflowing.
  const int64_t top = static_cast<int32_t>(ReadBe32(record)), left = static_cast<int32_t>(ReadBe32(record + 4));
  const int64_t bottom = static_cast<int32_t>(ReadBe32(record + 8));
  const int64_t right = static_cast<int32_t>(ReadBe32(record + 12));
  const int64_t width = right - left, height = bottom - top;

  const uint8_t* p = data + 2;
  const uint8_t* end = data + length;
  const bool packed = ReadBe16(data) != 0;
  bool ok = true;
  // A negative height must not get here, since the unsigned cast would turn it into a huge count;
  // ReadPlane accepts such a plane as empty.
  if (packed && height > 0) {  // row byte counts, not needed
    ok = uint64_t(height) * 2 <= uint64_t(end - p);
    if (ok) p += height * 2;
  }
  // Bytes outside the canvas are read and dropped.
  uint8_t* base = reinterpret_cast<uint8_t*>(pixels);
  const int64_t canvasW = width_, canvasH = height_;
  // Dropped bytes still have to be read to keep the place in the data. With `left` at -10, columns
  // 0 to 9 are dropped and column 10 lands on canvas column 0.
  ok = ok && ReadPlane(p, end, packed, width, height, [&](int64_t x, int64_t y, uint8_t v) {
         int64_t px = left + x, py = top + y;
         if (px >= 0 && px < canvasW && py >= 0 && py < canvasH) base[py * pitchBytes + px * 4 + lane] = v;
       });
  if (!ok) {
    char message[MAX_NAME + 160];
    std::snprintf(message, sizeof message, SJ("RLE データがオーバーランしました\n%s\nレイヤ %d チャネル %d"),
                  fileName_, layer, channelId);
    // Called directly because the text has already been through SJ, which PsdError would apply
    // again.
    ShowSystemError("SCRIPT", 970, message, "");
  }
  return ok;
}
