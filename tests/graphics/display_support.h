// Shared pieces of the display and sprite tests: a display in either mode with
// its 410 sprites, a fake clock, a count of presented frames, and pixel helpers.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fixtures/bmp_writer.h"
#include "fixtures/psd_writer.h"
#include "graphics/device_state.h"
#include "graphics/sprite.h"
#include "picture_support.h"
#include "platform/clock.h"
#include "platform/present.h"
#include "settings/settings.h"

namespace display_test {
inline int64_t g_now = 100000;
inline int64_t g_slept = 0;
inline int g_presented = 0;
inline int64_t Now() { return g_now; }
inline void Sleep(int64_t ms) {
  g_now += ms;
  g_slept += ms;
}
inline void Presented() { ++g_presented; }
}  // namespace display_test

constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// A fresh program folder, the display in the test's mode (true: Direct3D), the
// sprites, the fake clock and every global the frame reads put back.
class DisplayTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    using namespace display_test;
    EnterAsProgramFolder(dir_.Path());
    g_now = 100000, g_slept = 0, g_presented = 0;
    SetClockHook(Now, Sleep);
    SetPresentHook(Presented);
    DisplayDrawWait = 4;
    FrameCapture = 0;
    FrameCaptureCount = 0;
    MmxEnabled = 0;
    RainCountdown = 0;
    SetDisplayGameLink({});
    SetDisplayInterpreterLink({});
    CreateSprites();
  }
  void TearDown() override {
    DeleteSprites();
    SetClockHook(nullptr);
    SetPresentHook(nullptr);
    SetDisplayGameLink({});
    SetDisplayInterpreterLink({});
    Direct3DLost = 0;
    MmxEnabled = 0;
    DisplayDrawWait = 3;
  }
  bool Direct3D() const { return GetParam(); }
  std::string Path(const std::string& name) const { return dir_.Path() + "/" + name; }
  CDIBSprite& S(int i) { return *Sprites[i]; }
  // A pixel of the frame the window shows.
  uint32_t Px(int x, int y) const { return Display->FrameBits()[y * SCREEN_WIDTH + x]; }
  uint32_t Rgb(int x, int y) const { return Px(x, y) & 0xFFFFFF; }
  // One frame, unpaced.
  bool Frame(bool advance = true) { return Display->RunFrame(advance, true); }
  // A sprite holding a w x h box of one colour, with or without alpha blending.
  CDIBSprite& Box(int index, int w, int h, uint32_t argb, bool hasAlpha, int x = 0, int y = 0) {
    CDIBSprite& s = S(index);
    EXPECT_TRUE(s.CreateBox(w, h, 1, false, false));
    EXPECT_TRUE(s.Bitmap()->Fill(argb, 0));
    s.SetHasAlpha(hasAlpha);
    s.SetPos(x, y);
    return s;
  }
  // A layered PSD of the pictures, loaded into a sprite.
  CDIBSprite& Psd(int index, const std::string& name, const std::vector<TestPicture>& frames) {
    WriteFile(Path(name), MakePsd(LayeredPsd(frames, false)));
    EXPECT_TRUE(S(index).LoadImage(name.c_str(), false));
    return S(index);
  }

  TempDir dir_{"display"};
  RenderModeScope mode_{GetParam()};
  BoxLog log_;
};

inline std::string DisplayModeName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "Direct3D" : "Gdi";
}

// Each colour byte within `tol` of the expected one.
inline ::testing::AssertionResult Near(uint32_t got, uint32_t want, int tol) {
  for (int shift = 0; shift < 24; shift += 8) {
    int a = (got >> shift) & 0xFF, b = (want >> shift) & 0xFF;
    if (std::abs(a - b) > tol) {
      char text[64];
      std::snprintf(text, sizeof text, "got 0x%06X, want 0x%06X", got & 0xFFFFFFu, want & 0xFFFFFFu);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}
