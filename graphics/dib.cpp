/*
 * Composes the sprites into a frame and shows it, through a Direct3D device or a GDI back buffer.
 * RunFrame paces the frame, moves the scroll and hands over to PresentDirect3D or ComposeGdi. Both
 * first try the cheap ways: StepSprites notes what each sprite would show and ends the frame if
 * nothing differs, and ComposeChanged repaints only the differing rectangle; otherwise the whole
 * frame is drawn. These shortcuts rest on the notes of the last shown frame, so code that changes
 * the picture another way must call ForgetShown.
 */
#include "graphics/dib.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "files/system_error.h"
#include "graphics/bitmap.h"
#include "graphics/device_state.h"
#include "graphics/pixels.h"
#include "graphics/sprite.h"
#include "platform/clock.h"
#include "platform/present.h"
#include "platform/render.h"
#include "platform/sjis.h"
#include "settings/display_modes.h"
#include "settings/host.h"
#include "settings/settings.h"

CDIB* Display = nullptr;
uint8_t Direct3DMode = 0;
uint8_t MmxEnabled = 0;
uint8_t FrameCapture = 0;
int32_t FrameCaptureCount = 0;
// On unless the environment variable is exactly "0"; an unset variable leaves it on.
uint8_t FrameSkipEnabled = [] {
  const char* v = std::getenv("KALENO_FRAME_SKIP");
  return static_cast<uint8_t>(!(v && std::strcmp(v, "0") == 0));
}();
uint64_t FramesSkipped = 0;
uint64_t FramesPartlyComposed = 0;

namespace {
DisplayGameLink g_link;
DisplayInterpreterLink g_interpreterLink;

uint8_t GameFlag(int32_t index) { return g_link.flag ? g_link.flag(index) : 0; }

// Horizontal offset of a scene layer: the far layers 0-9 move at a third.
int32_t ScrollOffset(int32_t index, int32_t scroll) {
  // The capture layer holds an already flattened scene, so it stays put. At scroll 90, layer 5
  // moves by 30 and layer 10 by 90.
  if (index == CAPTURE_LAYER) return 0;
  return index < 10 ? scroll / 3 : scroll;
}

uint32_t FrameTimeMs(int32_t drawWait) {
  // The waits 0 and 4 are dealt with in WaitFrameTime before this is asked; other values fall to
  // 16 ms.
  switch (drawWait) {
    case 1: return 66;
    case 2: return 33;
    default: return 16;
  }
}

// The debug key wait: frames go on only after a click or the decide key.
void WaitForDecide() {
  const DisplayInterpreterLink& interp = InterpreterLink();
  // Ends as well when the script stops or the main form closes, so shutting down does not hang on
  // a key.
  while (interp.running && interp.running() && !(MainForm && MainForm->Terminating)) {
    if (!g_link.decidePressed) return;
    if (g_link.decidePressed()) {
      if (g_link.clearDecideHeld) g_link.clearDecideHeld();
      return;
    }
    if (interp.pumpFrame) interp.pumpFrame();
  }
}

// The letterbox band of cinema scenes (in units of 8 rows) and the dims, on a
// page of w x h pixels that holds the frame's rows from `firstRow` on.
void BandAndDim(uint32_t* bits, int32_t w, int32_t h, int32_t firstRow) {
  // A zero top flag means no band at all, whatever the bottom flag says. With 8 and 67 the rows
  // 0-63 and 536-599 go black. On a part that starts at frame row 50, the upper band covers the
  // part's rows 0-13.
  if (int32_t top = GameFlag(2035)) {
    auto clear = [&](int32_t from, int32_t to) {
      from = std::max(from, firstRow), to = std::min({to, firstRow + h, SCREEN_HEIGHT});
      if (from < to) FillPixels(bits + (from - firstRow) * w, 0, 0, 0, 0, w, to - from, w * 4);
    };
    clear(0, 8 * top);
    clear(8 * GameFlag(2036), SCREEN_HEIGHT);
  }
  if (MmxEnabled) {
    if (int32_t level = GameFlag(2021)) DarkenPixels(bits, w, h, -level);
    // The flag byte is read as signed: 246 means -10 and is passed on as -20.
    if (int8_t dark = static_cast<int8_t>(GameFlag(2034))) DarkenPixels(bits, w, h, 2 * dark);
  }
}

void ShowSlotSprites(bool show) {
  if (!g_link.slotToObject) return;
  for (int32_t slot = 0; slot < 8; ++slot) {
    int32_t object = g_link.slotToObject(slot);
    if (object >= 0 && object < SPRITE_COUNT && Sprites[object]) Sprites[object]->Show(show);
  }
}

// Where a sprite is drawn in this mode's frame, and whether it advances.
void SpritePlace(int32_t index, int32_t scroll, int32_t shakeX, int32_t shakeY, int32_t* ox, int32_t* oy,
                 bool* advance) {
  *ox = *oy = 0;
  if (index < SCENE_LAYER_COUNT) {
    *ox = ScrollOffset(index, scroll);
    // GDI mode leaves the shake out here, because there the finished back buffer is moved by it on
    // its way to the window.
    if (Direct3DMode) *ox += shakeX, *oy = shakeY;
  }
  // Drawn last and always advancing: the debug frame-rate text.
  if (index == TOP_SPRITE && Direct3DMode) *advance = true;
}

bool HoldsRenderTarget(const CDIBSprite* s) {
  const CDIBitmap* b = s ? s->Bitmap() : nullptr;
  const CTexture* t = b ? b->Texture(0) : nullptr;
  return t && t->renderTarget;
}
}  // namespace

