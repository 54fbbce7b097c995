/*
 * Draws tiny pictures and lines on a small render device and compares single pixels with values
 * worked out by hand. Texels are written through a texture's rows, a short-lived sprite drawer
 * blends them onto the current target, and the result is read from the back buffer, or from the
 * presented frame after Present. Fixture tests each start with a fresh device. The later tests
 * leave pixels aside for device state: loss, reset, and who keeps the device alive.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/render.h"

namespace {
// Nothing is masked, so a channel above 255 would spill into its neighbour.
constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// A device and helpers to fill textures through their lock, as the engine does.
struct RenderFixture : ::testing::Test {
  CRenderDevice* dev = nullptr;
  void SetUp() override {
    // The tests build on this size: frames are indexed as y * 16 + x, and row 7 is the last.
    dev = CRenderDevice::Create(16, 8);
    ASSERT_NE(dev, nullptr);
  }
  void TearDown() override { dev->Release(); }

  // Owns the textures until the fixture is destroyed, which is after TearDown has released the
  // device. The pointers handed out by Texture stay valid as the vector grows, because only the
  // owners move.
  std::vector<std::unique_ptr<CTexture>> textures;
  // An empty px fills the texture with zeros. The checks here are EXPECT because ASSERT cannot be
  // used in a function that returns a value.
  CTexture* Texture(int w, int h, const std::vector<uint32_t>& px, bool renderTarget = false) {
    std::unique_ptr<CTexture> t;
    EXPECT_EQ(CreateRenderTexture(w, h, renderTarget, &t), D3D_OK);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) t->Row(y)[x] = px.empty() ? 0 : px[y * w + x];
    textures.push_back(std::move(t));
    return textures.back().get();
  }
  uint32_t Back(int x, int y) { return dev->TargetRow(y)[x]; }
  // The drawer is made and released within each call, so no device object is left over that would
  // make Reset refuse. A failed ASSERT here ends only this helper, not the test that called it.
  void Draw(CTexture* t, RenderVec2 scale, RenderVec2 centre, float rot, RenderVec2 pos,
            uint32_t colour = 0xFFFFFFFF) {
    CRenderSprite* s = nullptr;
    ASSERT_EQ(CRenderSprite::Create(dev, &s), D3D_OK);
    ASSERT_EQ(s->Begin(), D3D_OK);
    EXPECT_EQ(s->Draw(t, &scale, &centre, rot, &pos, colour), D3D_OK);
    s->End();
    s->Release();
  }
};
}  // namespace

TEST(Render, TexturesHaveAlignedRowsAndRenderTargetsStartCleared) {
  std::unique_ptr<CTexture> t;
  ASSERT_EQ(CreateRenderTexture(3, 2, false, &t), D3D_OK);
  EXPECT_EQ(t->pitch, 64);  // wider than 3 x 4: callers must use the pitch
  // Bits counts in 32-bit texels, so a pitch of 64 bytes is a step of 16.
  EXPECT_EQ(t->Row(1), t->Bits() + 16);
  ASSERT_EQ(CreateRenderTexture(5, 5, true, &t), D3D_OK);
  EXPECT_TRUE(t->renderTarget);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(t->Row(y)[x], 0u);
  // A refused size also empties the pointer, which still held the 5 x 5 texture.
  EXPECT_EQ(CreateRenderTexture(0, 5, false, &t), D3DERR_INVALIDCALL);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(CreateRenderTexture(MAX_TEXTURE_SIDE + 1, 5, false, &t), D3DERR_INVALIDCALL);
}

TEST_F(RenderFixture, UnscaledDrawCopiesTexelsAndBlendsAlphaIntoEveryByte) {
  // Opaque, transparent and half-transparent texels, partly off the target.
  CTexture* t = Texture(3, 2, {Argb(255, 10, 20, 30), 0, Argb(128, 200, 200, 200),  //
                                     Argb(255, 1, 2, 3), Argb(255, 4, 5, 6), Argb(128, 200, 200, 200)});
  dev->Clear(Argb(50, 100, 100, 100));
  // Column 0 falls at x = -1 and is cut off, so texel column 1 lands on x = 0 and column 2 on x =
  // 1.
  Draw(t, {1, 1}, {0, 0}, 0, {-1, 6});
  EXPECT_EQ(Back(0, 6), Argb(50, 100, 100, 100));  // transparent texel keeps the target
  // 128 over (100, alpha 50): colour (200*128 + 100*127) / 255, alpha (128*128 + 50*127) / 255.
  EXPECT_EQ(Back(1, 6), Argb(89, 150, 150, 150));
  EXPECT_EQ(Back(0, 7), Argb(255, 4, 5, 6));
  EXPECT_EQ(Back(2, 6), Argb(50, 100, 100, 100));
}

TEST_F(RenderFixture, ColourModulatesTexelsBeforeBlending) {
  CTexture* t = Texture(1, 1, {Argb(255, 200, 100, 50)});
  dev->Clear(0);
  Draw(t, {1, 1}, {0, 0}, 0, {2, 2}, Argb(128, 128, 128, 128));
  // Texel x 128/255 = (100, 50, 25, alpha 128), then blended over black at 128.
  EXPECT_EQ(Back(2, 2), Argb(64, 50, 25, 13));
}

TEST_F(RenderFixture, ClearReachesEveryRowWhetherDrawnOnOrNot) {
  CTexture* t = Texture(2, 1, {Argb(255, 1, 2, 3), Argb(128, 200, 200, 200)});
  const uint32_t grey = Argb(255, 100, 100, 100);
  dev->Clear(Argb(255, 9, 9, 9));
  dev->Clear(grey);  // the later clear wins, also for rows not yet touched
  Draw(t, {1, 1}, {0, 0}, 0, {14, 3});
  ASSERT_EQ(dev->Present(), D3D_OK);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      // The half-transparent texel at x = 15 blends over opaque grey: colour (200*128 + 100*127) /
      // 255 = 150, alpha (128*128 + 255*127) / 255 = 191.
      uint32_t want = y != 3 || x < 14 ? grey : x == 14 ? Argb(255, 1, 2, 3) : Argb(191, 150, 150, 150);
      EXPECT_EQ(dev->Frame()[y * 16 + x], want) << x << "," << y;
    }
  // A lost device leaves the back buffer as it is, cleared rows included.
  dev->Clear(Argb(255, 5, 5, 5));
  dev->ForceLoss(1);
  // The call reports success although it does nothing, so a caller cannot learn of the loss from
  // Clear.
  EXPECT_EQ(dev->Clear(0), D3D_OK);
  EXPECT_EQ(Back(7, 7), Argb(255, 5, 5, 5));
}

TEST_F(RenderFixture, ScaledDrawSamplesBilinearlyWithClampedEdges) {
  CTexture* t = Texture(2, 1, {Argb(255, 0, 0, 0), Argb(255, 255, 255, 255)});
  dev->Clear(Argb(255, 9, 9, 9));
  Draw(t, {2, 2}, {0, 0}, 0, {4, 1});
  // Pixel centres map to texel positions -0.25, 0.25, 0.75 and 1.25. The outer two clamp to the
  // end texels; the inner two give 63.75 and 191.25, expected without their fractions.
  const uint8_t expected[4] = {0, 63, 191, 255};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Back(4 + i, 1) & 0xFF, expected[i]) << i;
    EXPECT_EQ(Back(4 + i, 2) & 0xFF, expected[i]) << i;
  }
  EXPECT_EQ(Back(3, 1), Argb(255, 9, 9, 9));
  EXPECT_EQ(Back(8, 1), Argb(255, 9, 9, 9));
  EXPECT_EQ(Back(4, 3), Argb(255, 9, 9, 9));
  // Half a pixel to the right: every pixel mixes its two neighbours.
  dev->Clear(0);
  // The picture now spans 0.5 to 2.5. A centre on the left edge is drawn and one on the right edge
  // is not, so pixels 0 and 1 are covered and pixel 2 is left alone.
  Draw(t, {1, 1}, {0, 0}, 0, {0.5f, 0});
  EXPECT_EQ(Back(0, 0), Argb(255, 0, 0, 0));  // clamped at the left edge
  EXPECT_EQ(Back(1, 0), Argb(255, 127, 127, 127));
  EXPECT_EQ(Back(2, 0), 0u);  // its centre lies past the picture
}

TEST_F(RenderFixture, RotationTurnsAboutThePivot) {
  // a b / c d turned by 90 degrees about its centre becomes c a / d b.
  uint32_t a = Argb(255, 1, 0, 0), b = Argb(255, 2, 0, 0), c = Argb(255, 3, 0, 0), d = Argb(255, 4, 0, 0);
  CTexture* t = Texture(2, 2, {a, b, c, d});
  dev->Clear(0);
  // The position is where the unturned top left corner would go, so the pivot lands on (11, 5) and
  // the turned picture still covers x 10 to 11 and y 4 to 5.
  Draw(t, {1, 1}, {1, 1}, static_cast<float>(M_PI / 2), {10, 4});
  EXPECT_EQ(Back(10, 4), c);
  EXPECT_EQ(Back(11, 4), a);
  EXPECT_EQ(Back(10, 5), d);
  EXPECT_EQ(Back(11, 5), b);
  EXPECT_EQ(Back(9, 4), 0u);
  EXPECT_EQ(Back(12, 5), 0u);
  // Scaled by 2 about a pivot of (2, 2): the pivot stays, the picture doubles.
  dev->Clear(0);
  // The pivot is measured in scaled pixels: (2, 2) is the middle of the doubled 4 x 4 picture,
  // though it is the corner of the 2 x 2 texture.
  Draw(t, {2, 2}, {2, 2}, static_cast<float>(M_PI), {0, 0});
  EXPECT_EQ(Back(0, 0), d);  // half a turn: d comes to the top left
  EXPECT_EQ(Back(3, 3), a);
}

TEST_F(RenderFixture, RenderToTextureThenDrawThatTexture) {
  CTexture* rt = Texture(4, 4, {}, true);
  CRenderToSurface* rts = nullptr;
  ASSERT_EQ(CRenderToSurface::Create(dev, 4, 4, &rts), D3D_OK);
  CTexture* t = Texture(1, 1, {Argb(255, 7, 8, 9)});
  dev->Clear(0);
  ASSERT_EQ(rts->BeginScene(rt), D3D_OK);
  // Between BeginScene and EndScene both Clear and Draw go to the texture. The opaque black
  // checked in the presented frame below comes from this clear.
  EXPECT_EQ(dev->Clear(Argb(255, 0, 0, 0)), D3D_OK);
  Draw(t, {1, 1}, {0, 0}, 0, {3, 3});
  EXPECT_EQ(rts->EndScene(), D3D_OK);
  EXPECT_EQ(rt->Row(3)[3], Argb(255, 7, 8, 9));
  EXPECT_EQ(Back(3, 3), 0u);  // the back buffer was not touched
  Draw(rt, {1, 1}, {0, 0}, 0, {8, 0});
  EXPECT_EQ(dev->Present(), D3D_OK);
  // Texel (3, 3) drawn at (8, 0) arrives at x = 11, y = 3.
  EXPECT_EQ(dev->Frame()[3 * 16 + 11], Argb(255, 7, 8, 9));
  EXPECT_EQ(dev->Frame()[3 * 16 + 10], Argb(255, 0, 0, 0));
  rts->Release();
}

TEST_F(RenderFixture, LineListDrawsPixelCentresAndLeavesOutTheLastPixel) {
  CRenderVertexBuffer* vb = nullptr;
  ASSERT_EQ(dev->CreateVertexBuffer(4 * sizeof(RenderVertex), &vb), D3D_OK);
  void* p = nullptr;
  ASSERT_EQ(vb->Lock(&p), D3D_OK);
  RenderVertex* v = static_cast<RenderVertex*>(p);
  v[0] = {1, 2, 0, 1, Argb(255, 255, 0, 0)};
  v[1] = {5, 2, 0, 1, Argb(255, 255, 0, 0)};
  v[2] = {2.5f, 7.5f, 0, 1, Argb(128, 0, 0, 255)};  // upward, steep
  v[3] = {2.5f, 4.5f, 0, 1, Argb(128, 0, 0, 255)};
  vb->Unlock();
  dev->Clear(0);
  // The last argument counts lines, not vertices: 2 uses up all four.
  ASSERT_EQ(dev->DrawLineList(vb, 0, 2), D3D_OK);
  EXPECT_EQ(Back(0, 2), 0u);
  for (int x = 1; x <= 4; ++x) EXPECT_EQ(Back(x, 2), Argb(255, 255, 0, 0)) << x;
  EXPECT_EQ(Back(5, 2), 0u);
  // The steep line runs from row 7 up to row 5 in column 2 and leaves out its end at row 4. Blue
  // is 255 * 128 / 255 = 128 and alpha 128 * 128 / 255 = 64.
  EXPECT_EQ(Back(2, 7), Argb(64, 0, 0, 128));
  EXPECT_EQ(Back(2, 5), Argb(64, 0, 0, 128));
  EXPECT_EQ(Back(2, 4), 0u);
  EXPECT_EQ(dev->DrawLineList(vb, 2, 2), D3DERR_INVALIDCALL);  // past the buffer
  vb->Release();
}

TEST_F(RenderFixture, LostDeviceDrawsNothingAndResetsOnlyWhenDeviceObjectsAreGone) {
  CTexture* t = Texture(1, 1, {Argb(255, 1, 1, 1)});
  dev->Clear(0);
  dev->Present();
  // The number counts lost answers from TestCooperativeLevel. The Reset between the two uses none
  // up, and only the third query says that a reset is possible.
  dev->ForceLoss(2);
  EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(dev->Reset(), D3DERR_DEVICELOST);
  EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICELOST);
  // Drawing on a lost device still returns D3D_OK at each step; only the unchanged pixel shows
  // that nothing was drawn.
  Draw(t, {1, 1}, {0, 0}, 0, {0, 0});
  EXPECT_EQ(Back(0, 0), 0u);
  EXPECT_EQ(dev->Present(), D3DERR_DEVICELOST);
  EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);

  CRenderSprite* s = nullptr;
  CRenderToSurface* rts = nullptr;
  ASSERT_EQ(CRenderSprite::Create(dev, &s), D3D_OK);
  ASSERT_EQ(CRenderToSurface::Create(dev, 2, 2, &rts), D3D_OK);
  // Either object alone is enough to block the reset, so it is tried again after each release.
  EXPECT_EQ(dev->Reset(), D3DERR_INVALIDCALL);
  s->Release();
  EXPECT_EQ(dev->Reset(), D3DERR_INVALIDCALL);
  rts->Release();
  EXPECT_EQ(dev->Reset(), D3D_OK);
  EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
  // The texture was made before the loss and is drawn without being filled again: textures neither
  // block a reset nor lose their texels in it.
  Draw(t, {1, 1}, {0, 0}, 0, {0, 0});
  EXPECT_EQ(Back(0, 0), Argb(255, 1, 1, 1));

  // A loss can wait for a number of good answers first.
  dev->ForceLoss(0, 2);
  EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(dev->Reset(), D3D_OK);

  // This comes last because Reset does not bring the device back from it.
  dev->ForceGone();
  EXPECT_FALSE(dev->IsUsable());
  EXPECT_NE(dev->TestCooperativeLevel(), D3D_OK);
  EXPECT_NE(dev->Reset(), D3D_OK);
  EXPECT_EQ(CRenderSprite::Create(dev, &s), D3DERR_DRIVERINTERNALERROR);
}

TEST(Render, DeviceCanBeMadeUnavailableAndLivesAsLongAsItsObjects) {
  SetRenderUnavailable(true);
  EXPECT_EQ(CRenderDevice::Create(1024, 600), nullptr);
  // The switch is not tied to one device; left on, it would make later Create calls in this
  // process fail.
  SetRenderUnavailable(false);
  CRenderDevice* dev = CRenderDevice::Create(4, 4);
  ASSERT_NE(dev, nullptr);
  CRenderSprite* s = nullptr;
  ASSERT_EQ(CRenderSprite::Create(dev, &s), D3D_OK);
  dev->Release();  // the drawer keeps the device alive until it goes
  EXPECT_EQ(s->Begin(), D3D_OK);
  EXPECT_EQ(s->End(), D3D_OK);
  // Drops the last reference, so neither pointer may be used afterwards.
  s->Release();
}
