// CDIB: the display device. It draws either through the Direct3D stand-in
// (platform/render.h) or into a GDI back buffer, paces the frames, keeps the
// scroll and the shake, composes the sprites of `Sprites` in table order into
// one 1024x600 frame and has the main window show it.
#pragma once
#include <cstdint>
#include <vector>

constexpr int SCREEN_WIDTH = 1024;
constexpr int SCREEN_HEIGHT = 600;

class CDIBitmap;
class CRenderDevice;
struct SpriteFrameNote;

// What a frame reads besides the sprites; zeroed and without padding, so that
// notes compare as bytes.
struct DisplayFrameNote {
  uint64_t target;  // GDI: generation of the back buffer as last composed
  int32_t direct3d, scroll, shakeX, shakeY, bandTop, bandBottom, dim, dark, mmx;
  int32_t letterbox, letterboxLeft, letterboxTop, letterboxRight, letterboxBottom;
  float scaleX, scaleY;
};
static_assert(sizeof(DisplayFrameNote) == 8 + 14 * 4 + 2 * 4, "no padding in a display note");

class CDIB {
 public:
  CDIB();
  ~CDIB();
  CDIB(const CDIB&) = delete;
  CDIB& operator=(const CDIB&) = delete;

  // Opens the device for the main window; `gdi` asks for the software back buffer.
  bool Init(void* window, bool gdi);
  void Release();
  bool IsReady();
  bool IsDeviceWindowed() const { return true; }
  // Stores the window-mode flag; the size and depth are not used.
  bool SetWindowed(uint8_t window, int32_t width = 0, int32_t height = 0, int32_t depth = 0);
  uint8_t IsWindowed() const { return windowed_; }
  void* Window() const { return window_; }
  CDIBitmap* BackBuffer() const { return backBuffer_; }
  CRenderDevice* Device() const { return device_; }

  void SetScroll(int32_t position);
  int32_t Scroll() const { return scroll_; }
  void SetScrollTarget(int32_t target) { scrollTarget_ = target; }
  int32_t ScrollTarget();
  void SetScrollStep(int32_t step) { scrollStep_ = step; }
  int32_t ScrollStep();
  void SetShakeX(int32_t x) { ShakeX = x; }
  void SetShakeY(int32_t y) { ShakeY = y; }
  int32_t ShakeX = 0, ShakeY = 0;

  // One frame: pacing, scroll, the sprites, presenting.
  bool RunFrame(bool advance, bool waitFullFrame);
  bool PresentDirect3D(bool advance);
  // split: the sprites were stepped by StepSprites and only paint and finish.
  void DrawLayers(bool advance, bool split = false);
  int32_t ResetDevice();
  void Freeze(bool on);
  bool IsFrozen() const { return frozen_ != 0; }
  void RequestSnapshot(bool enable, int32_t layer);
  bool TakeSnapshot();

  // The picture the main window shows: 1024x600 pixels (B, G, R, A), pitch 1024.
  const uint32_t* FrameBits() const;

  // Shows one whole 1024x600 picture (B, G, R, A; rows top-down, `pitchBytes`
  // apart) as the frame in either mode, in place of the sprites: the frame is
  // paced as RunFrame paces it, the picture becomes what FrameBits() gives and
  // the window shows it (GDI with the shake, as always). No sprite advances.
  // False when the display is not ready; while frozen nothing is shown.
  bool PresentPicture(const uint32_t* pixels, int32_t pitchBytes = SCREEN_WIDTH * 4);