void SetDisplayGameLink(const DisplayGameLink& link) { g_link = link; }
const DisplayGameLink& GameLink() { return g_link; }

void SetDisplayInterpreterLink(const DisplayInterpreterLink& link) { g_interpreterLink = link; }
const DisplayInterpreterLink& InterpreterLink() { return g_interpreterLink; }

CDIB::CDIB() = default;  // the clock is already millisecond-exact on Linux
CDIB::~CDIB() { Release(); }

// Leaves Direct3DMode alone; Init sets it once it knows which way worked. With both pointers null,
// IsReady answers false in either mode.
void CDIB::Release() {
  ForgetShown();
  frozen_ = 0;
  snapshotEnabled_ = false;
  snapshotLayer_ = -1;
  delete backBuffer_;
  backBuffer_ = nullptr;
  if (device_) device_->Release();
  device_ = nullptr;
}

// Tries Direct3D first unless GDI is asked for, and falls back to a one-page back buffer. It may
// be called again: earlier objects are released before new ones are made.
bool CDIB::Init(void* window, bool gdi) {
  window_ = window;
  if (!gdi) {
    Release();
    if (CreateDirect3D()) {
      Direct3DMode = 1;
      return true;
    }
  }
  Release();
  Direct3DMode = 0;
  backBuffer_ = new (std::nothrow) CDIBitmap;
  if (!backBuffer_) {
    ShowSystemError("SCRIPT", 180, SJ("バックバッファが作れない"), "");
    return false;
  }
  if (!backBuffer_->Create(SCREEN_WIDTH, SCREEN_HEIGHT, 1, false, false)) {
    delete backBuffer_;
    backBuffer_ = nullptr;
    ShowSystemError("SCRIPT", 186, SJ("バックバッファが作れない"), "");
    return false;
  }
  return true;
}

bool CDIB::CreateDirect3D() {
  RenderCaps caps = CRenderDevice::Caps();
  if (caps.maxTextureWidth < 2048 || caps.maxTextureHeight < 2048 || !caps.alphaTextures || caps.squareOnly)
    return false;
  device_ = CRenderDevice::Create(SCREEN_WIDTH, SCREEN_HEIGHT);
  return device_ != nullptr;
}

// More than a query: finding the device unusable sets Direct3DLost, after which the answer stays
// false.
bool CDIB::IsReady() {
  if (Direct3DLost) return false;
  if (!Direct3DMode) return backBuffer_ != nullptr;
  if (!device_) return false;
  if (!device_->IsUsable()) {
    Direct3DLost = 1;
    return false;
  }
  return true;
}

bool CDIB::SetWindowed(uint8_t window, int32_t, int32_t, int32_t) {
  windowed_ = window;
  return true;
}

