// CDIBSprite: one drawable element of the screen, and `Sprites`, the fixed table
// whose index is the drawing order. A sprite holds a picture (pages of a BMP or
// PSD, shown as animation frames), a box, a label, a message text or rain, plus
// its drawing state: position with velocity and target, alpha with a fade,
// brightness, scale, and in Direct3D mode rotation, orbit and tiling.
#pragma once
#include <cstdint>

#include "graphics/dib.h"
#include "platform/render.h"

class CDIBitmap;
struct LogicalFont;
struct tagTEXT_DRAW;

constexpr int32_t SPRITE_COUNT = 410;
// Sprites 0-28 take the scroll and the shake; 29 and above are overlays.
constexpr int32_t SCENE_LAYER_COUNT = 29;
// The render target of scene captures and snapshots; never scrolled.
constexpr int32_t CAPTURE_LAYER = 20;
// Drawn last in Direct3D, always advancing.
constexpr int32_t TOP_SPRITE = 409;

// Tiling.
constexpr int32_t NOLOOP = 0;
constexpr int32_t LOOP = 1;
constexpr int32_t LOOP_X = 2;
// The point that stays put while scaling.
namespace ScaleAnchor {
constexpr int32_t DISPLAY_CENTER = 0;
constexpr int32_t OBJECT_UNDER = 1;
constexpr int32_t OBJECT_CENTER = 2;
}  // namespace ScaleAnchor
// The point a rotation turns about (the same words, other values).
namespace RotationCentre {
constexpr int32_t OBJECT_CENTER = 0;
constexpr int32_t OBJECT_UNDER = 1;
constexpr int32_t DISPLAY_CENTER = 2;
}  // namespace RotationCentre

constexpr int32_t EFFECT_NONE = 0;
constexpr int32_t EFFECT_RAIN = 3;
// Rain: 60 precomputed frames of one line per drop.
constexpr int32_t RAIN_FRAMES = 60;
constexpr int32_t RAIN_MAX_DROPS = 300;
using tagRAIN_VERTEX = RenderVertex;
// Draws left before rain shows its next frame; shared by all rain sprites.
extern int32_t RainCountdown;

// What one sprite's paint reads in a frame: two equal notes paint equal pixels.
// Made zeroed and without padding, so notes compare as bytes.
struct SpriteFrameNote {
  uint64_t generation;  // of the picture
  uint64_t picture;
  int32_t index, ox, oy, x, y, frame, alpha, brightness, mosaic, width, height, grey, hasAlpha;
  int32_t scaleAnchor, rotationCentre, tiling, vx, vy, orbitTilt, orbitRadiusX, orbitRadiusY;
  float scaleX, scaleY, angle, orbitAngle, orbitStep;
  // 1 when the paint puts whole texels on whole pixels, each pixel on its own,
  // so that it paints the same pixels into a part of the frame moved by whole
  // pixels. Either way the screen rectangle it may touch (right, bottom
  // outside); for a paint that is not exact, a bound wide enough for every
  // pixel its filter, its blocks or its tiles reach.
  int32_t exact, left, top, right, bottom;
  int32_t pad;  // always 0: the size stays a multiple of 8
};
static_assert(sizeof(SpriteFrameNote) == 16 + 27 * 4 + 5 * 4, "no padding in a frame note");

class CDIBSprite {
 public:
  CDIBSprite();
  ~CDIBSprite();
  CDIBSprite(const CDIBSprite&) = delete;
  CDIBSprite& operator=(const CDIBSprite&) = delete;

  // Making content; each releases the old content first (a picture already
  // loaded under the same name stays unless its pixels were changed).
  bool LoadImage(const char* fileName, bool inBackground);
  bool CreateBox(int32_t width, int32_t height, int32_t pages, bool opaqueBlack, bool renderTarget);
  // One page of alpha, sized by numbers from a script or a save: a box beyond
  // maxWidth x maxHeight (or empty) cannot be made, without asking for its
  // pages, in both drawing paths alike.
  bool CreateBoxWithin(int64_t width, int64_t height, int32_t maxWidth, int32_t maxHeight);
  bool SetText(const char* text, const LogicalFont* font, uint32_t colour, int32_t advance, int32_t lineHeight,
               int32_t columns, int32_t lines, bool autoIndent);
  bool CreateLabel(const char* text, const LogicalFont* font, uint32_t colour, int32_t advance, int32_t unused1,
                   int32_t unused2, bool autoIndent);
  bool CreateRain(int32_t drops, int32_t angle, int32_t framesPerStep, uint32_t colour);
  // Frees the content and resets the drawing state; keeps the position, alpha,
  // alpha target, brightness, size, colour and the text layout numbers.
  void Release();

  // Direct3D: the sprite drawer, around a device reset.
  void ReleaseDeviceObjects();
  bool RestoreDeviceObjects();

  bool IsReady();

