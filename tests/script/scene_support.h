// Scene commands through the real interpreter on a display in either mode:
// pictures from a cg folder written by the test, frames paced by a fake clock,
// and every presented frame seen as the window would show it.
#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "fixtures/bmp_writer.h"
#include "graphics/dib.h"
#include "graphics/pixels.h"
#include "graphics/picture_support.h"
#include "graphics/sprite.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/present.h"
#include "script/input_words.h"
#include "script/script_fixture.h"

namespace scene_test {
inline int64_t g_now = 0;
inline int g_presented = 0;
inline std::function<void()> g_onPresent;
inline bool g_ctrl = false;
inline int64_t Now() { return g_now; }
inline void Sleep(int64_t ms) { g_now += ms; }
inline void Presented() {
  ++g_presented;
  if (g_onPresent) g_onPresent();
}
inline bool CtrlHeld() { return g_ctrl; }
}  // namespace scene_test

// A picture whose every pixel differs, so that greying and blocks show.
inline TestPicture Pattern(int w, int h) {
  TestPicture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.At(x, y) = 0xFF000000u | uint32_t(x * 7 & 0xFF) << 16 | uint32_t(y * 5 & 0xFF) << 8 | 0x40;
  return p;
}

// The layer part of the record: names, the per-slot block and the scene pan.
inline std::string LayerRecordBytes() {
  const auto* b = reinterpret_cast<const char*>(&SaveData);
  return std::string(b + offsetof(tagSAVE_DATA, SlotName), b + offsetof(tagSAVE_DATA, BgmName));
}

class SceneTest : public ScriptTest {
 protected:
  explicit SceneTest(bool direct3d = false) : display_(direct3d) {}
  void SetUp() override {
    using namespace scene_test;
    ScriptTest::SetUp();
    std::filesystem::create_directories(dir.Path() + "/cg");
    g_now = 1000;
    g_presented = 0;
    g_onPresent = nullptr;
    g_ctrl = false;
    SetClockHook(Now, Sleep);
    SetPresentHook(Presented);
    SetCtrlKeyHook(CtrlHeld);
    DisplayDrawWait = 3;
    EffectSpeed = -4;  // 16 per frame
    MmxEnabled = 0;
    InputHeldMask = InputPressedMask = 0;
    // These tests count frames by their presents, so every frame presents.
    FrameSkipEnabled = 0;
    CreateSprites();
  }
  void TearDown() override {
    using namespace scene_test;
    g_onPresent = nullptr;
    if (Display) Display->RequestSnapshot(false, -1);
    DeleteSprites();
    SetClockHook(nullptr);
    SetPresentHook(nullptr);
    SetCtrlKeyHook(nullptr);
    SetDisplayGameLink({});
    FrameSkipEnabled = 1;
    DisplayDrawWait = 3;
    EffectSpeed = 0;
    EffectClickCancel = SkipEffect = 0;
    InputHeldMask = InputPressedMask = 0;
    script->SetAutoMode(false);
    script->SetSkipMode(false);
    script->FastForward = 0;
    ScriptTest::TearDown();
  }
  void Picture(const std::string& name, int w, int h, uint32_t rgb) {
    Picture(name, TestPicture(w, h, 0xFF000000u | rgb));
  }
  void Picture(const std::string& name, const TestPicture& picture) {
    WriteFile(dir.Path() + "/cg/" + name + ".bmp", MakeBmp(picture, BmpKind::Rgb24));
  }
  // An opaque picture's pixel as GDI blends it over another (the drawing of
  // pictures with an alpha channel divides by 256); Direct3D shows it as it is.
  static uint32_t Over(uint32_t rgb, uint32_t under = 0) {
    if (Direct3DMode) return rgb;
    uint32_t d = 0xFF000000u | under;
    const uint32_t s = 0xFF000000u | rgb;
    BlendAlpha(&d, 1, &s, 1, 1, 1);
    return d & 0xFFFFFF;
  }
  // A pixel of the frame last shown, without its alpha byte.
  uint32_t Px(int x, int y) const { return Display->FrameBits()[y * SCREEN_WIDTH + x] & 0xFFFFFF; }
  // Runs the script; the number of frames it presented.
  int Presents(const std::string& text, int expectResult = 1) {
    scene_test::g_presented = 0;
    EXPECT_EQ(RunText(text), expectResult) << text;
    return scene_test::g_presented;
  }
  // Runs the script, sampling one pixel of every frame it presents.
  std::vector<uint32_t> Frames(const std::string& text, int x, int y) {
    std::vector<uint32_t> seen;
    scene_test::g_onPresent = [&] { seen.push_back(Px(x, y)); };
    EXPECT_EQ(RunText(text), 1) << text;
    scene_test::g_onPresent = nullptr;
    return seen;
  }
  bool Holds(int i) { return Sprites[i]->IsReady(); }
  std::string Name(int slot) const { return SaveData.SlotName[slot]; }
  void Ctrl(bool held) { scene_test::g_ctrl = held; }

  RenderModeScope display_;
  BoxLog boxes_;
};