void CDIB::SetScroll(int32_t position) {
  // A jump also cancels a scroll in progress, since position and target now agree.
  scroll_ = scrollTarget_ = position;
  scrollStep_ = 0;
}

int32_t CDIB::ScrollTarget() { return IsReady() ? scrollTarget_ : 0; }
int32_t CDIB::ScrollStep() { return IsReady() ? scrollStep_ : 0; }

const uint32_t* CDIB::FrameBits() const {
  if (device_) return device_->Frame();
  // Read through PageBits, because Bits would raise the generation and make the next frame look
  // changed.
  return backBuffer_ ? backBuffer_->PageBits(0) : nullptr;
}

// False when the frame comes too early and may not wait.
bool CDIB::WaitFrameTime(bool waitFullFrame) {
  // While capturing, each call yields a frame without waiting, so the pictures do not depend on
  // the machine's speed.
  if (FrameCapture) return true;
  if (DisplayDrawWait == 0) {
    WaitForDecide();
    return true;
  }
  if (DisplayDrawWait == 4) return true;
  uint32_t frame = FrameTimeMs(DisplayDrawWait);
  // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
  uint32_t elapsed = TickCount() - lastFrameTime_;
  if (elapsed >= frame) return true;
  if (!waitFullFrame) return false;
  SleepMs(frame - elapsed);
  return true;
}

void CDIB::AdvanceScroll() {
  // Moves one step per frame, not per time, and stops exactly on the target: 95 with step 10 and
  // target 100 ends at 100. The step's sign must point towards the target, or the first move jumps
  // there.
  if (scrollStep_ > 0) {
    scroll_ += scrollStep_;
    if (scroll_ >= scrollTarget_) scroll_ = scrollTarget_, scrollStep_ = 0;
  } else if (scrollStep_ < 0) {
    scroll_ += scrollStep_;
    if (scroll_ <= scrollTarget_) scroll_ = scrollTarget_, scrollStep_ = 0;
  }
}

bool CDIB::RunFrame(bool advance, bool waitFullFrame) {
  // Coming too early is no failure: true is returned, and neither scroll nor sprites move.
  if (!WaitFrameTime(waitFullFrame)) return true;
  lastFrameTime_ = TickCount();
  AdvanceScroll();
  if (Direct3DMode) return PresentDirect3D(advance);
  if (frozen_) return true;
  if (!IsReady()) return false;
  return ComposeGdi();
}

bool CDIB::ComposeGdi() {
  if (!backBuffer_->PageBits(0)) return false;
  const bool split = SplitsFrame();
  // GDI frames advance the sprites whatever RunFrame was told. When both calls return false,
  // stepped_ tells DrawSprite which sprites still need painting.
  if (split && (StepSprites(true) || ComposeChanged(true))) return true;
  uint32_t* bits = backBuffer_->Bits(0);
  FillPixels(bits, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, SCREEN_WIDTH * 4);
  for (int32_t i = 0; i < SCENE_LAYER_COUNT; ++i) DrawSprite(i, split, true);
  // Drawn between the two groups, so sprites above the scene layers are neither covered by the
  // band nor dimmed.
  BandAndDim(bits, SCREEN_WIDTH, SCREEN_HEIGHT, 0);
  for (int32_t i = SCENE_LAYER_COUNT; i < SPRITE_COUNT; ++i) DrawSprite(i, split, true);
  PresentFrameToWindow();
  KeepShown(split);
  return true;
}

// The shortcuts need every sprite's consent. They are off during capture, since only frames drawn
// whole reach CaptureFrame, and while snapshots render the scene anew.
bool CDIB::SplitsFrame() const {
  if (!FrameSkipEnabled || FrameCapture) return false;
  if (Direct3DMode && (snapshotEnabled_ || !device_ || device_->DrawFault() != D3D_OK || device_->RenderTarget()))
    return false;
  for (const CDIBSprite* s : Sprites)
    if (s && !s->SplitsFrame()) return false;
  return true;
}

