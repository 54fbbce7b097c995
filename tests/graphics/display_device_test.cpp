// The Direct3D device as the frame meets it: lost and reset, gone for good, a
// failing draw, and the snapshot pass that renders the scene into a texture.
#include "display_support.h"

namespace {

class DisplayDevice : public DisplayTest {
 protected:
  CRenderDevice* Dev() { return Display->Device(); }
};

// A lost device: the frame waits in 100 ms steps while it stays lost, then
// releases what a reset needs released, resets and reports false without
// drawing; the next frame draws as before.
TEST_P(DisplayDevice, ForcedLossIsWaitedOutAndReset) {
  Box(12, 2, 2, Argb(255, 9, 9, 9), false, 10, 10);
  S(CAPTURE_LAYER).CreateBox(SCREEN_WIDTH, SCREEN_HEIGHT, 1, false, true);
  ASSERT_TRUE(Frame());
  int presented = display_test::g_presented;
  display_test::g_slept = 0;
  Dev()->ForceLoss(2);
  EXPECT_FALSE(Frame());
  EXPECT_EQ(display_test::g_slept, 200);
  EXPECT_EQ(display_test::g_presented, presented);
  EXPECT_EQ(Dev()->TestCooperativeLevel(), D3D_OK);
  // The capture layer's render target went with the reset; the others came back.
  EXPECT_EQ(S(CAPTURE_LAYER).Bitmap(), nullptr);
  EXPECT_TRUE(S(12).IsReady());
  EXPECT_TRUE(Frame());
  EXPECT_EQ(Rgb(10, 10), 0x090909u);
  EXPECT_FALSE(Direct3DLost);
}

TEST_P(DisplayDevice, UnfreezingWaitsForTheDeviceAndResetsIt) {
  Box(12, 2, 2, Argb(255, 9, 9, 9), false, 10, 10);
  Display->Freeze(true);
  Dev()->ForceLoss(2);
  display_test::g_slept = 0;
  Display->Freeze(false);
  EXPECT_FALSE(Display->IsFrozen());
  EXPECT_EQ(Dev()->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(display_test::g_slept, 200);  // once still lost, once after the reset
  EXPECT_TRUE(S(12).IsReady());
  EXPECT_TRUE(Frame());
  EXPECT_EQ(Rgb(10, 10), 0x090909u);
}

// A device that vanished: nothing is drawn, locked or made from then on.
TEST_P(DisplayDevice, GoneDeviceStopsAllDrawingQuietly) {
  CDIBSprite& s = Box(12, 2, 2, Argb(255, 9, 9, 9), false);
  Dev()->ForceGone();
  EXPECT_FALSE(Frame());
  EXPECT_TRUE(Direct3DLost);
  EXPECT_FALSE(s.IsReady());
  EXPECT_FALSE(s.Bitmap()->IsValid());
  EXPECT_FALSE(S(13).CreateBox(4, 4, 1, false, false));
  EXPECT_TRUE(log_.boxes.empty());
}

// The driver failing inside a sprite's draw: the player is told once to end
// the game, and nothing is drawn any more.
TEST_P(DisplayDevice, DriverFailureInADrawTellsThePlayerOnce) {
  Box(12, 2, 2, Argb(255, 9, 9, 9), false);
  Box(13, 2, 2, Argb(255, 9, 9, 9), false);
  Dev()->SetDrawFault(D3DERR_DRIVERINTERNALERROR);
  Frame();
  ASSERT_EQ(log_.boxes.size(), 1u);
  EXPECT_EQ(log_.boxes[0].text, "Direct3Dを喪失しました。\nゲームを終了して下さい。");
  EXPECT_TRUE(Direct3DLost);
  EXPECT_FALSE(Frame());
  EXPECT_EQ(log_.boxes.size(), 1u);
  Dev()->SetDrawFault(D3D_OK);
}

// A plain failing draw ends only that sprite's batch.
TEST_P(DisplayDevice, FailingDrawSkipsOnlyThatSprite) {
  CDIBSprite& s = Box(12, 2, 2, Argb(255, 9, 9, 9), false);
  Dev()->SetDrawFault(D3DERR_INVALIDCALL);
  EXPECT_FALSE(s.Draw(0, 0, true));
  EXPECT_TRUE(Frame());
  EXPECT_FALSE(Direct3DLost);
  EXPECT_TRUE(log_.boxes.empty());
  Dev()->SetDrawFault(D3D_OK);
}

// The scene render reports a device that needs a reset instead of waiting on it.
TEST_P(DisplayDevice, SceneRenderReturnsWhenTheDeviceNeedsAReset) {
  Box(0, 4, 4, Argb(255, 1, 2, 3), false);
  CDIBSprite& capture = S(CAPTURE_LAYER);
  ASSERT_TRUE(capture.CreateBox(SCREEN_WIDTH, SCREEN_HEIGHT, 1, false, true));
  ASSERT_EQ(capture.RenderScene(true), D3D_OK);
  EXPECT_EQ(capture.Bitmap()->Texture(0)->Row(0)[0], Argb(255, 1, 2, 3));
  Dev()->ForceLoss(0, 1);  // lost while the scene is drawn
  EXPECT_EQ(capture.RenderScene(true), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(capture.RenderScene(true), D3DERR_DEVICENOTRESET);
  EXPECT_FALSE(Frame());  // the frame resets it
  EXPECT_EQ(Dev()->TestCooperativeLevel(), D3D_OK);
}

// A picture the device fails to present (lost as it is drawn) is reported as
// not shown and reaches no window; after the reset the next one shows.
TEST_P(DisplayDevice, APictureThatFailsToPresentIsNotReportedShown) {
  std::vector<uint32_t> white(size_t(SCREEN_WIDTH) * SCREEN_HEIGHT, 0xFFFFFFFFu);
  const int presented = display_test::g_presented;
  Dev()->ForceLoss(0, 1);
  EXPECT_FALSE(Display->PresentPicture(white.data()));
  EXPECT_EQ(display_test::g_presented, presented);
  EXPECT_FALSE(Display->PresentPicture(white.data()));  // the reset, nothing drawn
  EXPECT_TRUE(Display->PresentPicture(white.data()));
  EXPECT_EQ(display_test::g_presented, presented + 1);
  EXPECT_EQ(Rgb(5, 5), 0xFFFFFFu);
}

struct SnapshotSlots {
  static int32_t Object(int32_t slot) {
    static const int32_t kObjects[8] = {0, 10, 12, 14, 16, 18, 2, 4};
    return kObjects[slot];
  }
};

// The snapshot pass flattens the scene (without the named layer) into the
// capture layer, which then shows in place of the eight slot sprites. Slot
// sprites advance once per frame, other visible scene sprites twice.
TEST_P(DisplayDevice, SnapshotShowsTheFlattenedSceneInsteadOfTheSlots) {
  DisplayGameLink link;
  link.slotToObject = SnapshotSlots::Object;
  SetDisplayGameLink(link);
  Box(0, SCREEN_WIDTH, SCREEN_HEIGHT, Argb(255, 200, 0, 0), false);
  Box(12, 10, 10, Argb(255, 0, 0, 200), false, 100, 100);
  CDIBSprite& slot = Box(14, 1, 1, Argb(255, 0, 200, 0), false, 300, 300);
  CDIBSprite& other = Box(25, 1, 1, Argb(255, 0, 200, 200), false, 400, 400);
  for (CDIBSprite* s : {&slot, &other}) {
    s->SetVelocity(65536, 0);
    s->SetTarget(1000, s->Y());
  }
  Display->RequestSnapshot(true, 12);
  ASSERT_TRUE(Frame());
  EXPECT_TRUE(S(CAPTURE_LAYER).IsVisible());
  EXPECT_FALSE(S(0).IsVisible());
  EXPECT_FALSE(S(12).IsVisible());
  EXPECT_EQ(Rgb(105, 105), 0xC80000u);  // the snapshot layer is left out
  EXPECT_EQ(Rgb(301, 300), 0x00C800u);  // the slot sprite, in the capture
  EXPECT_EQ(slot.X(), 301);
  EXPECT_EQ(other.X(), 402);
  Frame();
  EXPECT_EQ(slot.X(), 302);
  EXPECT_EQ(other.X(), 404);

  // A failing pass gives up the snapshot and shows the slots again.
  Dev()->ForceLoss(1);
  EXPECT_FALSE(Frame());
  EXPECT_EQ(S(CAPTURE_LAYER).Bitmap(), nullptr);
  EXPECT_EQ(S(12).Bitmap(), nullptr);
  EXPECT_TRUE(S(0).IsVisible());
  EXPECT_TRUE(Frame());
  EXPECT_EQ(S(CAPTURE_LAYER).Bitmap(), nullptr);  // not taken again
  EXPECT_EQ(Rgb(5, 5), 0xC80000u);
  Display->RequestSnapshot(false, -1);
}

// Switching the snapshot off shows the live scene again, not its last copy.
TEST_P(DisplayDevice, SwitchingTheSnapshotOffShowsTheSlotsAgain) {
  DisplayGameLink link;
  link.slotToObject = SnapshotSlots::Object;
  SetDisplayGameLink(link);
  Box(0, SCREEN_WIDTH, SCREEN_HEIGHT, Argb(255, 200, 0, 0), false);
  CDIBSprite& slot = Box(14, 1, 1, Argb(255, 0, 200, 0), false, 300, 300);
  slot.SetVelocity(65536, 0);
  slot.SetTarget(1000, 300);
  Display->RequestSnapshot(true, -1);
  ASSERT_TRUE(Frame());
  EXPECT_FALSE(S(0).IsVisible());
  Display->RequestSnapshot(false, -1);
  EXPECT_EQ(S(CAPTURE_LAYER).Bitmap(), nullptr);
  EXPECT_TRUE(S(0).IsVisible());
  EXPECT_TRUE(slot.IsVisible());
  ASSERT_TRUE(Frame());
  EXPECT_EQ(Rgb(slot.X(), 300), 0x00C800u);  // the slot moves on, live
  EXPECT_EQ(Rgb(301, 300), 0xC80000u);
}

INSTANTIATE_TEST_SUITE_P(Modes, DisplayDevice, ::testing::Values(true), DisplayModeName);

// GDI has no snapshot pass: asking for one with a layer releases that layer.
TEST_P(DisplayTest, GdiSnapshotRequestReleasesTheLayer) {
  Box(12, 2, 2, Argb(255, 9, 9, 9), false);
  Box(13, 2, 2, Argb(255, 9, 9, 9), false);
  Display->RequestSnapshot(true, 12);
  Display->RequestSnapshot(false, 13);
  Display->RequestSnapshot(true, -1);
  EXPECT_EQ(S(12).Bitmap(), nullptr);
  EXPECT_EQ(S(13).Bitmap(), nullptr);
}
INSTANTIATE_TEST_SUITE_P(Gdi, DisplayTest, ::testing::Values(false), DisplayModeName);

}  // namespace