 private:
  bool CreateDirect3D();
  bool WaitFrameTime(bool waitFullFrame);
  // Direct3D: waits out a lost device; false when this frame may not draw.
  bool DeviceReadyForFrame();
  // Direct3D: the frame capture of a presented frame.
  void CaptureFrame();
  void AdvanceScroll();
  bool ComposeGdi();
  // The frame skip. SplitsFrame: this frame's sprites can be stepped apart from
  // their painting, so the frame can be compared with the one shown.
  // StepSprites steps them and notes what their paint will read; true when that
  // is what the shown frame read, and then it has also finished their frame.
  // DrawSprite draws one sprite whole, or only paints and finishes it after
  // StepSprites. KeepShown remembers the presented frame's notes.
  bool SplitsFrame() const;
  bool StepSprites(bool advance);
  void DrawSprite(int32_t index, bool split, bool advance);
  void KeepShown(bool split);
  void ForgetShown();
  // After StepSprites found changes: composes only the rectangle where they lie
  // (in a patch, then put in place), when every sprite painted there paints
  // the same pixels wherever the patch starts; then presents. False: nothing
  // was done, compose the whole frame.
  bool ComposeChanged(bool advance);
  // Around a device reset: what lives in the default pool goes, then comes back.
  void ReleaseForReset();
  void RestoreAfterReset();

  CDIBitmap* backBuffer_ = nullptr;
  void* window_ = nullptr;
  uint8_t windowed_ = 0;
  uint32_t lastFrameTime_ = 0;
  CRenderDevice* device_ = nullptr;
  int32_t scroll_ = 0, scrollTarget_ = 0, scrollStep_ = 0;
  uint8_t frozen_ = 0;
  bool snapshotEnabled_ = false;
  int32_t snapshotLayer_ = -1;
  // The frame skip: the notes of this frame and of the shown one.
  std::vector<SpriteFrameNote> notes_, shownNotes_;
  DisplayFrameNote note_{}, shownNote_{};
  bool shownValid_ = false;
  // Direct3D, after a frame composed in part: the back buffer holds the shown
  // frame but for this rectangle (left, top, right, bottom).
  bool backKnown_ = false;
  int32_t backStale_[4] = {};
  std::vector<uint8_t> stepped_;  // per sprite: StepSprites stepped it to paint
};

extern CDIB* Display;
// 1 while Direct3D draws (set by CDIB::Init).
extern uint8_t Direct3DMode;
// The processor has MMX (set at start-up); selects the second rule of each blend.
extern uint8_t MmxEnabled;
// Frame capture of the script: every second presented frame becomes a picture.
extern uint8_t FrameCapture;
extern int32_t FrameCaptureCount;
// A frame whose paint would read just what the shown frame's paint read is
// neither composed nor presented; its sprites still step. On unless the
// environment sets KALENO_FRAME_SKIP=0. FramesSkipped counts those frames.
extern uint8_t FrameSkipEnabled;
extern uint64_t FramesSkipped;
// Frames of which only the changed part was composed.
extern uint64_t FramesPartlyComposed;

// What a frame reads from the game state and the input words. The script engine
// installs these once it runs; without them no band, dim, slot list or key wait.
struct DisplayGameLink {
  uint8_t (*flag)(int32_t index) = nullptr;           // game flag F<index>
  int32_t (*slotToObject)(int32_t slot) = nullptr;    // sprite of a layer slot
  bool (*decidePressed)() = nullptr;                  // INPUT_DECIDE among the pressed bits
  void (*clearDecideHeld)() = nullptr;                // clears INPUT_DECIDE from the held bits
  bool (*backgroundOff)() = nullptr;                  // the debug switch that hides backgrounds
};
void SetDisplayGameLink(const DisplayGameLink& link);
const DisplayGameLink& GameLink();

// What a wait inside the frame needs of the interpreter: frames go on through its
// pump, so the program keeps answering. The interpreter installs these when it is
// made; `running` is false while none exists.
struct DisplayInterpreterLink {
  bool (*running)() = nullptr;    // an interpreter exists
  void (*pumpFrame)() = nullptr;  // one frame of its pump
  void (*endSkip)() = nullptr;    // ends skip mode
};
void SetDisplayInterpreterLink(const DisplayInterpreterLink& link);
const DisplayInterpreterLink& InterpreterLink();

// Writes the window's current picture (the frame as the window shows it, shake
// included) as a 24-bit BMP. Failures are silent.
void SaveScreenshot(const char* fileName);
// 1024x600 top-down pixels (B, G, R, A) as a bottom-up 24-bit BMP of 1,843,254 bytes.
void WriteScreenBmp(const char* fileName, const uint32_t* pixels);