// Runs the first half of each sprite's frame and gathers the notes. True means the frame equals
// the shown one and is finished. After false the sprites have been stepped but not finished, so
// the caller must go on with ComposeChanged or DrawSprite and not step them again.
bool CDIB::StepSprites(bool advance) {
  stepped_.assign(SPRITE_COUNT, 0);
  notes_.clear();
  for (int32_t i = 0; i < SPRITE_COUNT; ++i) {
    CDIBSprite* s = Sprites[i];
    if (!s) continue;
    int32_t ox, oy;
    bool adv = advance;
    SpritePlace(i, scroll_, ShakeX, ShakeY, &ox, &oy, &adv);
    SpriteFrameNote n;
    if (!s->StepFrame(ox, oy, adv, &n)) continue;
    n.index = i;
    notes_.push_back(n);
    stepped_[i] = 1;
  }
  DisplayFrameNote& d = note_;
  // Starts from a fresh record, so letterbox values of an earlier frame cannot linger and upset
  // the comparison.
  d = DisplayFrameNote{};
  // The generation reveals writes to the back buffer made since the last frame was kept.
  d.target = backBuffer_ ? backBuffer_->Generation() : 0;
  d.direct3d = Direct3DMode, d.scroll = scroll_, d.shakeX = ShakeX, d.shakeY = ShakeY;
  d.bandTop = GameFlag(2035), d.bandBottom = GameFlag(2036), d.dim = GameFlag(2021), d.dark = GameFlag(2034);
  d.mmx = MmxEnabled;
  if (Letterbox) {
    d.letterbox = 1, d.letterboxLeft = Letterbox->left, d.letterboxTop = Letterbox->top;
    d.letterboxRight = Letterbox->right, d.letterboxBottom = Letterbox->bottom;
  }
  d.scaleX = ScaleX, d.scaleY = ScaleY;
  // No sprite at all leaves both lists without storage: memcmp may not see a null pointer.
  if (!shownValid_ || std::memcmp(&note_, &shownNote_, sizeof note_) != 0 || notes_.size() != shownNotes_.size() ||
      (!notes_.empty() &&
       std::memcmp(notes_.data(), shownNotes_.data(), notes_.size() * sizeof(SpriteFrameNote)) != 0))
    return false;
  // Nothing new to show: the sprites end their frame as if painted.
  for (int32_t i = 0; i < SPRITE_COUNT; ++i) {
    if (!stepped_[i]) continue;
    bool adv = advance;
    int32_t ox, oy;
    SpritePlace(i, scroll_, ShakeX, ShakeY, &ox, &oy, &adv);
    Sprites[i]->FinishFrame(adv);
  }
  ++FramesSkipped;
  return true;
}

// Unsplit, Draw does the whole frame of the sprite. Split, StepSprites has done the first half, so
// only painting and finishing remain, and a sprite that did not paint is not finished.
void CDIB::DrawSprite(int32_t index, bool split, bool advance) {
  CDIBSprite* s = Sprites[index];
  if (!s) return;
  int32_t ox, oy;
  SpritePlace(index, scroll_, ShakeX, ShakeY, &ox, &oy, &advance);
  if (!split)
    s->Draw(ox, oy, advance);
  else if (stepped_[index] && s->PaintFrame(ox, oy))
    s->FinishFrame(advance);
}

namespace {
struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return left >= right || top >= bottom; }
  // Right and bottom are exclusive: a sprite that ends at column 100 does not meet a rectangle
  // that starts there.
  bool Meets(const SpriteFrameNote& n) const {
    return !Empty() && n.left < right && left < n.right && n.top < bottom && top < n.bottom;
  }
  void Add(const SpriteFrameNote& n) {
    // An empty rectangle is replaced, not widened, or the corner at 0, 0 would be pulled in.
    if (Empty()) {
      *this = {n.left, n.top, n.right, n.bottom};
      return;
    }
    left = std::min(left, n.left), top = std::min(top, n.top);
    right = std::max(right, n.right), bottom = std::max(bottom, n.bottom);
  }
};

