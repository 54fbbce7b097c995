#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "files/arc_file.h"
#include "fixtures/archive_writer.h"
#include "fixtures/bmp_writer.h"
#include "fixtures/psd_writer.h"
#include "graphics/bitmap.h"
#include "graphics/device_state.h"
#include "picture_support.h"
#include "platform/sjis.h"

namespace {

// n distinct colours with varied bytes; runs of three and single pixels mixed.
TestPicture Sample(int w, int h, int colours, bool alpha = false) {
  static const uint32_t kColours[16] = {0x102030, 0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x7F8081,
                                        0x123456, 0xFEDCBA, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0x404040, 0x8000FF,
                                        0x0080C0, 0xC08000};
  TestPicture pic(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int i = x < w / 2 ? (x / 3 + y) % colours : (x * 7 + y * 3) % colours;
      uint32_t a = alpha ? uint32_t((x * 40 + y * 90) & 0xFF) : 0xFF;
      pic.At(x, y) = a << 24 | kColours[i];
    }
  return pic;
}

class BitmapTest : public PictureTest {};

TEST_P(BitmapTest, EveryBmpKindLoadsToItsPixels) {
  struct {
    BmpKind kind;
    const char* what;
    int colours;
    bool gdi;  // the GDI loader takes it
  } kinds[] = {
      {BmpKind::Rgb24, "24-bit", 16, true},       {BmpKind::Pal8, "8-bit", 16, true},
      {BmpKind::Rle8, "RLE8", 16, true},          {BmpKind::Core24, "old header 24-bit", 16, true},
      {BmpKind::Pal1, "1-bit", 2, false},         {BmpKind::Pal4, "4-bit", 16, false},
      {BmpKind::Rle4, "RLE4", 16, false},         {BmpKind::Rgb16, "16-bit 5-5-5", 16, false},
      {BmpKind::Bitfields16, "16-bit 5-6-5", 16, false}, {BmpKind::Rgb32, "32-bit", 16, false},
      {BmpKind::Bitfields32Alpha, "32-bit with alpha mask", 16, false},
  };
  for (auto& k : kinds) {
    for (bool topDown : {false, true}) {
      if (topDown && (k.kind == BmpKind::Rle4 || k.kind == BmpKind::Rle8 || k.kind == BmpKind::Core24)) continue;
      for (int width : {3, 13}) {
        SCOPED_TRACE(std::string(k.what) + (topDown ? " top-down" : "") + " width " + std::to_string(width));
        TestPicture pic = Sample(width, 5, k.colours, k.kind == BmpKind::Bitfields32Alpha);
        WriteFile(Path("pic.bmp"), MakeBmp(pic, k.kind, topDown));
        log_.boxes.clear();
        CDIBitmap bitmap;
        bool accepted = Direct3D() || k.gdi;
        ASSERT_EQ(bitmap.Load("pic.bmp", false), accepted);
        if (!accepted) {
          EXPECT_EQ(log_.Texts(), std::vector<std::string>{SystemErrorText(623, "サポートされない色数", "pic.bmp")});
          continue;
        }
        EXPECT_TRUE(log_.boxes.empty());
        EXPECT_EQ(bitmap.Width(), width);
        EXPECT_EQ(bitmap.Height(), 5);
        EXPECT_EQ(bitmap.PageCount(), 1);
        EXPECT_EQ(bitmap.HasAlpha(), 1);
        EXPECT_EQ(ReadPage(bitmap, 0), ExpectedFromBmp(pic, k.kind).pixels);
      }
    }
  }
}

// A 4x2 RLE8 picture from hand-made codes, palette {black-ish, red}.
std::string Rle8File(const std::string& codes, int width = 4, int height = 2, int32_t heightField = 0) {
  std::string f = MakeBmp(Sample(width, height, 2), BmpKind::Pal8);
  uint32_t offset;
  std::memcpy(&offset, &f[10], 4);
  f.resize(offset);
  f += codes;
  uint32_t compression = 1, size = uint32_t(codes.size());
  std::memcpy(&f[30], &compression, 4);
  std::memcpy(&f[34], &size, 4);
  if (heightField) std::memcpy(&f[22], &heightField, 4);
  return f;
}

TEST_P(BitmapTest, RleMovesAndEarlyEndLeaveOpaqueBlack) {
  // Bottom row: two of colour 1; then move 1 right and 1 up to x 3, one pixel, end.
  WriteFile(Path("moves.bmp"), Rle8File(std::string("\x02\x01\x00\x02\x01\x01\x01\x01\x00\x01", 10)));
  CDIBitmap bitmap;
  ASSERT_TRUE(bitmap.Load("moves.bmp", false));
  const uint32_t k = 0xFF000000, c = 0xFFFFFFFF;  // Sample's second colour is white
  EXPECT_EQ(ReadPage(bitmap, 0), (std::vector<uint32_t>{k, k, k, c, c, c, k, k}));
}

TEST_P(BitmapTest, BrokenAndUnsupportedBmpsAreRefusedAndKeepTheOldPicture) {
  const std::string rgb = MakeBmp(Sample(5, 4, 16), BmpKind::Rgb24);
  const std::string pal = MakeBmp(Sample(5, 4, 16), BmpKind::Pal8);
  auto with = [](std::string f, size_t at, uint32_t v) {
    std::memcpy(&f[at], &v, 4);
    return f;
  };
  auto with16 = [](std::string f, size_t at, uint16_t v) {
    std::memcpy(&f[at], &v, 2);
    return f;
  };
  struct {
    const char* what;
    std::string file;
    int box;
  } cases[] = {
      {"empty file", "", 590},
      {"not a bitmap", "PK" + rgb.substr(2), 590},
      {"width 0", with(rgb, 18, 0), 590},
      {"negative width", with(rgb, 18, uint32_t(-5)), 590},
      {"height 0", with(rgb, 22, 0), 590},
      {"rows missing", rgb.substr(0, rgb.size() - 20), 590},
      {"pixels beyond the file", with(rgb, 10, 0xFFFF), 590},
      {"header beyond the file", rgb.substr(0, 30), 590},
      {"palette of 300 colours", with(pal, 46, 300), 590},
      {"pixels inside the palette", with(pal, 10, 40), 590},
      {"run past the row end", Rle8File(std::string("\x05\x01\x00\x01", 4)), 590},
      {"literal past the row end", Rle8File(std::string("\x00\x05\x01\x01\x01\x01\x01\x00", 8)), 590},
      {"move beyond the picture", Rle8File(std::string("\x00\x02\x01\x05\x01\x01", 6)), 590},
      {"rows beyond the picture", Rle8File(std::string("\x00\x00\x00\x00\x01\x01", 6)), 590},
      {"literal beyond the data", Rle8File(std::string("\x00\x04\x01", 3)), 590},
      {"top-down RLE", Rle8File(std::string("\x00\x01", 2), 4, 2, -2), 590},
      {"run data size beyond the file", with(Rle8File(std::string("\x00\x01", 2)), 34, 1000), 590},
      {"JPEG inside", with(rgb, 30, 4), 623},
      {"2 bits per pixel", with16(rgb, 28, 2), 623},
      {"64-byte header", with(rgb, 14, 64), 623},
      {"RLE4 with 8 bits", with(pal, 30, 2), 623},
      {"masks that are not contiguous", with(MakeBmp(Sample(5, 4, 16), BmpKind::Bitfields16), 54, 0xF00F), 590},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    CDIBitmap bitmap;
    ASSERT_TRUE(bitmap.Create(7, 2, 3, false, false));
    WriteFile(Path("bad.bmp"), c.file);
    log_.boxes.clear();
    EXPECT_FALSE(bitmap.Load("bad.bmp", false));
    std::string message = c.box == 623 ? "サポートされない色数" : "ビットマップのデータが不正";
    EXPECT_EQ(log_.Texts(), std::vector<std::string>{SystemErrorText(c.box, message, "bad.bmp")});
    EXPECT_EQ(bitmap.Width(), 7);  // the old pages stay
    EXPECT_EQ(bitmap.PageCount(), 3);
  }
}

TEST_P(BitmapTest, NamesChooseTheReaderAndMissingFilesAreReported) {
  TestPicture pic = Sample(2, 2, 4);
  WriteFile(Path("Upper.BMP"), MakeBmp(pic, BmpKind::Rgb24));
  CDIBitmap bitmap;
  EXPECT_TRUE(bitmap.Load("upper.bmp", false));  // any letter case, as on Windows
  EXPECT_TRUE(bitmap.Load("UPPER.Bmp", false));
  EXPECT_TRUE(log_.boxes.empty());
  EXPECT_FALSE(bitmap.Load("none.BMP", false));
  EXPECT_FALSE(bitmap.Load("none.bmpx", false));
  EXPECT_FALSE(bitmap.Load("bmp", false));
  EXPECT_EQ(log_.Texts(), (std::vector<std::string>{
                              SystemErrorText(568, "メモリが足りない、またはファイルが開けない", "none.BMP"),
                              SystemErrorText(290, "ファイルが開けない", "none.bmpx"),
                              SystemErrorText(290, "ファイルが開けない", "bmp"),
                          }));
  EXPECT_EQ(bitmap.Width(), 2);  // failed loads keep the picture
}

TEST_P(BitmapTest, PicturesComeLooseFirstThenFromThePictureArchive) {
  TestPicture a = Sample(6, 4, 16), b = Sample(6, 4, 16);
  std::reverse(b.pixels.begin(), b.pixels.end());
  TestPicture layer = Sample(6, 4, 16, true);
  ArchiveWriter()
      .AddPicture("both.bmp", MakeBmp(b, BmpKind::Rgb24))
      .AddPicture("packed.psd", MakePsd(LayeredPsd({layer, a}, true)), true)
      .AddPicture("rle.bmp", MakeBmp(a, BmpKind::Rle8), true)
      .Write(Path("cg.dat"), true);
  std::filesystem::create_directory(Path("cg"));
  WriteFile(Path("cg/both.bmp"), MakeBmp(a, BmpKind::Rgb24));
  WriteFile(Path("cg/loose.psd"), PackedFile(MakePsd(FlatPsd(a, false))));  // packed, not scrambled
  WriteFile(Path("cg/broken.psd"), std::string("\x40\0\0\0\x01", 5));  // 64 bytes promised by 1
  WriteFile(Path("cg/broken.bmp"), std::string("\x40\0\0\0\x01", 5));
  CArcFile arc;
  ASSERT_TRUE(arc.Open("cg.dat", true));
  ImageArc = &arc;

  CDIBitmap bitmap;
  ASSERT_TRUE(bitmap.Load("cg\\both.bmp", false));
  EXPECT_EQ(ReadPage(bitmap, 0), a.pixels);  // the loose file wins
  ASSERT_TRUE(bitmap.Load("cg\\RLE.BMP", false));
  EXPECT_EQ(ReadPage(bitmap, 0), a.pixels);
  ASSERT_TRUE(bitmap.Load("cg\\packed.psd", false));
  ASSERT_EQ(bitmap.PageCount(), 2);
  EXPECT_EQ(ReadPage(bitmap, 0), layer.pixels);
  ASSERT_TRUE(bitmap.Load("cg\\loose.psd", false));
  EXPECT_EQ(ReadPage(bitmap, 0), a.pixels);
  EXPECT_TRUE(log_.boxes.empty());

  EXPECT_FALSE(bitmap.Load("cg\\broken.psd", false));
  EXPECT_FALSE(bitmap.Load("cg\\broken.bmp", false));
  EXPECT_EQ(log_.Texts(), (std::vector<std::string>{
                              SystemErrorText(297, "データサイズがおかしい", "cg\\broken.psd"),
                              SystemErrorText(590, "ビットマップのデータが不正", "cg\\broken.bmp"),
                          }));
  ImageArc = nullptr;
}

TEST_P(BitmapTest, CreateMakesClearedPagesWithinItsLimits) {
  CDIBitmap bitmap;
  EXPECT_FALSE(bitmap.Create(10, 4, 0, false, false));
  EXPECT_FALSE(bitmap.Create(10, 4, CDIBitmap::MAX_PAGES + 1, false, false));
  EXPECT_TRUE(log_.boxes.empty());
  ASSERT_TRUE(bitmap.Create(10, 4, CDIBitmap::MAX_PAGES, false, false));
  EXPECT_EQ(bitmap.PageCount(), CDIBitmap::MAX_PAGES);
  EXPECT_EQ(bitmap.BoxWidth(199), 10);
  EXPECT_EQ(bitmap.BoxHeight(199), 4);

  ASSERT_TRUE(bitmap.Create(10, 4, 2, true, false));
  // Opaque pages start opaque black in GDI; Direct3D pages always start cleared.
  uint32_t start = Direct3D() ? 0 : 0xFF000000;
  EXPECT_EQ(ReadPage(bitmap, 1), std::vector<uint32_t>(40, start));
  EXPECT_EQ(bitmap.HasAlpha(), Direct3D() ? 0 : 1);
  D3DLOCKED_RECT r;
  ASSERT_EQ(bitmap.Lock(0, &r, 0), D3D_OK);
  EXPECT_EQ(r.Pitch, Direct3D() ? 64 : 40);  // a texture's rows are aligned
  EXPECT_EQ(bitmap.Bits(0), r.pBits);
  bitmap.Unlock(0);
  EXPECT_EQ(bitmap.Texture(0) != nullptr, Direct3D());

  // A page that cannot be made fails the whole create.
  EXPECT_FALSE(bitmap.Create(70000, 70000, 1, false, false));
  EXPECT_FALSE(bitmap.IsValid());
  EXPECT_EQ(bitmap.Width(), 0);
  ASSERT_EQ(log_.boxes.size(), 1u);
  if (Direct3D()) {
    EXPECT_EQ(log_.boxes[0].text, "テクスチャ作成失敗\nD3DERR_INVALIDCALL");
    EXPECT_EQ(log_.boxes[0].caption, "エラー");
    EXPECT_EQ(log_.boxes[0].type, MB_OK | MB_ICONERROR);
  } else {
    EXPECT_EQ(log_.boxes[0].text, SystemErrorText(203, "ビットマップが作成できません", ""));
    EXPECT_EQ(log_.boxes[0].caption, "System Error");
  }
}

TEST_P(BitmapTest, LocksFollowTheDeviceRules) {
  CDIBitmap empty;
  D3DLOCKED_RECT r;
  EXPECT_EQ(empty.Width(), 0);
  EXPECT_EQ(empty.Height(), 0);
  EXPECT_EQ(empty.PageCount(), 0);
  EXPECT_EQ(empty.Lock(0, &r, 0), E_FAIL);
  EXPECT_EQ(empty.Texture(0), nullptr);
  EXPECT_FALSE(empty.Fill(0, 0));

  CDIBitmap bitmap;
  ASSERT_TRUE(bitmap.Create(4, 4, 2, false, false));
  EXPECT_EQ(bitmap.Lock(2, &r, 0), E_FAIL);  // no such page
  ASSERT_EQ(bitmap.Lock(0, &r, 0), D3D_OK);
  if (Direct3D()) {
    EXPECT_EQ(bitmap.Lock(0, &r, 0), D3DERR_INVALIDCALL);  // locked already
    EXPECT_EQ(bitmap.Bits(0), nullptr);
    EXPECT_EQ(bitmap.Unlock(0), D3D_OK);
    EXPECT_EQ(bitmap.Unlock(0), D3DERR_INVALIDCALL);

    CDIBitmap target;
    ASSERT_TRUE(target.Create(8, 8, 1, false, true));
    EXPECT_EQ(target.Lock(0, &r, 0), D3DERR_INVALIDCALL);  // the default pool is not lockable
    ASSERT_NE(target.Surface(0), nullptr);
    EXPECT_TRUE(target.Surface(0)->renderTarget);
  } else {
    EXPECT_EQ(bitmap.Unlock(0), D3D_OK);
  }

  Direct3DLost = 1;
  EXPECT_FALSE(bitmap.IsValid());
  EXPECT_EQ(bitmap.Width(), 0);
  EXPECT_EQ(bitmap.Lock(0, &r, 0), 1);
  EXPECT_FALSE(bitmap.Create(4, 4, 1, false, false));
  Direct3DLost = 0;
}

TEST_P(BitmapTest, MemoryContextKeepsItsFirstPage) {
  CDIBitmap bitmap;
  EXPECT_EQ(bitmap.GetDC(0), nullptr);
  ASSERT_TRUE(bitmap.Create(4, 4, 3, false, false));
  CMemoryDC* dc = bitmap.GetDC(0);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(bitmap.GetDC(2), dc);
  if (!Direct3D()) {
    EXPECT_EQ(dc->bits, bitmap.Bits(0));
    EXPECT_TRUE(bitmap.ReleaseDC());
    EXPECT_EQ(bitmap.GetDC(2)->bits, bitmap.Bits(2));
  } else {
    EXPECT_EQ(dc->bits, nullptr);  // textures are not selected into contexts
  }
  Direct3DLost = 1;
  EXPECT_TRUE(bitmap.ReleaseDC());
  Direct3DLost = 0;
  EXPECT_NE(bitmap.GetDC(1), nullptr);
}

TEST_P(BitmapTest, FillColoursOnePage) {
  CDIBitmap bitmap;
  ASSERT_TRUE(bitmap.Create(3, 2, 2, false, false));
  EXPECT_TRUE(bitmap.Fill(0x80112233, 1));
  EXPECT_EQ(ReadPage(bitmap, 1), std::vector<uint32_t>(6, 0x80112233));
  EXPECT_EQ(ReadPage(bitmap, 0), std::vector<uint32_t>(6, 0));
}

void PutPixels(CDIBitmap& bitmap, int page, const TestPicture& pic) {
  D3DLOCKED_RECT r;
  ASSERT_EQ(bitmap.Lock(page, &r, 0), D3D_OK);
  for (int y = 0; y < pic.height; ++y)
    std::memcpy(static_cast<uint8_t*>(r.pBits) + size_t(y) * r.Pitch, &pic.pixels[size_t(y) * pic.width],
                size_t(pic.width) * 4);
  bitmap.Unlock(page);
}

TEST_P(BitmapTest, SaveBmpWritesAPageThatReadsBack) {
  CDIBitmap bitmap;
  ASSERT_TRUE(bitmap.Create(1024, 600, 1, true, false));
  ASSERT_TRUE(bitmap.SaveBmp("screen.bmp", 0, false));
  std::string file = ReadFile(Path("screen.bmp"));
  ASSERT_EQ(file.size(), 1843254u);
  uint32_t v;
  auto at = [&](size_t off) {
    std::memcpy(&v, &file[off], 4);
    return v;
  };
  EXPECT_EQ(file.substr(0, 2), "BM");
  EXPECT_EQ(at(2), 1843254u);
  EXPECT_EQ(at(10), 54u);
  EXPECT_EQ(at(14), 40u);
  EXPECT_EQ(at(18), 1024u);
  EXPECT_EQ(at(22), 600u);
  EXPECT_EQ(at(26), 1u | 24u << 16);  // planes, bits
  EXPECT_EQ(at(30), 0u);
  EXPECT_EQ(at(34), 1843200u);

  // Width 5: rows of 15 bytes padded to 16, bottom row first.
  TestPicture pic = Sample(5, 3, 16);
  pic.At(4, 0) = 0x80ABCDEF;
  ASSERT_TRUE(bitmap.Create(5, 3, 2, false, false));
  PutPixels(bitmap, 1, pic);
  ASSERT_TRUE(bitmap.SaveBmp("small.bmp", 1, false));
  ASSERT_TRUE(bitmap.SaveBmp("grey.bmp", 1, true));
  EXPECT_EQ(ReadFile(Path("small.bmp")).size(), 54u + 3 * 16);
  std::string grey = ReadFile(Path("grey.bmp"));
  EXPECT_EQ(grey.substr(54 + 2 * 16 + 4 * 3, 3), "\x80\x80\x80");

  CDIBitmap back;
  ASSERT_TRUE(back.Load("small.bmp", false));
  TestPicture want = pic;
  for (uint32_t& p : want.pixels) p |= 0xFF000000;
  EXPECT_EQ(ReadPage(back, 0), want.pixels);
}

TEST_P(BitmapTest, SaveBmpFailsWhenTheFileCannotBeWritten) {
  CDIBitmap bitmap;
  EXPECT_FALSE(bitmap.SaveBmp("never.bmp", 0, false));  // nothing to lock
  ASSERT_TRUE(bitmap.Create(8, 8, 1, true, false));
  std::filesystem::create_directory(Path("folder.bmp"));
  EXPECT_FALSE(bitmap.SaveBmp("folder.bmp", 0, false));
  EXPECT_FALSE(bitmap.SaveBmp("../outside.bmp", 0, false));  // writes stay in the program folder
  if (access("/dev/full", W_OK) == 0) {
    ASSERT_EQ(symlink("/dev/full", Path("full.bmp").c_str()), 0);
    EXPECT_FALSE(bitmap.SaveBmp("full.bmp", 0, false));
  }
  D3DLOCKED_RECT r;
  EXPECT_EQ(bitmap.Lock(0, &r, 0), D3D_OK);  // every path unlocked
}

// The display skips frames whose pictures kept their generation: every access
// that may write renews it, reads leave it.
TEST_P(BitmapTest, WritableAccessesRenewTheGenerationAndReadsKeepIt) {
  CDIBitmap b;
  ASSERT_TRUE(b.Create(8, 8, 2, false, false));
  D3DLOCKED_RECT r{};
  uint64_t g = b.Generation();
  const struct {
    const char* what;
    std::function<void()> access;
    bool writes;
  } rows[] = {
      {"PageBits", [&] { (void)b.PageBits(1); }, false},
      {"Texture", [&] { (void)b.Texture(1); }, false},
      {"sizes and boxes", [&] { (void)(b.Width() + b.Height() + b.BoxX(0) + b.BoxWidth(1) + b.HasAlpha()); }, false},
      {"read-only lock", [&] {
         ASSERT_EQ(b.Lock(1, &r, D3DLOCK_READONLY), D3D_OK);
         b.Unlock(1);
       }, false},
      {"lock", [&] {
         ASSERT_EQ(b.Lock(1, &r, 0), D3D_OK);
         b.Unlock(1);
       }, true},
      {"Bits", [&] { (void)b.Bits(0); }, true},
      {"Surface", [&] { (void)b.Surface(0); }, true},
      {"Fill", [&] { b.Fill(0xFF102030, 1); }, true},
      {"SetHasAlpha", [&] { b.SetHasAlpha(1); }, true},
      {"SetBoxX", [&] { b.SetBoxX(2, 1); }, true},
      {"ComputeOpaqueBoxes", [&] { b.ComputeOpaqueBoxes(); }, true},
      {"GetDC", [&] {
         b.GetDC(0);
         b.ReleaseDC();
       }, true},
      {"Create", [&] { b.Create(4, 4, 1, true, false); }, true},
      {"Release", [&] { b.Release(); }, true},
  };
  for (const auto& row : rows) {
    row.access();
    if (row.writes)
      EXPECT_GT(b.Generation(), g) << row.what;
    else
      EXPECT_EQ(b.Generation(), g) << row.what;
    g = b.Generation();
  }
  // A picture made after another was freed, wherever it lies, is new.
  auto* first = new CDIBitmap;
  const uint64_t freed = first->Generation();
  delete first;
  CDIBitmap second;
  EXPECT_GT(second.Generation(), freed);
}

INSTANTIATE_TEST_SUITE_P(Modes, BitmapTest, ::testing::Bool(), ModeName);

}  // namespace
