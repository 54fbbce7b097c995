// The sprite's text operations in both display modes: the message layout drawn
// into another sprite's picture, and labels.
#include "display_support.h"
#include "graphics/bitmap.h"
#include "text_support.h"

namespace {

class TextSprite : public DisplayTest {};

// Copies the picture out row by row, stepping by Pitch because a locked row can be longer than
// Width() pixels. A failed lock gives an empty vector, which callers catch by checking the size.
std::vector<uint32_t> PagePixels(CDIBitmap* bitmap) {
  std::vector<uint32_t> out;
  D3DLOCKED_RECT rect{};
  if (bitmap->Lock(0, &rect, 0) != D3D_OK) return out;
  for (int y = 0; y < bitmap->Height(); ++y) {
    auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(rect.pBits) + y * rect.Pitch);
    out.insert(out.end(), row, row + bitmap->Width());
  }
  bitmap->Unlock(0);
  return out;
}

CDIBitmap* g_waitTarget = nullptr;
int g_waits = 0;
// The wait may present the picture: it is not locked while the layout waits.
void WaitAndLock(int32_t* wait) {
  ++g_waits;
  EXPECT_EQ(*wait, 2);
  D3DLOCKED_RECT rect{};
  EXPECT_EQ(g_waitTarget->Lock(0, &rect, 0), D3D_OK);
  g_waitTarget->Unlock(0);
}

TEST_P(TextSprite, DrawMessageLaysTheTextOutIntoTheTargetPicture) {
  CDIBSprite& surface = S(34);
  ASSERT_TRUE(surface.CreateBox(200, 100, 1, false, false));
  CDIBSprite& text = S(35);
  const std::string sjis = Utf8ToSjis("「あいうえ」");
  ASSERT_TRUE(text.SetText(sjis.c_str(), Gothic(28), 0xFFFFFF, 28, 36, 4, 2, true));
  text.SetPos(20, 10);

  // No target: false, and the sprite keeps its numbers.
  EXPECT_FALSE(text.DrawMessage({&text, nullptr, reinterpret_cast<CDIBitmap*>(-1), 0, -1, 1}));
  EXPECT_FALSE(text.DrawMessage({&text, nullptr, nullptr, 0, -1, 1}));
  EXPECT_EQ(text.TextEndX(), 20);
  EXPECT_EQ(text.IndentColumn(), -1);

  g_waitTarget = surface.Bitmap();
  g_waits = 0;
  SetTextWaitCallback(&WaitAndLock);
  bool drawn = text.DrawMessage({&text, nullptr, surface.Bitmap(), 2, -1, 1});
  // Cleared before the assertion, which returns on failure and would otherwise leave the callback
  // installed for later tests.
  SetTextWaitCallback(nullptr);
  ASSERT_TRUE(drawn);
  // One wait for each of the six characters, brackets included.
  EXPECT_EQ(g_waits, 6);
  EXPECT_EQ(text.TextEndX(), 20);
  // Two lines of 36 below the sprite's y of 10.
  EXPECT_EQ(text.TextEndY(), 10 + 72);
  EXPECT_EQ(text.IndentColumn(), 0);

  // The picture holds what the layout draws on a plain page of the same size.
  TestPage plain(200, 100);
  // The layout works on a writable buffer and can cut it, so this run gets its own copy of the
  // original text.
  std::string copy = sjis;
  MessageText m;
  m.text = copy.data();
  m.font = Gothic(28);
  m.columns = 4;
  m.lines = 2;
  m.autoIndent = 1;
  m.x = 20;
  m.y = 10;
  ASSERT_TRUE(LayOutMessage(m, &plain.page, 0, -1, true, CurrentTextEnvironment()));
  std::vector<uint32_t> got = PagePixels(surface.Bitmap());
  ASSERT_EQ(got.size(), 200u * 100u);
  int ink = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      ASSERT_EQ(got[y * 200 + x], plain.Pixel(x, y)) << x << "," << y;
      ink += got[y * 200 + x] != 0;
    }
  // Two blank pictures would also match, so a minimum of drawn pixels is asked for.
  EXPECT_GT(ink, 300);
}

TEST_P(TextSprite, TextIsCutInTheSpritesOwnCopy) {
  CDIBSprite& surface = S(34);
  ASSERT_TRUE(surface.CreateBox(100, 40, 1, false, false));
  CDIBSprite& text = S(35);
  // The converted string is a temporary that is gone after this statement, so Text() below has to
  // come from the sprite's own storage. Five characters meet a box of 3 columns by 1 line, and
  // drawing shortens that stored text to two.
  ASSERT_TRUE(text.SetText(Utf8ToSjis("あいうえお").c_str(), Gothic(28), 0xFFFFFF, 28, 36, 3, 1, true));
  ASSERT_TRUE(text.DrawMessage({&text, nullptr, surface.Bitmap(), 0, -1, 0}));
  EXPECT_EQ(SjisToUtf8(text.Text()), "あい");
}

TEST_P(TextSprite, LabelsHoldTheirGlyphsFourteenPixelsPerByte) {
  CDIBSprite& label = S(41);
  ASSERT_TRUE(label.CreateLabel(Utf8ToSjis("a\tあ").c_str(), Gothic(28), 0xFFFFFF, 28, 0, 0, false));
  ASSERT_NE(label.Bitmap(), nullptr);
  // Four Shift-JIS bytes (a, TAB and two for あ) at 14 pixels each make 56, plus 4 gives 60.
  ASSERT_EQ(label.Bitmap()->Width(), 60);
  EXPECT_TRUE(label.Bitmap()->HasAlpha());
  std::vector<uint32_t> px = PagePixels(label.Bitmap());
  ASSERT_EQ(px.size(), 60u * 32u);
  auto inkIn = [&](int x0, int x1) {
    for (int y = 0; y < 32; ++y)
      for (int x = x0; x < x1; ++x)
        if (px[y * 60 + x]) return true;
    return false;
  };
  EXPECT_TRUE(inkIn(0, 14));
  EXPECT_FALSE(inkIn(14, 28));
  EXPECT_TRUE(inkIn(28, 56));
  // The 4 extra pixels lie right of the last cell and stay clear.
  EXPECT_FALSE(inkIn(56, 60));
}

INSTANTIATE_TEST_SUITE_P(Modes, TextSprite, ::testing::Bool(), DisplayModeName);

}  // namespace