// Where the sprites that differ between two frames' notes (in index order) lie
// in either frame; false when one of them has no such place.
bool ChangedRect(const std::vector<SpriteFrameNote>& now, const std::vector<SpriteFrameNote>& shown, Rect* out) {
  Rect r;
  auto add = [&r](const SpriteFrameNote& n) {
    if (!n.exact) return false;
    if (n.left < n.right && n.top < n.bottom) r.Add(n);
    return true;
  };
  size_t i = 0, j = 0;
  // Merges two sorted lists. With sprites 3 and 7 now and 3 and 5 before, 3 is compared, 5 counts
  // as vanished and 7 as new. A changed sprite adds its old and new place, so the spot it left is
  // repainted too.
  while (i < now.size() || j < shown.size()) {
    if (j == shown.size() || (i < now.size() && now[i].index < shown[j].index)) {
      if (!add(now[i++])) return false;
    } else if (i == now.size() || shown[j].index < now[i].index) {
      if (!add(shown[j++])) return false;
    } else {
      if (std::memcmp(&now[i], &shown[j], sizeof now[i]) != 0 && (!add(now[i]) || !add(shown[j]))) return false;
      ++i, ++j;
    }
  }
  r.left = std::max(r.left, 0), r.top = std::max(r.top, 0);
  r.right = std::min(r.right, SCREEN_WIDTH), r.bottom = std::min(r.bottom, SCREEN_HEIGHT);
  *out = r;
  return true;
}
}  // namespace