  bool SetPos(int32_t x, int32_t y);
  bool SetVelocity(int32_t vx, int32_t vy);
  int32_t VelocityX();
  int32_t VelocityY();
  bool SetTarget(int32_t x, int32_t y);
  int32_t X();
  int32_t Y();
  bool SetAlpha(int32_t alpha);
  int32_t Alpha() const { return alpha_; }
  bool FadeTo(int32_t target, int32_t step);
  int32_t AlphaStep();
  bool SetBrightness(int32_t value);
  bool SetBrightnessStep(int32_t step);
  int32_t BrightnessStep();
  bool SetMosaic(int32_t strength);
  bool SetScale(float sx, float sy);
  float ScaleX();
  float ScaleY();
  bool SetScaleStep(float sx, float sy);
  bool SetScaleTarget(float sx, float sy);
  float ScaleStepX();
  float ScaleStepY();
  bool SetScaleAnchor(int32_t anchor);
  bool SetRotationCenter(int32_t centre);
  bool SetAngle(float degrees);
  float Angle();
  bool SetAngleTarget(float degrees);
  bool SetAngleStep(float degrees);
  float AngleStep();
  bool SetLoopSpeed(float speed);
  float LoopSpeed();
  bool SetTiling(int32_t mode);
  int32_t Tiling() const { return tiling_; }
  bool SetOrbit(float step, int32_t tilt);
  bool SetOrbitRadius(int32_t rx, int32_t ry);
  bool SetOrbitAngle(float degrees);
  int32_t Width();
  int32_t Height();
  bool Show(bool visible);
  bool IsVisible();
  bool SetHold(bool hold);
  bool Hold();
  bool SetFrame(int32_t frame);
  int32_t Frame();
  int32_t VisibleFrame();
  bool StopAnimation(bool stop);
  bool SetFrameTime(int32_t framesPerStep);
  bool AtLastFrame();
  int32_t LastFrame();
  bool SetGrey(bool grey);
  bool SetHasAlpha(bool hasAlpha);
  bool HasAlpha();
  CDIBitmap* Bitmap() const { return bitmap_; }
  void SetFont(const LogicalFont* font) { font_ = font; }
  int32_t TextEndX() const { return textEndX_; }
  int32_t TextEndY() const { return textEndY_; }
  bool SetEffect(int32_t) { return true; }
  int32_t StubZero(CDIBitmap*) { return 0; }

  // Picture operations.
  bool HitTest(int32_t px, int32_t py);
  // As HitTest, but where the picture is drawn: its scale and scale anchor
  // count (rotation and tiling do not).
  bool HitTestAsDrawn(int32_t px, int32_t py);
  bool CopyRect(CDIBitmap* source, int32_t sx, int32_t sy, int32_t sourcePage, int32_t targetPage, int32_t w,
                int32_t h);
  bool Tint(int32_t red, int32_t green, int32_t blue);
  bool AdjustHsv(int32_t hue, int32_t saturation, int32_t value);

  // Drawing (one frame). `target` null: the display's back buffer (GDI only);
  // the global scale and origin apply in Direct3D only.
  bool Draw(int32_t ox, int32_t oy, bool advance, CDIBitmap* target = nullptr, float gx = 1.0f, float gy = 1.0f,
            int32_t lx = 0, int32_t ly = 0);
  bool DrawDirect3D(int32_t ox, int32_t oy, bool advance, float gx, float gy, int32_t lx, int32_t ly);
  // Renders sprites 0-29 (not itself) into its render-target page 0.
  HRESULT RenderScene(bool advance);
  bool DrawEffect(int32_t ox, int32_t oy, bool advance);

  // The display's frame in three steps, so that a frame with nothing new to
  // show can leave the painting out: StepFrame makes the changes a draw makes
  // before it paints and notes what the paint will read (false: this frame
  // neither paints nor animates the sprite); PaintFrame paints (the display's
  // own target, no global scale); FinishFrame is the animation step after the
  // paint. A sprite whose draw cannot be split so says it with SplitsFrame.
  bool SplitsFrame() const { return !(Direct3DMode && visible_ && effect_ != EFFECT_NONE); }
  bool StepFrame(int32_t ox, int32_t oy, bool advance, SpriteFrameNote* note);
  // `target` (GDI) or the device's render target (Direct3D) holds the part of
  // the frame that starts at (-lx, -ly); null: the whole frame.
  bool PaintFrame(int32_t ox, int32_t oy, CDIBitmap* target = nullptr, int32_t lx = 0, int32_t ly = 0);
  void FinishFrame(bool advance);
  bool DrawRain();

  // What the text layout reads and writes.
  const char* Text() const { return text_; }
  char* MutableText() { return text_; }
  const LogicalFont* Font() const { return font_; }
  uint32_t Colour() const { return colour_; }
  int32_t CharLimit() const { return charLimit_; }
  void SetCharLimit(int32_t limit) { charLimit_ = limit; }
  int32_t Advance() const { return advance_; }
  int32_t LineHeight() const { return lineHeight_; }
  bool AutoIndent() const { return autoIndent_ != 0; }
  int32_t IndentColumn() const { return indentColumn_; }
  void SetIndentColumn(int32_t column) { indentColumn_ = column; }
  void SetTextEnd(int32_t x, int32_t y) { textEndX_ = x, textEndY_ = y; }
  const char* FileName() const { return fileName_; }
  // Rain: the frame shown and its first vertex.
  int32_t RainStep() const { return rainStep_; }
  const tagRAIN_VERTEX* RainVertices() const { return rainVertices_; }
  int32_t RainDrops() const { return drops_; }

