// The engine's text: glyphs drawn into 32-bit pages, the message layout (wrapping,
// hanging indent, line-end brackets, ruby, control codes, a wait after every
// full-width character) and one-line labels. Works on plain pages; the sprite
// operations are thin wrappers around it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "settings/globals.h"  // LogicalFont

class CDIBSprite;
class CDIBitmap;
class CGlyphFont;
struct CMemoryDC;
struct GlyphBitmap;

// A page of pixels: bytes B, G, R, A; rows top-down, `pitch` bytes apart.
struct TextPage {
  uint8_t* bits = nullptr;
  int32_t width = 0, height = 0, pitch = 0;
};

// The opening brackets that start a hanging indent and the closing ones that may
// stand in the last column: two bytes each, NUL-terminated.
extern char IndentBrackets[1024];
extern char KinsokuBrackets[1024];

// The engine's own lead-byte test (0x81..0xA0, 0xC0..0xFC).
bool IsLeadByte(uint8_t b);
// Whether the two-byte character at `ch` is one of IndentBrackets (opening) or
// KinsokuBrackets (closing).
bool IsBracket(bool opening, const char* ch);

// The settings and debug switches the text reads.
struct TextStyle {
  int32_t fontRim = 0;  // 0 automatic, 1 never, 2 always
  int32_t windowAlpha = 128;
  int32_t readedLumi = 128;   // grey of read text
  int32_t readedLumi2 = 128;  // grey of its rim
  uint8_t backgroundOff = 0;  // debug: no backgrounds, opaque rims
  uint8_t debugMode = 0;
};
// The live values.
TextStyle CurrentTextStyle();
bool RimRequired(const TextStyle& style);

// Glyph grey level and rim colour (0x00RRGGBB) of a text colour: 0xFFFFFF in the
// low 24 bits is unread text (white on black rims), anything else read text.
struct TextColours {
  uint8_t grey;
  uint32_t rim;
};
TextColours ChooseTextColours(uint32_t colour, const TextStyle& style);

// Writes a glyph's box at (left, top) of the page: grey = level * 4L / 256, alpha
// 0xFF from L = 32, 0x80 below, L = 0 transparent black. Columns left of `clipLeft`
// and pixels off the page stay untouched.
void DrawGlyphPixels(const TextPage& page, uint8_t grey, const GlyphBitmap& glyph, int32_t left, int32_t top,
                     int32_t clipLeft);
// One character (`ch`: a lead byte and its trail, or one byte) with its cell's top
// left at (x, y); the baseline lies at y + ascent. False when the font has no glyph.
bool DrawGlyph(const TextPage& page, CGlyphFont& font, const char* ch, uint8_t grey, int32_t x, int32_t y);
// An outline round the solid glyph pixels of the box (x, y, w, h): each blank
// 4-neighbour of a pixel with alpha 0xFF becomes `colour` with alpha 0x80 (0xFE
// with `backgroundOff`). Only the box's inner pixels spread; nothing off the page.
void DrawRim(const TextPage& page, uint32_t colour, int32_t x, int32_t y, int32_t w, int32_t h,
             bool backgroundOff);

// Labels: one line, 14 pixels per byte, 32 high.
constexpr int32_t kLabelHeight = 32;
int32_t LabelWidth(const char* text);
// Draws a label into a cleared page of LabelWidth x kLabelHeight (no font: blank).
void RenderLabelText(const TextPage& page, const char* text, const LogicalFont* font, uint32_t colour,
                     const TextStyle& style);

// What the layout reads from a message text sprite and writes back to it.
struct MessageText {
  char* text = nullptr;  // NUL-terminated; the layout cuts it (overflow, bad codes)
  const LogicalFont* font = nullptr;  // null: laid out, nothing drawn
  uint32_t colour = 0xFFFFFF;
  int32_t charLimit = 10000;
  int32_t advance = 28;
  int32_t lineHeight = 36;  // used while the advance is 28 or less
  int32_t columns = 0, lines = 0;
  uint8_t autoIndent = 0;
  int32_t x = 0, y = 0;  // where the text starts on the page
  int32_t textEndX = 0, textEndY = 0;
  int32_t indentColumn = -1;
};

// Called after every full-width character drawn with the remaining wait in
// frames; it may set the wait to 0 so that the rest shows at once.
using TextWaitFn = void (*)(int32_t* wait);

// What the layout calls out to besides the page.
struct TextEnvironment {
  TextStyle style;
  LogicalFont rubyFont;               // the small message font
  TextWaitFn wait = nullptr;          // per-character wait
  void (*endSkip)() = nullptr;        // overflow in debug mode ends skipping
};
// The live environment: settings, the small message font, the registered wait.
TextEnvironment CurrentTextEnvironment();
// The script engine registers its per-character wait here.
void SetTextWaitCallback(TextWaitFn wait);

// Where the layout draws: a plain page, or a picture locked around each character
// (a character whose lock fails is not drawn).
struct TextTarget {
  TextPage page;  // used as it is while `lock` is null
  bool (*lock)(void* context, TextPage* page) = nullptr;
  void (*unlock)(void* context) = nullptr;
  void* context = nullptr;
};

// Lays `text` out into the target (null: nothing is laid out, false). `wait`
// frames after each full-width character; `indent` the hanging-indent column
// carried in (-1 none); `shift`: the text starts the page, so characters landing
// on the indent column move one column right.
bool LayOutMessage(MessageText& text, const TextTarget* target, int32_t wait, int32_t indent, bool shift,
                   const TextEnvironment& env);
bool LayOutMessage(MessageText& text, const TextPage* page, int32_t wait, int32_t indent, bool shift,
                   const TextEnvironment& env);

// The argument record of CDIBSprite::DrawMessage.
struct tagTEXT_DRAW {
  CDIBSprite* sprite;  // the message text sprite
  CMemoryDC* dc;       // unused: glyphs come from the sprite's font
  CDIBitmap* target;   // the picture drawn into; (CDIBitmap*)-1 or null: none
  int32_t wait;
  int32_t indent;
  uint8_t shift;
};

// Copies `in` to `out` (at most outSize bytes with the NUL) with "●名●" replaced
// by `name` and "▲氏▲" by `family`; the copy stops whole characters short of the
// end. Returns the length written.
size_t ExpandNamePlaceholders(char* out, size_t outSize, const char* in, const char* name, const char* family);

// Tests and tools: sees every character drawn (ruby included) with the top left of
// its cell and its code (lead << 8 | trail, or the byte).
struct DrawnChar {
  int32_t x, y;
  uint32_t code;
  bool ruby;
};
void SetTextDrawHook(std::function<void(const DrawnChar&)> hook);