// Works on the notes of the StepSprites call just before. Each return of false comes before any
// sprite is finished, so the caller can still draw the whole frame with DrawSprite.
bool CDIB::ComposeChanged(bool advance) {
  if (!shownValid_ || std::memcmp(&note_, &shownNote_, sizeof note_) != 0) return false;
  Rect dirty;
  if (!ChangedRect(notes_, shownNotes_, &dirty)) return false;
  // Clamping to the screen can leave right below left, so the sizes are used only once Empty is
  // ruled out. The limit is 307200 pixels, which a 640 x 480 part just meets.
  const int32_t w = dirty.right - dirty.left, h = dirty.bottom - dirty.top;
  // A large part costs more than the whole frame saves.
  if (!dirty.Empty() && w * h > SCREEN_WIDTH * SCREEN_HEIGHT / 2) return false;
  // A layer scaled, turned, tiled or in mosaic would not paint a part of the
  // frame as it paints the whole: where one reaches into the part, the whole.
  for (const SpriteFrameNote& n : notes_)
    if (!n.exact && dirty.Meets(n)) return false;
  // Sprites outside the part count as painted and are finished; those inside are finished only if
  // painting succeeded.
  auto finishAll = [&](auto paint) {
    for (const SpriteFrameNote& n : notes_) {
      bool adv = advance;
      int32_t ox, oy;
      SpritePlace(n.index, scroll_, ShakeX, ShakeY, &ox, &oy, &adv);
      if (!dirty.Meets(n) || paint(n.index, ox, oy)) Sprites[n.index]->FinishFrame(adv);
    }
  };
  if (dirty.Empty()) {
    // What changed lies off the screen: the frame stays as shown.
    finishAll([](int32_t, int32_t, int32_t) { return true; });
    // The new notes are kept even though nothing is drawn, so the next frame is compared with the
    // current places.
    KeepShown(true);
    ++FramesSkipped;
    return true;
  }
  // Moves the part's corner to 0, 0: with left at 200, frame column 250 lands in column 50 of the
  // patch.
  const int32_t lx = -dirty.left, ly = -dirty.top;
  if (Direct3DMode) {
    std::unique_ptr<CTexture> patch;
    if (CreateRenderTexture(w, h, true, &patch) != D3D_OK || device_->SetRenderTarget(patch.get()) != D3D_OK)
      return false;
    device_->Clear(0xFF000000u);
    device_->BeginScene();
    finishAll([&](int32_t i, int32_t ox, int32_t oy) { return Sprites[i]->PaintFrame(ox, oy, nullptr, lx, ly); });
    device_->EndScene();
    // Drawing goes back to the back buffer before its rows are written and presented.
    device_->SetRenderTarget(nullptr);
    // The rest of the frame is the one shown. After a frame composed in part
    // the back buffer holds the frame before, which differs only in that part.
    const uint32_t* shown = device_->Frame();
    auto copyShown = [&](int32_t left, int32_t top, int32_t right, int32_t bottom) {
      for (int32_t y = top; y < bottom; ++y)
        std::memcpy(device_->TargetRow(y) + left, shown + static_cast<size_t>(y) * SCREEN_WIDTH + left,
                    static_cast<size_t>(right - left) * 4);
    };
    if (backKnown_)
      copyShown(backStale_[0], backStale_[1], backStale_[2], backStale_[3]);
    else
      copyShown(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    // Must follow the copy of the shown frame, which may cover the same rows and would wipe the
    // patch out.
    for (int32_t y = 0; y < h; ++y)
      std::memcpy(device_->TargetRow(dirty.top + y) + dirty.left, patch->Row(y), static_cast<size_t>(w) * 4);
    if (device_->Present() != D3D_OK) {
      // The sprites are already finished, so the frame still counts as done; the next one is drawn
      // whole.
      ForgetShown();
      return true;
    }
  } else {
    CDIBitmap patch;
    if (!patch.Create(w, h, 1, false, false)) return false;
    uint32_t* bits = patch.Bits(0);
    bool dimmed = false;
    auto bandAndDim = [&] {
      BandAndDim(bits, w, h, dirty.top);
      dimmed = true;
    };
    finishAll([&](int32_t i, int32_t ox, int32_t oy) {
      // Notes run in index order, so the first painted sprite above the scene layers triggers band
      // and dim. If there is none, the call after the loop does it.
      if (i >= SCENE_LAYER_COUNT && !dimmed) bandAndDim();
      return Sprites[i]->PaintFrame(ox, oy, &patch, lx, ly);
    });
    if (!dimmed) bandAndDim();
    uint32_t* frame = backBuffer_->Bits(0);
    for (int32_t y = 0; y < h; ++y)
      std::memcpy(frame + static_cast<size_t>(dirty.top + y) * SCREEN_WIDTH + dirty.left,
                  bits + static_cast<size_t>(y) * w, static_cast<size_t>(w) * 4);
  }
  PresentFramePart(dirty.left, dirty.top, dirty.right, dirty.bottom);
  KeepShown(true);
  // Only Direct3D presents by swapping, so only there must the next partial frame know which
  // rectangle of the back buffer is out of date.
  backKnown_ = Direct3DMode != 0;
  backStale_[0] = dirty.left, backStale_[1] = dirty.top, backStale_[2] = dirty.right, backStale_[3] = dirty.bottom;
  ++FramesPartlyComposed;
  return true;
}

// Makes the next frame a whole one and the next partial one copy all rows of the shown frame.
void CDIB::ForgetShown() {
  shownValid_ = false;
  backKnown_ = false;
}

void CDIB::KeepShown(bool split) {
  // A frame drawn unsplit has no notes of its own to compare with later.
  if (!split) return ForgetShown();
  shownValid_ = true;
  // Read again, because painting into the back buffer has raised the generation since StepSprites
  // noted it.
  note_.target = backBuffer_ ? backBuffer_->Generation() : 0;
  shownNote_ = note_;
  shownNotes_.swap(notes_);
}

// Blocks in steps of 100 ms while the device is away. After a reset it returns false, which drops
// this frame; the next call tests the device afresh.
bool CDIB::DeviceReadyForFrame() {
  HRESULT state = device_->TestCooperativeLevel();
  while (state != D3D_OK) {
    if (!device_->IsUsable()) {
      Direct3DLost = 1;
      return false;
    }
    if (state == D3DERR_DEVICENOTRESET) {
      ReleaseForReset();
      ResetDevice();
      RestoreAfterReset();
      return false;
    }
    SleepMs(100);
    state = device_->TestCooperativeLevel();
  }
  return true;
}

void CDIB::CaptureFrame() {
  if (!FrameCapture) return;
  // 60 frames a second become 30 pictures, named by second and picture.
  if (FrameCaptureCount % 2 == 0) {
    // Count 62 gives picture 31, saved as 0001_01.bmp; odd counts save nothing.
    int32_t n = FrameCaptureCount / 2;
    char name[32];
    std::snprintf(name, sizeof name, "%04d_%02d.bmp", static_cast<int>(n / 30), static_cast<int>(n % 30));
    SaveScreenshot(name);
  }
  ++FrameCaptureCount;
}

bool CDIB::PresentDirect3D(bool advance) {
  if (frozen_) return true;
  if (!IsReady()) return false;
  // Comes before the frame is drawn, so the fresh flattened scene already shows in it.
  if (snapshotEnabled_) TakeSnapshot();
  if (!DeviceReadyForFrame()) return false;
  const bool split = SplitsFrame();
  if (split && (StepSprites(advance) || ComposeChanged(advance))) return true;
  // Dropped before drawing starts, so a return halfway leaves no notes that claim a complete
  // frame.
  ForgetShown();
  if (device_->Clear(0xFF000000u) != D3D_OK || device_->BeginScene() != D3D_OK) return true;
  DrawLayers(advance, split);
  DrawSprite(TOP_SPRITE, split, true);
  if (device_->EndScene() != D3D_OK || device_->Present() != D3D_OK) return true;
  PresentFrameToWindow();
  CaptureFrame();
  KeepShown(split);
  return true;
}

// Shows a ready-made picture in place of the sprites. Each row must hold at least SCREEN_WIDTH
// pixels, and the pitch may be larger.
bool CDIB::PresentPicture(const uint32_t* pixels, int32_t pitchBytes) {
  if (!pixels || pitchBytes < SCREEN_WIDTH * 4) return false;
  // The window is about to show something the sprite notes do not describe.
  ForgetShown();
  if (!WaitFrameTime(true)) return true;
  lastFrameTime_ = TickCount();
  if (frozen_) return true;
  if (!IsReady()) return false;
  auto row = [pixels, pitchBytes](int32_t y) {
    return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) +
                                             static_cast<size_t>(y) * static_cast<size_t>(pitchBytes));
  };
  if (!Direct3DMode) {
    uint32_t* bits = backBuffer_->Bits(0);
    if (!bits) return false;
    // The caller may have drawn straight into the back buffer; then there is nothing to copy.
    if (bits != pixels) CopyScreen(bits, SCREEN_WIDTH * 4, pixels, pitchBytes);
    PresentFrameToWindow();
    return true;
  }
  if (!DeviceReadyForFrame()) return false;
  // A picture the device did not take is not shown: the caller hears so.
  if (device_->SetRenderTarget(nullptr) != D3D_OK || device_->BeginScene() != D3D_OK) return false;
  for (int32_t y = 0; y < SCREEN_HEIGHT; ++y)
    std::memcpy(device_->TargetRow(y), row(y), static_cast<size_t>(SCREEN_WIDTH) * 4);
  if (device_->EndScene() != D3D_OK || device_->Present() != D3D_OK) return false;
  PresentFrameToWindow();
  CaptureFrame();
  return true;
}

