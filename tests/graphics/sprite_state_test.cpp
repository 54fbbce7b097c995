// The sprite's content and state: making, releasing, setters and getters with
// their not-ready answers, hit test and the picture operations.
#include <filesystem>

#include "display_support.h"

namespace {

class SpriteState : public DisplayTest {};

// A sprite with no picture answers a position of (1024, 600), one past the last screen pixel
// (1023, 599) both ways. Frame, visible frame and last frame are all -1, yet the sprite still
// counts as being at its last frame.
TEST_P(SpriteState, EmptySpriteAnswersNotReadyValuesAndRefusesSetters) {
  CDIBSprite& s = S(12);
  EXPECT_FALSE(s.IsReady());
  EXPECT_EQ(s.Width(), 1);
  EXPECT_EQ(s.Height(), 0);
  EXPECT_EQ(s.X(), 1024);
  EXPECT_EQ(s.Y(), 600);
  EXPECT_EQ(s.Frame(), -1);
  EXPECT_EQ(s.VisibleFrame(), -1);
  EXPECT_EQ(s.LastFrame(), -1);
  EXPECT_TRUE(s.AtLastFrame());
  EXPECT_EQ(s.ScaleX(), 1.0f);
  EXPECT_EQ(s.AlphaStep(), 0);
  EXPECT_FALSE(s.IsVisible());
  EXPECT_FALSE(s.HasAlpha());
  EXPECT_EQ(s.Alpha(), 255);  // read without the readiness test
  EXPECT_FALSE(s.SetVelocity(1, 1));
  EXPECT_FALSE(s.SetAlpha(3));
  EXPECT_FALSE(s.Show(true));
  EXPECT_FALSE(s.SetFrame(1));
  EXPECT_FALSE(s.SetScale(2, 2));
  EXPECT_FALSE(s.HitTest(0, 0));
  EXPECT_FALSE(s.Tint(10, 10, 10));
  // Shows that the refused SetAlpha(3) stored nothing; the false result alone would not prove
  // that.
  EXPECT_EQ(s.Alpha(), 255);
  // Setters without the readiness test still take their value.
  EXPECT_TRUE(s.SetPos(7, 8));
  // X() would still answer 1024 here because the sprite is not ready, so the position set above is
  // read back through TextEndX.
  EXPECT_EQ(s.TextEndX(), 7);
  EXPECT_TRUE(s.SetTiling(LOOP));
  EXPECT_EQ(s.Tiling(), LOOP);
}

// A text sprite holds its text but no picture, so it stays not ready and refuses Show. A label is
// a finished picture: it is ready and visible, and keeps no text. Its width fits 3 bytes at 14,
// half of 28, plus 4, which is 46; its height is 28 + 4 = 32.
TEST_P(SpriteState, TextSpritesAreNeverReadyAndLabelsAreSizedByBytes) {
  CDIBSprite& text = S(40);
  ASSERT_TRUE(text.SetText("abc", nullptr, 0xFFFFFF, 28, 36, 20, 3, true));
  EXPECT_STREQ(text.Text(), "abc");
  EXPECT_FALSE(text.IsReady());
  EXPECT_FALSE(text.Show(true));
  EXPECT_EQ(text.CharLimit(), 10000);
  EXPECT_EQ(text.IndentColumn(), -1);
  CDIBSprite& label = S(41);
  ASSERT_TRUE(label.CreateLabel("abc", nullptr, 0xFFFFFF, 28, 0, 0, false));
  EXPECT_EQ(label.Width(), 46);
  EXPECT_EQ(label.Height(), 32);
  EXPECT_TRUE(label.IsVisible());
  EXPECT_EQ(label.Text(), nullptr);
}

TEST_P(SpriteState, SameNameKeepsThePagesUntilTheyAreTinted) {
  TestPicture red(4, 4, Argb(255, 100, 0, 0));
  CDIBSprite& s = Psd(12, "pic.psd", {red, red, red});
  // Kept to prove by identity that the next load under this name creates no new bitmap.
  CDIBitmap* pages = s.Bitmap();
  s.SetPos(10, 20);
  s.SetAlpha(40);
  s.SetBrightness(30);
  s.SetFrame(2);
  s.SetScale(2, 3);
  // Taking the pages over still resets position, alpha and frame, while the scale of (2, 3)
  // survives. The second argument asks for a background load, which leaves the sprite hidden.
  ASSERT_TRUE(s.LoadImage("PIC.psd", true));  // letter case does not matter
  EXPECT_EQ(s.Bitmap(), pages);
  EXPECT_EQ(s.X(), 0);
  EXPECT_EQ(s.Alpha(), 255);
  EXPECT_EQ(s.Frame(), 0);
  EXPECT_EQ(s.ScaleY(), 3.0f);
  EXPECT_FALSE(s.IsVisible());  // loaded in the background
  EXPECT_EQ(s.LastFrame(), 2);

  // Tinting changes the shared pages themselves, red 100 becoming 200. The next load under the
  // same name therefore must not keep them: it reads the picture again, gets 100 back and also
  // resets the scale.
  ASSERT_TRUE(s.Tint(100, 0, 0));
  EXPECT_EQ(ReadPage(*s.Bitmap(), 0)[0], Argb(255, 200, 0, 0));
  ASSERT_TRUE(s.LoadImage("pic.psd", false));
  EXPECT_EQ(ReadPage(*s.Bitmap(), 0)[0], Argb(255, 100, 0, 0));  // read again
  EXPECT_EQ(s.ScaleY(), 1.0f);                                    // a new load starts afresh
}

// The sprite starts with a box so that the failed load has something to drop. Afterwards the old
// bitmap is gone and the name is empty, so a failed load does not leave the former picture
// showing.
TEST_P(SpriteState, MissingPictureIsReportedAndLeavesTheSpriteEmpty) {
  CDIBSprite& s = Box(12, 4, 4, Argb(255, 1, 1, 1), false);
  EXPECT_FALSE(s.LoadImage("cg\\none.psd", false));
  ASSERT_FALSE(log_.boxes.empty());
  EXPECT_EQ(log_.boxes.back().text, SystemErrorText(454, "ファイルが開けません", "cg\\none.psd"));
  EXPECT_EQ(s.Bitmap(), nullptr);
  EXPECT_STREQ(s.FileName(), "");
}

// The stored name is cut to 255 bytes; a longer name loads all the same.
TEST_P(SpriteState, LongFileNamesAreStoredCut) {
  std::string dir;
  // Ten folders of 28 letters and a slash give 290 bytes, and the 11 of the file name make 301.
  // The length is spread over folders because file systems limit a single name to about 255.
  for (int i = 0; i < 10; ++i) dir += std::string(28, char('a' + i)) + "/";
  std::filesystem::create_directories(Path(dir));
  std::string name = dir + "picture.psd";
  ASSERT_GT(name.size(), 300u);
  CDIBSprite& s = Psd(12, name, {TestPicture(2, 2, Argb(255, 1, 2, 3))});
  EXPECT_EQ(std::string(s.FileName()), name.substr(0, 255));
  // The sprite now holds only the first 255 of the 301 bytes, so loading by the full name must
  // work without relying on the stored one.
  EXPECT_TRUE(s.LoadImage(name.c_str(), false));
  EXPECT_TRUE(log_.boxes.empty());
}

TEST_P(SpriteState, FramesAreClampedToThePicture) {
  TestPicture p(2, 2, Argb(255, 1, 2, 3));
  CDIBSprite& s = Psd(12, "three.psd", {p, p, p});
  struct {
    int set, got;
  } cases[] = {{7, 2}, {-5, 0}, {1, 1}, {2, 2}, {0, 0}};
  // With three pages the valid frames are 0 to 2, so 7 becomes 2 and -5 becomes 0. The setter
  // returns true even when it had to clamp.
  for (auto& c : cases) {
    EXPECT_TRUE(s.SetFrame(c.set));
    EXPECT_EQ(s.Frame(), c.got) << c.set;
  }
  s.SetFrame(2);
  EXPECT_TRUE(s.AtLastFrame());
  s.Show(false);
  // Hiding changes only the visible frame; the frame itself stays at 2 for the next Show.
  EXPECT_EQ(s.VisibleFrame(), -1);
  EXPECT_EQ(s.Frame(), 2);
}

// Rotation, orbit, tiling copies and loop speed belong to Direct3D.
TEST_P(SpriteState, Direct3DOnlySettersInGdi) {
  CDIBSprite& s = Box(12, 4, 4, Argb(255, 1, 1, 1), false);
  EXPECT_TRUE(s.SetAngle(30));
  EXPECT_TRUE(s.SetAngleStep(2));
  EXPECT_TRUE(s.SetTiling(LOOP_X));
  // SetLoopSpeed is the one setter here that reports the refusal in GDI. The three before it
  // return true there although the getters show that nothing was stored.
  EXPECT_EQ(s.SetLoopSpeed(3), Direct3D());
  EXPECT_EQ(s.Angle(), Direct3D() ? 30.0f : 0.0f);
  EXPECT_EQ(s.AngleStep(), Direct3D() ? 2.0f : 0.0f);
  EXPECT_EQ(s.Tiling(), Direct3D() ? LOOP_X : NOLOOP);
  EXPECT_EQ(s.LoopSpeed(), Direct3D() ? 3.0f : 0.0f);
}

TEST_P(SpriteState, SettersClampWhereTheyShould) {
  CDIBSprite& s = Box(12, 4, 4, Argb(255, 1, 1, 1), false);
  s.SetAlpha(300);
  EXPECT_EQ(s.Alpha(), 255);
  s.SetAlpha(-4);
  EXPECT_EQ(s.Alpha(), 0);
  s.FadeTo(400, 7);  // unclamped
  EXPECT_EQ(s.AlphaStep(), 7);
  // Positions are not clamped, since a sprite may stand partly or wholly off the screen.
  s.SetPos(-3, 5);
  EXPECT_EQ(s.X(), -3);
  EXPECT_EQ(s.Y(), 5);
}

// Release keeps position, alpha, brightness and size; the rest goes back to
// its defaults.
TEST_P(SpriteState, ReleaseKeepsPlaceAndLookButNotTheContent) {
  CDIBSprite& s = Box(12, 4, 6, Argb(255, 1, 1, 1), false, 30, 40);
  s.SetAlpha(90);
  s.SetBrightness(80);
  s.SetScale(2, 2);
  s.SetVelocity(5, 5);
  s.Release();
  EXPECT_EQ(s.Bitmap(), nullptr);
  // Alpha can be checked on the released sprite because it is read without the readiness test.
  // ScaleX answers 1 on any empty sprite, so that check means something only once a new box
  // exists.
  EXPECT_EQ(s.Alpha(), 90);
  ASSERT_TRUE(s.CreateBox(4, 6, 1, false, false));
  EXPECT_EQ(s.X(), 0);  // a new box starts at the corner
  EXPECT_EQ(s.ScaleX(), 1.0f);
  EXPECT_EQ(s.VelocityX(), 0);
}

TEST_P(SpriteState, HitTestReadsTheAlphaOfTheCurrentFrame) {
  TestPicture a(4, 4), b(4, 4, Argb(255, 1, 1, 1));
  // Only pixel (1, 2) of the first page has any alpha, and just 10 of 255. With the sprite at
  // (100, 200) that is screen pixel (101, 202), so even a faint pixel counts as a hit.
  a.At(1, 2) = Argb(10, 1, 1, 1);
  CDIBSprite& s = Psd(12, "hit.psd", {a, b});
  s.SetPos(100, 200);
  EXPECT_TRUE(s.HitTest(101, 202));
  EXPECT_FALSE(s.HitTest(102, 202));  // transparent pixel inside the picture
  // The picture covers columns 100 to 103, so 99 and 104 are the first ones outside on either
  // side.
  EXPECT_FALSE(s.HitTest(99, 202));
  EXPECT_FALSE(s.HitTest(104, 202));
  s.SetFrame(1);
  EXPECT_TRUE(s.HitTest(102, 202));
  // The second page is opaque everywhere, so the miss after this can only come from the sprite
  // being hidden.
  s.Show(false);
  EXPECT_FALSE(s.HitTest(101, 202));
}

TEST_P(SpriteState, CopyTintAndHsvChangeThePages) {
  TestPicture src(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) src.At(x, y) = Argb(255, 200, x * 10, y * 10);
  CDIBSprite& from = Psd(12, "src.psd", {src});
  CDIBSprite& s = Box(13, 2, 2, 0, false);
  // Copies from (1, 2) of the source to the corner of the box. With -1 for both sizes the whole
  // 2x2 box is filled: its last pixel comes from source (2, 3), which is (200, 20, 30).
  ASSERT_TRUE(s.CopyRect(from.Bitmap(), 1, 2, 0, 0, -1, -1));
  auto page = ReadPage(*s.Bitmap(), 0);
  EXPECT_EQ(page[0], Argb(255, 200, 10, 20));
  EXPECT_EQ(page[3], Argb(255, 200, 20, 30));
  EXPECT_FALSE(s.CopyRect(nullptr, 0, 0, 0, 0, 1, 1));

  // The tint is added per channel and held to 0..255: 200 + 100 stops at 255, 10 - 100 stops at 0,
  // and 20 stays.
  ASSERT_TRUE(s.Tint(100, -100, 0));
  EXPECT_EQ(ReadPage(*s.Bitmap(), 0)[0], Argb(255, 255, 0, 20));
  CDIBSprite& red = Box(14, 2, 2, Argb(255, 255, 0, 0), false);
  // Turning the hue by 120 degrees takes pure red to pure green, with saturation and value
  // unchanged.
  ASSERT_TRUE(red.AdjustHsv(120, 0, 0));
  EXPECT_EQ(ReadPage(*red.Bitmap(), 0)[3], Argb(255, 0, 255, 0));
}

TEST_P(SpriteState, BoxesAreVisibleFramesOfTheirSize) {
  CDIBSprite& s = S(30);
  ASSERT_TRUE(s.CreateBox(8, 5, 3, true, false));
  EXPECT_TRUE(s.IsVisible());
  EXPECT_EQ(s.Width(), 8);
  EXPECT_EQ(s.Height(), 5);
  EXPECT_EQ(s.LastFrame(), 2);
  EXPECT_EQ(s.Alpha(), 255);
}

// Every test of the suite runs twice, with false for GDI and true for Direct3D; Direct3D() tells
// the two runs apart in the expectations.
INSTANTIATE_TEST_SUITE_P(Modes, SpriteState, ::testing::Bool(), DisplayModeName);
}  // namespace
