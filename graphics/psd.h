// CPSD: the PSD pictures of the game. RGB, 8 bits per channel; a flat picture
// gives one page from the merged image, a layered one a page per layer at the
// canvas size with the layer's own alpha. The whole file stays in memory and
// pages are decoded from it on request; every problem is shown in the shared
// error box with the file name. Every length and offset is checked against the
// file before it is followed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct tagPSD_INFO {
  uint16_t colorMode = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bitsPerChannel = 0;
  uint16_t channels = 0;
  int32_t layerCount = 0;    // absolute; 0 without a layer section
  uint16_t mergedAlpha = 0;  // 1 when the stored layer count is negative
};

// The layer records and channel data: from the layer count field to the end of
// the layer and mask section.
struct PsdLayerSection {
  const uint8_t* info = nullptr;
  size_t size = 0;
  int layerCount = 0;  // absolute
};

bool IsPsdHeader(const uint8_t* image, size_t size);
uint16_t ReadBe16(const uint8_t* p);
uint32_t ReadBe32(const uint8_t* p);
// Total size of all layer records; false when a record runs past the section.
bool PsdLayerRecordsSize(const PsdLayerSection& section, size_t* size);
// The layer's record, or null when the layer is not below the layer count or
// its record does not lie inside the section.
const uint8_t* PsdLayerRecord(const PsdLayerSection& section, int layer, size_t* recordSize);
// The channel's data (from its compression word) and its length, or null when the
// layer has no channel with that id or its data does not lie inside the section.
const uint8_t* PsdChannelData(const PsdLayerSection& section, int layer, int channelId, size_t* length);
// Values other than 0 and 1 are reported (box 184) and then read as PackBits.
uint16_t PsdCheckCompression(uint16_t compression);

class CPSD {
 public:
  static constexpr int MAX_NAME = 255;

  CPSD();
  ~CPSD();
  bool Load(const char* name);
  // Load after the file was read: for callers that hold the file image.
  bool LoadFromImage(const char* name, std::vector<uint8_t> image);
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  uint32_t PageCount() const { return pageCount_; }
  // Decodes page `index` into pixels of the canvas size that start cleared.
  void GetPage(uint32_t* pixels, int index, int pitchBytes);
  void Clear();

  bool GetImageInfo(tagPSD_INFO* info) const;
  bool DecodeMerged(uint32_t* pixels, int pitchBytes);
  // lane: the byte of each pixel (0 B, 1 G, 2 R, 3 A) that receives the channel.
  bool DecodeLayerChannel(uint32_t* pixels, int layer, int channelId, int lane, int pitchBytes);
  bool GetLayerInfo(int layer, int* channels) const;

 private:
  struct Layout;
  bool ReadLayout(Layout* layout) const;
  // A decode needs pixels and a readable header; each decode has its own boxes.
  bool StartDecode(const uint32_t* pixels, int noPixelsPlace, int noInfoPlace, Layout* layout) const;
  PsdLayerSection LayerSection(const Layout& layout) const;

  std::vector<uint8_t> image_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  uint8_t layered_ = 0;
  uint32_t pageCount_ = 0;
  char fileName_[MAX_NAME + 1] = "";
};