// The frame is always composed at 1024x600; the main window scales it into the
// letterbox, so the sprites are drawn at scale 1 from the frame's corner.
void CDIB::DrawLayers(bool advance, bool split) {
  // Stops before TOP_SPRITE, which PresentDirect3D draws afterwards with advancing forced on.
  for (int32_t i = 0; i < TOP_SPRITE; ++i) DrawSprite(i, split, advance);
}

int32_t CDIB::ResetDevice() { return device_ ? device_->Reset() : 0; }

// A reset needs every sprite drawer gone; the capture layer's render target
// would come back blank anyway, so it goes with its sprite.
void CDIB::ReleaseForReset() {
  ForgetShown();
  if (HoldsRenderTarget(Sprites[CAPTURE_LAYER])) Sprites[CAPTURE_LAYER]->Release();
  for (CDIBSprite* s : Sprites)
    if (s) s->ReleaseDeviceObjects();
}

void CDIB::RestoreAfterReset() {
  for (CDIBSprite* s : Sprites)
    if (s) s->RestoreDeviceObjects();
}

// Freezing only sets a flag that makes frames return early. Thawing in Direct3D mode blocks until
// the device answers again or proves unusable.
void CDIB::Freeze(bool on) {
  if (on) {
    frozen_ = 1;
    return;
  }
  if (Direct3DMode && device_ && device_->TestCooperativeLevel() != D3D_OK) {
    for (;;) {
      if (!device_->IsUsable()) {
        Direct3DLost = 1;
        break;
      }
      HRESULT state = device_->TestCooperativeLevel();
      if (state == D3D_OK) {
        // Objects are restored only once the device reports itself ready; a reset that did not
        // take is tried again on the next round.
        RestoreAfterReset();
        break;
      }
      if (state == D3DERR_DEVICENOTRESET) {
        ReleaseForReset();
        ResetDevice();
      }
      SleepMs(100);
    }
  }
  frozen_ = 0;
  // What was shown before the freeze is no basis for a partial frame, so the next one is whole.
  ForgetShown();
}

