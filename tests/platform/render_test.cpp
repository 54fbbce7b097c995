#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/render.h"

namespace {
constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// A device and helpers to fill textures through their lock, as the engine does.
struct RenderFixture : ::testing::Test {
  CRenderDevice* dev = nullptr;
  void SetUp() override {
    dev = CRenderDevice::Create(16, 8);
    ASSERT_NE(dev, nullptr);
  }
  void TearDown() override { dev->Release(); }

  CRenderTexture* Texture(int w, int h, const std::vector<uint32_t>& px) {
    CRenderTexture* t = nullptr;
    EXPECT_EQ(dev->CreateTexture(w, h, 0, D3DPOOL_MANAGED, &t), D3D_OK);
    D3DLOCKED_RECT r;
    EXPECT_EQ(t->Lock(&r, 0), D3D_OK);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.pBits) + y * r.Pitch)[x] = px[y * w + x];
    t->Unlock();
    return t;
  }
  uint32_t Back(int x, int y) { return dev->TargetRow(y)[x]; }
  void Draw(CRenderTexture* t, RenderVec2 scale, RenderVec2 centre, float rot, RenderVec2 pos,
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

TEST_F(RenderFixture, TexturesLockWithTheirOwnPitchAndRenderTargetsDoNot) {
  CRenderTexture* t = nullptr;
  ASSERT_EQ(dev->CreateTexture(3, 2, 0, D3DPOOL_MANAGED, &t), D3D_OK);
  D3DLOCKED_RECT r;
  ASSERT_EQ(t->Lock(&r, 0), D3D_OK);
  EXPECT_EQ(r.Pitch, 32);  // wider than 3 x 4: callers must use the pitch
  EXPECT_NE(t->Lock(&r, 0), D3D_OK);
  EXPECT_EQ(t->Unlock(), D3D_OK);
  t->Release();

  CRenderTexture* rt = nullptr;
  EXPECT_EQ(dev->CreateTexture(4, 4, D3DUSAGE_RENDERTARGET, D3DPOOL_MANAGED, &rt), D3DERR_INVALIDCALL);
  ASSERT_EQ(dev->CreateTexture(4, 4, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, &rt), D3D_OK);
  EXPECT_EQ(rt->Lock(&r, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(r.pBits, nullptr);
  rt->Release();
}

TEST_F(RenderFixture, UnscaledDrawCopiesTexelsAndBlendsAlphaIntoEveryByte) {
  // Opaque, transparent and half-transparent texels, partly off the target.
  CRenderTexture* t = Texture(3, 2, {Argb(255, 10, 20, 30), 0, Argb(128, 200, 200, 200),  //
                                     Argb(255, 1, 2, 3), Argb(255, 4, 5, 6), Argb(128, 200, 200, 200)});
  dev->Clear(Argb(50, 100, 100, 100));
  Draw(t, {1, 1}, {0, 0}, 0, {-1, 6});
  EXPECT_EQ(Back(0, 6), Argb(50, 100, 100, 100));  // transparent texel keeps the target
  // 128 over (100, alpha 50): colour (200*128 + 100*127) / 255, alpha (128*128 + 50*127) / 255.
  EXPECT_EQ(Back(1, 6), Argb(89, 150, 150, 150));
  EXPECT_EQ(Back(0, 7), Argb(255, 4, 5, 6));
  EXPECT_EQ(Back(2, 6), Argb(50, 100, 100, 100));
  t->Release();
}

TEST_F(RenderFixture, ColourModulatesTexelsBeforeBlending) {
  CRenderTexture* t = Texture(1, 1, {Argb(255, 200, 100, 50)});
  dev->Clear(0);
  Draw(t, {1, 1}, {0, 0}, 0, {2, 2}, Argb(128, 128, 128, 128));
  // Texel x 128/255 = (100, 50, 25, alpha 128), then blended over black at 128.
  EXPECT_EQ(Back(2, 2), Argb(64, 50, 25, 13));
  t->Release();
}

TEST_F(RenderFixture, ScaledDrawSamplesBilinearlyWithClampedEdges) {
  CRenderTexture* t = Texture(2, 1, {Argb(255, 0, 0, 0), Argb(255, 255, 255, 255)});
  dev->Clear(Argb(255, 9, 9, 9));
  Draw(t, {2, 2}, {0, 0}, 0, {4, 1});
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
  Draw(t, {1, 1}, {0, 0}, 0, {0.5f, 0});
  EXPECT_EQ(Back(0, 0), Argb(255, 0, 0, 0));  // clamped at the left edge
  EXPECT_EQ(Back(1, 0), Argb(255, 127, 127, 127));
  EXPECT_EQ(Back(2, 0), 0u);  // its centre lies past the picture
  t->Release();
}

TEST_F(RenderFixture, RotationTurnsAboutThePivot) {
  // a b / c d turned by 90 degrees about its centre becomes c a / d b.
  uint32_t a = Argb(255, 1, 0, 0), b = Argb(255, 2, 0, 0), c = Argb(255, 3, 0, 0), d = Argb(255, 4, 0, 0);
  CRenderTexture* t = Texture(2, 2, {a, b, c, d});
  dev->Clear(0);
  Draw(t, {1, 1}, {1, 1}, static_cast<float>(M_PI / 2), {10, 4});
  EXPECT_EQ(Back(10, 4), c);
  EXPECT_EQ(Back(11, 4), a);
  EXPECT_EQ(Back(10, 5), d);
  EXPECT_EQ(Back(11, 5), b);
  EXPECT_EQ(Back(9, 4), 0u);
  EXPECT_EQ(Back(12, 5), 0u);
  // Scaled by 2 about a pivot of (2, 2): the pivot stays, the picture doubles.
  dev->Clear(0);
  Draw(t, {2, 2}, {2, 2}, static_cast<float>(M_PI), {0, 0});
  EXPECT_EQ(Back(0, 0), d);  // half a turn: d comes to the top left
  EXPECT_EQ(Back(3, 3), a);
  t->Release();
}

TEST_F(RenderFixture, RenderToTextureThenDrawThatTexture) {
  CRenderTexture* rt = nullptr;
  ASSERT_EQ(dev->CreateTexture(4, 4, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, &rt), D3D_OK);
  CRenderToSurface* rts = nullptr;
  ASSERT_EQ(CRenderToSurface::Create(dev, 4, 4, &rts), D3D_OK);
  CRenderTexture* t = Texture(1, 1, {Argb(255, 7, 8, 9)});
  dev->Clear(0);
  ASSERT_EQ(rts->BeginScene(rt), D3D_OK);
  EXPECT_EQ(dev->Clear(Argb(255, 0, 0, 0)), D3D_OK);
  Draw(t, {1, 1}, {0, 0}, 0, {3, 3});
  EXPECT_EQ(rts->EndScene(), D3D_OK);
  EXPECT_EQ(rt->Row(3)[3], Argb(255, 7, 8, 9));
  EXPECT_EQ(Back(3, 3), 0u);  // the back buffer was not touched
  Draw(rt, {1, 1}, {0, 0}, 0, {8, 0});
  EXPECT_EQ(dev->Present(), D3D_OK);
  EXPECT_EQ(dev->Frame()[3 * 16 + 11], Argb(255, 7, 8, 9));
  EXPECT_EQ(dev->Frame()[3 * 16 + 10], Argb(255, 0, 0, 0));
  rts->Release();
  rt->Release();
  t->Release();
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
  ASSERT_EQ(dev->DrawLineList(vb, 0, 2), D3D_OK);
  EXPECT_EQ(Back(0, 2), 0u);
  for (int x = 1; x <= 4; ++x) EXPECT_EQ(Back(x, 2), Argb(255, 255, 0, 0)) << x;
  EXPECT_EQ(Back(5, 2), 0u);
  EXPECT_EQ(Back(2, 7), Argb(64, 0, 0, 128));
  EXPECT_EQ(Back(2, 5), Argb(64, 0, 0, 128));
  EXPECT_EQ(Back(2, 4), 0u);
  EXPECT_EQ(dev->DrawLineList(vb, 2, 2), D3DERR_INVALIDCALL);  // past the buffer
  vb->Release();
}

TEST_F(RenderFixture, LostDeviceDrawsNothingAndResetsOnlyWhenDeviceObjectsAreGone) {
  CRenderTexture* t = Texture(1, 1, {Argb(255, 1, 1, 1)});
  dev->Clear(0);
  dev->Present();
  dev->ForceLoss(2);
  EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(dev->Reset(), D3DERR_DEVICELOST);
  EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICELOST);
  Draw(t, {1, 1}, {0, 0}, 0, {0, 0});
  EXPECT_EQ(Back(0, 0), 0u);
  EXPECT_EQ(dev->Present(), D3DERR_DEVICELOST);
  EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);

  CRenderSprite* s = nullptr;
  CRenderTexture* rt = nullptr;
  ASSERT_EQ(CRenderSprite::Create(dev, &s), D3D_OK);
  ASSERT_EQ(dev->CreateTexture(2, 2, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, &rt), D3D_OK);
  EXPECT_EQ(dev->Reset(), D3DERR_INVALIDCALL);
  s->Release();
  EXPECT_EQ(dev->Reset(), D3DERR_INVALIDCALL);
  rt->Release();
  EXPECT_EQ(dev->Reset(), D3D_OK);
  EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
  // Managed textures keep their pixels across the reset.
  EXPECT_EQ(t->Row(0)[0], Argb(255, 1, 1, 1));
  Draw(t, {1, 1}, {0, 0}, 0, {0, 0});
  EXPECT_EQ(Back(0, 0), Argb(255, 1, 1, 1));

  dev->ForceGone();
  EXPECT_FALSE(dev->IsUsable());
  EXPECT_NE(dev->TestCooperativeLevel(), D3D_OK);
  EXPECT_NE(dev->Reset(), D3D_OK);
  t->Release();
}

TEST(Render, DeviceCanBeMadeUnavailableAndOutlivesNothingItOwns) {
  SetRenderUnavailable(true);
  EXPECT_EQ(CRenderDevice::Create(1024, 600), nullptr);
  SetRenderUnavailable(false);
  CRenderDevice* dev = CRenderDevice::Create(4, 4);
  ASSERT_NE(dev, nullptr);
  CRenderTexture* t = nullptr;
  ASSERT_EQ(dev->CreateTexture(2, 2, 0, D3DPOOL_MANAGED, &t), D3D_OK);
  dev->Release();  // the texture keeps the device alive until it goes
  EXPECT_EQ(t->Width(), 2);
  t->Release();
}