  // Draws a label's text into a new picture (the text layout's part).
  void RenderLabel(const char* text, const LogicalFont* font, uint32_t colour);
  // Lays the message text sprite's text out into the target picture (graphics/text.h).
  bool DrawMessage(tagTEXT_DRAW draw);

 private:
  bool DrawGdi(int32_t ox, int32_t oy, CDIBitmap* target);
  // The parts of a draw: the state steps (false: no paint and no animation
  // step follow), and the paint, which only reads the sprite.
  bool StepGdi(int32_t ox, int32_t oy, CDIBitmap* target);
  void PaintGdi(int32_t ox, int32_t oy, CDIBitmap* target);
  bool StepDirect3D(bool advance);
  bool PaintDirect3D(int32_t ox, int32_t oy, float gx, float gy, int32_t lx, int32_t ly);
  // Direct3D: where the main picture goes at scale 1 (orbit, scale anchor and
  // offsets applied) and the point it turns about, relative to that place.
  void PlaceDirect3D(int32_t ox, int32_t oy, float* px, float* py, RenderVec2* pivot) const;
  // GDI, scaled: the top-left corner of the scaled page before it is cut to whole pixels.
  void PlaceScaledGdi(int32_t ox, int32_t oy, float* fx, float* fy) const;
  void NoteFrame(int32_t ox, int32_t oy, SpriteFrameNote* note) const;
  // A failed Direct3D draw through the driver's fault loses the device.
  bool CheckDrawFault(bool ok);
  // The per-frame steps of position, brightness, alpha, scale (and angle).
  void AdvanceState(bool direct3d);
  void StepAnimation();
  void ResetState();
  bool MakeDrawer();
  // The box that cannot be made: its box, and the sprite left empty.
  bool RefuseBox();
  // The current frame's alpha at a page pixel; false outside the page.
  bool OpaqueAt(int64_t dx, int64_t dy);
  // Holds a reference on the device while the sprite uses it.
  void UseDevice(CRenderDevice* device);
  void StoreFileName(const char* name);

  int32_t indentColumn_ = -1;
  CDIBitmap* bitmap_ = nullptr;
  char* text_ = nullptr;
  void* window_ = nullptr;
  const LogicalFont* font_ = nullptr;
  uint8_t visible_ = 0;
  int32_t x_ = 0, y_ = 0;
  int32_t vx_ = 0, vy_ = 0;
  int32_t targetX_ = 10000, targetY_ = 10000;
  int32_t alphaStep_ = 0, alphaTarget_ = 255;
  int32_t brightnessStep_ = 0, brightness_ = 255;
  int32_t alpha_ = 255;
  float scaleX_ = 1.0f, scaleY_ = 1.0f;
  int32_t mosaic_ = 0;
  int32_t width_ = 0, height_ = 0;
  uint32_t colour_ = 0;
  int32_t charLimit_ = 0;
  int32_t advance_ = 0;
  int32_t lineHeight_ = 0;
  int32_t frameCount_ = 1, frame_ = 0;
  uint8_t hold_ = 0, animating_ = 1;
  int32_t framesPerStep_ = 1, countdown_ = 1;
  char fileName_[256] = {};
  uint8_t grey_ = 0;
  uint8_t autoIndent_ = 0;
  int32_t textEndX_ = 0, textEndY_ = 0;
  uint8_t modified_ = 0;
  CRenderDevice* device_ = nullptr;
  CRenderSprite* drawer_ = nullptr;
  int32_t tiling_ = NOLOOP;
  int32_t scaleAnchor_ = ScaleAnchor::DISPLAY_CENTER;
  float scaleStepX_ = 0.0f, scaleStepY_ = 0.0f;
  float scaleTargetX_ = 1.0f, scaleTargetY_ = 1.0f;
  int32_t rotationCentre_ = RotationCentre::OBJECT_CENTER;
  float angle_ = 0.0f, angleTarget_ = 0.0f, angleStep_ = 0.0f;
  float loopSpeed_ = 0.0f;
  float orbitAngle_ = 90.0f, orbitStep_ = 0.0f;
  int32_t orbitTilt_ = 0;
  int32_t orbitRadiusX_ = 0, orbitRadiusY_ = 0;
  int32_t effect_ = EFFECT_NONE;
  CRenderVertexBuffer* rainBuffer_ = nullptr;
  tagRAIN_VERTEX* rainVertices_ = nullptr;
  int32_t drops_ = 0, rainAngle_ = 0, rainFramesPerStep_ = 0;
  int32_t startVertex_ = 0, rainStep_ = 0;
};

extern CDIBSprite* Sprites[SPRITE_COUNT];
// The start-up sequence makes all 410 sprites empty; the destroy handler deletes them.
void CreateSprites();
void DeleteSprites();