void CDIB::RequestSnapshot(bool enable, int32_t layer) {
  if (Direct3DMode) {
    // Switching off brings the live scene back: the last flattened copy would
    // otherwise stand frozen in place of the slots.
    if (!enable && snapshotEnabled_) {
      ShowSlotSprites(true);
      if (HoldsRenderTarget(Sprites[CAPTURE_LAYER])) Sprites[CAPTURE_LAYER]->Release();
    }
    snapshotEnabled_ = enable;
    snapshotLayer_ = layer;
    return;
  }
  // GDI mode has no snapshots; the request just releases the sprite of the named layer.
  if (layer >= 0 && layer < SPRITE_COUNT && Sprites[layer]) Sprites[layer]->Release();
}

// Shows the scene layers flattened into the capture layer in place of the
// eight slot sprites. The capture layer keeps the rendered scene: its page is a
// render target, which is never locked, so nothing is copied over it.
bool CDIB::TakeSnapshot() {
  CDIBSprite* capture = Sprites[CAPTURE_LAYER];
  if (!capture) return false;
  auto showSlots = ShowSlotSprites;
  CDIBSprite* layer = snapshotLayer_ >= 0 && snapshotLayer_ < SPRITE_COUNT ? Sprites[snapshotLayer_] : nullptr;
  // The slots must be visible while the scene is rendered, as the previous snapshot hid them.
  showSlots(true);
  if (layer) layer->Show(false);
  capture->CreateBox(SCREEN_WIDTH, SCREEN_HEIGHT, 1, false, true);
  // Hidden during rendering, so the layer does not draw itself into its own page.
  capture->Show(false);
  if (capture->RenderScene(true) != D3D_OK) {
    // On failure the live scene comes back: both layers are released, snapshots are switched off
    // and the slots are shown.
    capture->Release();
    if (layer) layer->Release();
    snapshotEnabled_ = false;
    showSlots(true);
    return false;
  }
  showSlots(false);
  capture->Show(true);
  return true;
}

void SaveScreenshot(const char* fileName) {
  const uint32_t* frame = Display ? Display->FrameBits() : nullptr;
  if (!frame || !fileName) return;
  std::vector<uint32_t> shown;
  try {
    // Starts as zeros, so areas the shake uncovers stay black.
    shown.assign(static_cast<size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT, 0u);
  } catch (const std::bad_alloc&) {
    return;
  }
  if (Direct3DMode) {
    // A Direct3D frame already contains the shake, so it is copied as it is.
    std::memcpy(shown.data(), frame, shown.size() * 4);
  } else {
    // GDI: the window shows the back buffer moved by the shake.
    int32_t ox = Letterbox ? Letterbox->left : 0, oy = Letterbox ? Letterbox->top : 0;
    for (const PaintBlit& b : GdiPaintBlits(Display->ShakeX, Display->ShakeY, SCREEN_WIDTH, SCREEN_HEIGHT)) {
      if (b.black) continue;
      for (int32_t y = 0; y < b.h; ++y) {
        // Blits are in window coordinates; taking off the letterbox corner gives picture
        // coordinates. Rows above or below the picture are dropped, and a piece that sticks out
        // sideways is left out whole.
        int32_t dy = b.dy - oy + y, dx = b.dx - ox;
        if (dy < 0 || dy >= SCREEN_HEIGHT || dx < 0 || dx + b.w > SCREEN_WIDTH) continue;
        std::memcpy(&shown[static_cast<size_t>(dy) * SCREEN_WIDTH + dx],
                    frame + static_cast<size_t>(b.sy + y) * SCREEN_WIDTH + b.sx, static_cast<size_t>(b.w) * 4);
      }
    }
  }
  WriteScreenBmp(fileName, shown.data());
}

void WriteScreenBmp(const char* fileName, const uint32_t* pixels) {
  if (fileName && pixels) WriteBmp24(fileName, pixels, SCREEN_WIDTH * 4, SCREEN_WIDTH, SCREEN_HEIGHT, false);
}
