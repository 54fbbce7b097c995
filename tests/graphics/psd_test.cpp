/*
 * Loads Photoshop files built in memory through CDIBitmap and checks the pages, the opaque boxes
 * and the error boxes that come out. The usual path is a PsdFile description, changed where a case
 * needs it, turned into bytes by MakePsd, sometimes patched, then written to disk and loaded by
 * the fixture. Refused files return false and keep the old picture, while damaged image or layer
 * data shows a box and still loads. The last test calls the reader's helpers directly on a file in
 * memory.
 */
#include "graphics/psd.h"

#include <cstdlib>
#include <cstring>

#include "fixtures/psd_writer.h"
#include "graphics/bitmap.h"
#include "picture_support.h"

namespace {

// Varied colours and alpha.
TestPicture Pattern(int w, int h, uint32_t seed, bool alpha) {
  // Alpha is left as it falls unless the caller asks for an opaque picture.
  TestPicture pic(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t v = (x / 3 * 0x3A5B17u + y * 0x1F2E4Du + seed) * 2654435761u;
      // Each fourth column, from column 1 on, repeats its left neighbour, which exists because x
      // is at least 1 there.
      if (x % 4 == 1) v = pic.At(x - 1, y);  // runs for PackBits
      pic.At(x, y) = alpha ? v : v | 0xFF000000u;
    }
  return pic;
}

// What a flat file must load as: its merged image has no transparency, so each pixel gets alpha
// 255.
std::vector<uint32_t> Opaque(const TestPicture& pic) {
  std::vector<uint32_t> out = pic.pixels;
  for (uint32_t& p : out) p |= 0xFF000000u;
  return out;
}

// Shared loading step for the tests that run in both picture modes.
class PsdTest : public PictureTest {
 protected:
  // Writes the file and loads it into a new picture.
  bool Load(const std::string& bytes, CDIBitmap* bitmap, const char* name = "pic.psd") {
    WriteFile(Path(name), bytes);
    // Emptied right before the load, so the boxes a test reads belong to this file alone.
    log_.boxes.clear();
    return bitmap->Load(name, false);
  }
};

TEST_P(PsdTest, FlatFilesGiveOneOpaquePageFromTheMergedImage) {
  TestPicture pic = Pattern(9, 5, 1, true);
  for (bool packBits : {false, true}) {
    SCOPED_TRACE(packBits ? "PackBits" : "raw");
    CDIBitmap bitmap;
    ASSERT_TRUE(Load(MakePsd(FlatPsd(pic, packBits)), &bitmap));
    EXPECT_TRUE(log_.boxes.empty());
    EXPECT_EQ(bitmap.PageCount(), 1);
    EXPECT_EQ(bitmap.HasAlpha(), 1);
    EXPECT_EQ(ReadPage(bitmap, 0), Opaque(pic));
  }

  // Exactly one layer: the layer is ignored and the merged image used.
  PsdFile one = FlatPsd(pic, true);
  // The layer is drawn from another seed than the merged image, so the pixels tell which of the
  // two was used.
  one.layerSection = true;
  one.layerCount = 1;
  one.layers = {PictureLayer(Pattern(9, 5, 2, true), 0, 0, true)};
  CDIBitmap bitmap;
  ASSERT_TRUE(Load(MakePsd(one), &bitmap));
  EXPECT_EQ(ReadPage(bitmap, 0), Opaque(pic));
}

TEST_P(PsdTest, LayeredFileGivesAPagePerLayerWithItsAlpha) {
  const int w = 16, h = 24;
  TestPicture clear(w, h), dot(w, h), full = Pattern(w, h, 3, true);
  // The lowest alpha above 0, to show that such a pixel keeps its colour and counts for the opaque
  // box.
  dot.At(10, 20) = 0x01ABCDEF;
  PsdFile f = LayeredPsd({clear, dot, full}, true);
  // A negative count marks the merged image's extra channel as transparency; its size is the
  // number of layers.
  ASSERT_EQ(f.layerCount, -3);
  CDIBitmap bitmap;
  ASSERT_TRUE(Load(MakePsd(f), &bitmap));
  EXPECT_TRUE(log_.boxes.empty());
  ASSERT_EQ(bitmap.PageCount(), 3);
  EXPECT_EQ(bitmap.Width(), w);
  EXPECT_EQ(bitmap.Height(), h);
  EXPECT_EQ(ReadPage(bitmap, 0), clear.pixels);
  EXPECT_EQ(ReadPage(bitmap, 1), dot.pixels);
  EXPECT_EQ(ReadPage(bitmap, 2), full.pixels);

  // GDI pages get their opaque boxes; Direct3D pages keep the whole page.
  struct Box {
    int x, y, w, h;
    bool operator==(const Box&) const = default;
  };
  auto box = [&](int page) {
    return Box{bitmap.BoxX(page), bitmap.BoxY(page), bitmap.BoxWidth(page), bitmap.BoxHeight(page)};
  };
  // A page with nothing opaque gets the full page as its box in both modes, not an empty one.
  EXPECT_EQ(box(0), (Box{0, 0, w, h}));
  EXPECT_EQ(box(1), Direct3D() ? (Box{0, 0, w, h}) : (Box{10, 20, 1, 1}));
}

TEST_P(PsdTest, LayersAreCutAtTheCanvas) {
  const int w = 6, h = 4;
  TestPicture big = Pattern(w + 5, h + 4, 4, true), outside = Pattern(3, 3, 5, true);
  PsdFile f = LayeredPsd({TestPicture(w, h), TestPicture(w, h)}, false);
  // The layer is 11 by 8 on a 6 by 4 canvas and hangs over by 2 on the left, 3 on the right, 3 at
  // the top and 1 at the bottom, so canvas (0, 0) shows its pixel (2, 3).
  f.layers[0] = PictureLayer(big, -2, -3, false);      // over every edge, raw
  f.layers[1] = PictureLayer(outside, w + 1, 0, true);  // wholly right of the canvas
  CDIBitmap bitmap;
  ASSERT_TRUE(Load(MakePsd(f), &bitmap));
  EXPECT_TRUE(log_.boxes.empty());
  TestPicture want(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) want.At(x, y) = big.At(x + 2, y + 3);
  EXPECT_EQ(ReadPage(bitmap, 0), want.pixels);
  EXPECT_EQ(ReadPage(bitmap, 1), std::vector<uint32_t>(w * h, 0));
}

TEST_P(PsdTest, PackBitsHeader80IsANoOp) {
  // 0x80 between runs and at a row's end is skipped; the runs around it count.
  PsdFile f = LayeredPsd({TestPicture(4, 2)}, true);
  // The data is the compression 1, two row lengths of 4, then the rows. 0xFD is -3 and repeats the
  // next byte 4 times, a full row. The explicit length 14 is needed because the string holds zero
  // bytes.
  for (PsdChannel& c : f.layers[0].channels)
    c.raw = std::string("\x00\x01\x00\x04\x00\x04\x80\xFD\x11\x80\x80\xFD\x22\x80", 14);
  CDIBitmap bitmap;
  ASSERT_TRUE(Load(MakePsd(f), &bitmap));
  EXPECT_TRUE(log_.boxes.empty());
  std::vector<uint32_t> want(4, 0x11111111u);
  want.resize(8, 0x22222222u);
  EXPECT_EQ(ReadPage(bitmap, 0), want);
}

TEST_P(PsdTest, RefusedFilesShowTheirBoxAndKeepTheOldPicture) {
  TestPicture pic = Pattern(4, 3, 6, true);
  auto layered = [&](int n) {
    PsdFile f = LayeredPsd(std::vector<TestPicture>(n, pic), false);
    return f;
  };
  // Overwrites two bytes in big-endian order, as the format stores its numbers; set32 does it
  // twice, high half first.
  auto set16 = [](std::string s, size_t at, uint16_t v) {
    s[at] = char(v >> 8), s[at + 1] = char(v);
    return s;
  };
  auto set32 = [&](std::string s, size_t at, uint32_t v) { return set16(set16(s, at, v >> 16), at + 2, v); };
  const std::string flat = MakePsd(FlatPsd(pic, false));
  PsdFile positive = layered(5);
  // With 4 channels a positive count is refused; the same five layers under a negative one would
  // have the transparency the loader asks for.
  positive.layerCount = 5;
  PsdFile negative3 = FlatPsd(pic, false);
  negative3.layerSection = true;
  negative3.layerCount = -2;
  negative3.layers = layered(2).layers;
  PsdFile flat4 = FlatPsd(pic, false);
  flat4.channels = 4;
  // The merged image needs a plane for each channel, so the file stays whole and the channel count
  // is what gets it refused.
  flat4.merged.push_back(flat4.merged[0]);
  // Offset 46: the header, an empty colour section's length, the resource length and 12 bytes of
  // resources.
  const size_t layerSectionLength = 26 + 4 + 4 + 12;

  // The detail text gives the layer count without its sign; the sign shows up as true or false in
  // the line after it.
  struct {
    const char* what;
    std::string file;
    int box;
    std::string message, detail;
  } cases[] = {
      {"empty", "", 297, "データサイズがおかしい", "pic.psd"},
      {"version 2", set16(flat, 4, 2), 333, "イメージ情報が取得できない", "pic.psd"},
      {"reserved bytes set", set16(flat, 8, 1), 333, "イメージ情報が取得できない", "pic.psd"},
      {"cut in the header", flat.substr(0, 20), 333, "イメージ情報が取得できない", "pic.psd"},
      {"colour data beyond the file", set32(flat, 26, 0x7FFFFFF0), 333, "イメージ情報が取得できない", "pic.psd"},
      {"resources beyond the file", set32(flat, 30, 5000), 333, "イメージ情報が取得できない", "pic.psd"},
      {"layer section beyond the file", set32(flat, layerSectionLength, 5000), 333,
       "イメージ情報が取得できない", "pic.psd"},
      {"layer section too short for its count", set32(flat, layerSectionLength, 3), 333,
       "イメージ情報が取得できない", "pic.psd"},
      {"greyscale", set16(flat, 24, 1), 340, "現在サポートしていないカラーモ－ド", "pic.psd"},
      {"16 bits per channel", set16(flat, 22, 16), 347, "現在サポートしていない色深度", "pic.psd"},
      {"4 channels, positive count", MakePsd(positive), 382, "現在サポートしていないチャネルの数",
       "\npic.psd\nチャネル数 4\nレイヤ数 5\nαチャネル false"},
      {"3 channels, negative count", MakePsd(negative3), 382, "現在サポートしていないチャネルの数",
       "\npic.psd\nチャネル数 3\nレイヤ数 2\nαチャネル true"},
      {"4 channels without layers", MakePsd(flat4), 382, "現在サポートしていないチャネルの数",
       "\npic.psd\nチャネル数 4\nレイヤ数 0\nαチャネル false"},
      {"more layers than pages", MakePsd(layered(201)), 382, "現在サポートしていないチャネルの数",
       "\npic.psd\nチャネル数 4\nレイヤ数 201\nαチャネル true"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    CDIBitmap bitmap;
    // A three-page picture is there first, so that the page count afterwards shows it survived the
    // refusal.
    ASSERT_TRUE(bitmap.Create(7, 2, 3, false, false));
    EXPECT_FALSE(Load(c.file, &bitmap));
    EXPECT_EQ(log_.Texts(), std::vector<std::string>{SystemErrorText(c.box, c.message, c.detail)});
    EXPECT_EQ(bitmap.PageCount(), 3);
  }
  CDIBitmap bitmap;
  // The fixture's Load would create the file, so this case calls the bitmap itself and empties the
  // log by hand.
  log_.boxes.clear();
  EXPECT_FALSE(bitmap.Load("missing.psd", false));
  EXPECT_EQ(log_.Texts(), std::vector<std::string>{SystemErrorText(290, "ファイルが開けない", "missing.psd")});
  // 200 layers load where 201 were refused above, which fixes the limit from both sides.
  ASSERT_TRUE(Load(MakePsd(layered(200)), &bitmap));  // the most a picture holds
  EXPECT_EQ(bitmap.PageCount(), 200);
}

TEST_P(PsdTest, BrokenDataFailsTheStepItBelongsTo) {
  TestPicture pic = Pattern(5, 3, 7, true);
  const std::string rle = "RLE データがオーバーランしました";

  // Merged image: too short, a run past the row, an unknown compression read as PackBits.
  std::string flat = MakePsd(FlatPsd(pic, true));
  CDIBitmap bitmap;
  // Damage in the pixel data does not fail the load: the result is true and the box is the sign of
  // trouble.
  EXPECT_TRUE(Load(flat.substr(0, flat.size() - 3), &bitmap));
  EXPECT_EQ(log_.Texts(), std::vector<std::string>{SystemErrorText(799, rle, "pic.psd")});
  EXPECT_EQ(ReadPage(bitmap, 0)[0] >> 24, 0u);  // the page stays as far as it was decoded

  PsdFile wide = FlatPsd(TestPicture(5, 1), true);
  std::string runPast = MakePsd(wide);
  // 0xFC is -4 and repeats a byte 5 times, one whole row. The second row is swapped for 0xFA,
  // which is -6 and repeats it 7 times.
  size_t rows = runPast.size() - 3 * 2;           // 3 rows of "fc 00" at the end
  runPast.replace(rows + 2, 2, "\xFA\x00", 2);  // 7 bytes into a row of 5
  EXPECT_TRUE(Load(runPast, &bitmap));
  EXPECT_EQ(log_.Texts(), std::vector<std::string>{SystemErrorText(799, rle, "pic.psd")});

  PsdFile two = FlatPsd(pic, true);
  // The data is still PackBits and just the type field says 2, so the page comes out complete
  // after the box.
  two.mergedCompression = 2;
  EXPECT_TRUE(Load(MakePsd(two), &bitmap));
  EXPECT_EQ(log_.Texts(), std::vector<std::string>{SystemErrorText(184, "不明な圧縮タイプ", "2")});
  EXPECT_EQ(ReadPage(bitmap, 0), Opaque(pic));

  // Layers: a missing transparency channel, a channel past its section, a run past
  // the layer's edge, a broken extra block, and a first layer without 4 channels.
  PsdFile noAlpha = LayeredPsd({pic, pic}, true);
  // Transparency is the last channel of a layer. Without it the colours are still decoded and the
  // alpha stays 0; the other layer is not affected.
  noAlpha.layers[1].channels.pop_back();
  EXPECT_TRUE(Load(MakePsd(noAlpha), &bitmap));
  EXPECT_EQ(log_.Texts(), std::vector<std::string>{SystemErrorText(931, "チャネルのポインタが不正", "pic.psd")});
  std::vector<uint32_t> colours = pic.pixels;
  for (uint32_t& p : colours) p &= 0xFFFFFF;
  EXPECT_EQ(ReadPage(bitmap, 1), colours);
  EXPECT_EQ(ReadPage(bitmap, 0), pic.pixels);

  PsdFile longChannel = LayeredPsd({pic}, false);
  // 2 + 14 bytes make 16, where the layer's other channels have 2 + 15 = 17. That length and id 2
  // locate the record to patch.
  longChannel.layers[0].channels[2].raw = std::string("\x00\x00", 2) + std::string(14, 'x');
  std::string longFile = MakePsd(longChannel);
  size_t lengthField = longFile.find(std::string("\x00\x02\x00\x00\x00\x10", 6));  // blue: id 2, 16 bytes
  ASSERT_NE(lengthField, std::string::npos);
  // Changes the length from 16 to 0x7F10, 32528 bytes, far beyond the section.
  longFile[lengthField + 4] = 0x7F;
  EXPECT_TRUE(Load(longFile, &bitmap));
  EXPECT_EQ(log_.Texts(), std::vector<std::string>{SystemErrorText(931, "チャネルのポインタが不正", "pic.psd")});

  PsdFile edge = LayeredPsd({TestPicture(5, 1), TestPicture(5, 1)}, true);
  // One row of 2 bytes: 0xF9 is -7 and repeats the 7 eight times. The file gets its own name
  // because this box reports it together with the layer and channel numbers.
  edge.layers[1].channels[1].raw = std::string("\x00\x01\x00\x02\xF9\x07", 6);  // 8 bytes into 5
  EXPECT_TRUE(Load(MakePsd(edge), &bitmap, "edge.psd"));
  EXPECT_EQ(log_.Texts(),
            std::vector<std::string>{SystemErrorText(970, rle + "\nedge.psd\nレイヤ 1 チャネル 1", "")});

  PsdFile badBlock = LayeredPsd({pic}, false);
  // The wrong signature alone is at fault here, as the length of 0 would fit. The next two blocks
  // have the right signature, with a length of 64 that runs past the data and one of 4 that
  // matches it.
  badBlock.layers[0].extraBlocks = "8BIXluni" + std::string("\0\0\0\0", 4);
  EXPECT_TRUE(Load(MakePsd(badBlock), &bitmap));
  EXPECT_EQ(log_.Texts(), std::vector<std::string>{SystemErrorText(880, "レイヤ情報が取得できない", "pic.psd")});
  badBlock.layers[0].extraBlocks = "8BIMluni" + std::string("\0\0\0\x40", 4);  // past the extra data
  EXPECT_TRUE(Load(MakePsd(badBlock), &bitmap));
  EXPECT_EQ(log_.Texts(), std::vector<std::string>{SystemErrorText(880, "レイヤ情報が取得できない", "pic.psd")});
  badBlock.layers[0].extraBlocks = "8BIMluni" + std::string("\0\0\0\x04", 4) + "abcd";  // a good block
  EXPECT_TRUE(Load(MakePsd(badBlock), &bitmap));
  EXPECT_TRUE(log_.boxes.empty());

  PsdFile three = LayeredPsd({pic, pic}, true);
  three.channels = 3;
  // Three channels go with a positive count, so the file passes the check on the channel number
  // and reaches the layers.
  three.layerCount = 2;
  three.merged.pop_back();
  for (PsdLayer& l : three.layers) l.channels.pop_back();
  EXPECT_TRUE(Load(MakePsd(three), &bitmap));
  const std::string bad = SystemErrorText(886, "チャネルの数が不正", "pic.psd");
  const std::string none = SystemErrorText(931, "チャネルのポインタが不正", "pic.psd");
  // Each of the two layers gives four boxes 886 and then one 931, and the order is checked too.
  EXPECT_EQ(log_.Texts(), (std::vector<std::string>{bad, bad, bad, bad, none, bad, bad, bad, bad, none}));
}

TEST_P(PsdTest, LayeredFileFromAnOutsideToolLoads) {
  // The test needs an outside program and is skipped, not failed, on a machine without it.
  if (std::system("command -v convert > /dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick convert is not installed";
  auto convert = [&](const std::string& options) {
    // A colourful 4-channel composite, then two layers: one full, one smaller at (2, 1).
    std::string command = "cd '" + dir_.Path() +
                          "' && convert -size 8x6 'xc:rgba(10,200,30,0.2)' "
                          "\\( -size 8x6 'xc:rgba(255,0,0,1)' \\) "
                          "\\( -size 4x3 'xc:rgba(0,0,255,0.6)' -repage +2+1 \\) -depth 8 " +
                          options + " tool.psd";
    return std::system(command.c_str()) == 0;
  };
  for (const char* options : {"", "-compress None", "-compress RLE"}) {
    SCOPED_TRACE(options);
    ASSERT_TRUE(convert(options));
    CDIBitmap bitmap;
    // The tool wrote the file, not the fixture, so the log must be emptied here.
    log_.boxes.clear();
    ASSERT_TRUE(bitmap.Load("tool.psd", false));
    EXPECT_TRUE(log_.boxes.empty());
    // The composite comes first in the command but is no page; its colour differs from both
    // layers, so a mix-up would show in the pixels.
    ASSERT_EQ(bitmap.PageCount(), 2);
    EXPECT_EQ(bitmap.Width(), 8);
    EXPECT_EQ(bitmap.Height(), 6);
    EXPECT_EQ(ReadPage(bitmap, 0), std::vector<uint32_t>(48, 0xFFFF0000));
    TestPicture want(8, 6);
    for (int y = 1; y < 4; ++y)
      for (int x = 2; x < 6; ++x) want.At(x, y) = 0x990000FF;
    EXPECT_EQ(ReadPage(bitmap, 1), want.pixels);
  }
}

TEST(PsdReader, HelpersWalkTheFileSafely) {
  uint8_t be[4] = {0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(ReadBe16(be), 0x1234);
  EXPECT_EQ(ReadBe32(be), 0x12345678u);
  std::string file = MakePsd(LayeredPsd({TestPicture(2, 2), TestPicture(2, 2)}, false));
  // Points into the string, so the string must stay alive and unchanged while the helpers are
  // used.
  auto* image = reinterpret_cast<const uint8_t*>(file.data());
  EXPECT_TRUE(IsPsdHeader(image, file.size()));
  EXPECT_FALSE(IsPsdHeader(image, 25));

  // The section from the layer count on: 26 header, 4 + 0, 4 + 12, then its length and the info length.
  PsdLayerSection s{image + 26 + 4 + 16 + 4 + 4, ReadBe32(image + 26 + 4 + 16) - 4, 2};
  size_t records = 0, size = 0, length = 0;
  ASSERT_TRUE(PsdLayerRecordsSize(s, &records));
  const uint8_t* r0 = PsdLayerRecord(s, 0, &size);
  ASSERT_NE(r0, nullptr);
  // Both layers have the same make-up, so their records are equally long; the 2 bytes of the count
  // are not part of the sum.
  EXPECT_EQ(records, 2 * size);
  EXPECT_EQ(PsdLayerRecord(s, 2, &size), nullptr);
  const uint8_t* alpha1 = PsdChannelData(s, 1, -1, &length);
  ASSERT_NE(alpha1, nullptr);
  // 2 bytes for the compression type and 4 for the 2 by 2 raw pixels.
  EXPECT_EQ(length, 2u + 4u);
  EXPECT_EQ(alpha1, s.info + s.size - 4 - length);  // the last channel, before the global mask length
  EXPECT_EQ(PsdChannelData(s, 1, -2, &length), nullptr);
  // 2 bytes for the count plus all records but their last byte: the walk has to notice that before
  // it reads past the end.
  s.size = 2 + records - 1;  // the last record cut short
  EXPECT_FALSE(PsdLayerRecordsSize(s, &records));
  EXPECT_EQ(PsdLayerRecord(s, 1, &size), nullptr);
}

// Runs each TEST_P twice, once for either value of the flag; the PsdReader test has no parameter
// and runs once.
INSTANTIATE_TEST_SUITE_P(Modes, PsdTest, ::testing::Bool(), ModeName);

}  // namespace
