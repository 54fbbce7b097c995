/*
 * Lays out and draws Shift-JIS text into 32-bit pixel pages, as wrapped messages with indents,
 * ruby and control codes or as single-line labels. LayOutMessage walks a message character by
 * character, moves a pen relative to the message's corner and passes each visible character to
 * DrawCell, which locks the page, draws glyph and rim, and unlocks it again before the wait
 * callback runs. RenderLabelText instead draws a whole label on a page its caller holds ready. The
 * draw hook and the registered wait function are shared state; the wait function is copied when
 * CurrentTextEnvironment is called, so it has to be registered before that.
 */
#include "graphics/text.h"

#include "graphics/dib.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "files/system_error.h"
#include "platform/glyphs.h"
#include "platform/sjis.h"
#include "settings/host.h"
#include "settings/settings.h"

// Both lists hold two-byte characters back to back up to a zero byte. IsBracket compares them in
// pairs, so a single-byte entry would put every later pair out of step.
char IndentBrackets[1024] = "\x81\x75";   // 「
char KinsokuBrackets[1024] = "\x81\x76";  // 」

namespace {

// Where a layout gives up however many lines it was promised: far below any page.
constexpr int64_t kMaxLayoutY = 1 << 20;
// Pixels per byte of a label, not per character: a two-byte character takes 28.
constexpr int32_t kLabelCell = 14;
constexpr int32_t kRubyCell = 14;
constexpr int32_t kRubyNudge = 7;

TextWaitFn RegisteredWait = nullptr;
std::function<void(const DrawnChar&)> DrawHook;

// Joins 0x81 0x75 into 0x8175. The caller must have made sure that a lead byte is followed by its
// trail.
uint32_t CharCode(const char* ch) {
  auto b = static_cast<uint8_t>(ch[0]);
  return IsLeadByte(b) ? (b << 8 | static_cast<uint8_t>(ch[1])) : b;
}

bool IsFullWidthSpace(const char* ch) {
  return static_cast<uint8_t>(ch[0]) == 0x81 && static_cast<uint8_t>(ch[1]) == 0x40;
}

std::shared_ptr<CGlyphFont> FontOf(const LogicalFont& f) {
  return GetGlyphFont(f.face.c_str(), f.height, f.weight, f.italic);
}

// One character of a message, with its rim when the settings want one. The target
// is locked for this character only: the wait after it may present the picture.
void DrawCell(const TextTarget& target, CGlyphFont* font, const char* ch, uint32_t colour, int32_t advance,
              int32_t x, int32_t y, const TextStyle& style, bool ruby) {
  // The hook is told before the font is checked, so it sees the layout even when no glyphs can be
  // drawn.
  if (DrawHook) DrawHook({x, y, CharCode(ch), ruby});
  if (!font) return;
  TextPage page = target.page;
  // Without a lock function the page stored in the target is used as it is.
  if (target.lock && !target.lock(target.context, &page)) return;
  if (page.bits) {
    TextColours c = ChooseTextColours(colour, style);
    DrawGlyph(page, *font, ch, c.grey, x, y);
    // The rim comes after the glyph because DrawRim looks for the glyph's opaque pixels. An
    // advance of 28 gives a box of 43 by 30.
    if (RimRequired(style))
      DrawRim(page, c.rim, x, y, advance + advance / 2 + 1, advance + 2, style.backgroundOff);
  }
  if (target.lock && target.unlock) target.unlock(target.context);
}

std::shared_ptr<CGlyphFont> FontOf(const LogicalFont* f) { return f ? FontOf(*f) : nullptr; }

// Coordinates too far out for 32 bits stay far out instead of wrapping back onto the page.
int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Ruby after "$r" up to its closing "$": small characters from 14 pixels above the
// pen, which does not move; they neither count nor wait. Returns where the text goes on.
template <typename Draw>
char* DrawRuby(char* p, int64_t penX, int64_t penY, int32_t indent, const MessageText& t,
               const TextEnvironment& env, Draw& draw) {
  std::shared_ptr<CGlyphFont> small = FontOf(env.rubyFont);
  const int64_t sx = t.x, adv = t.advance;
  // The same rule as in LayOutMessage; the two must agree, or wrapped ruby would drift away from
  // its lines.
  const int64_t lh = adv > 28 ? 72 : t.lineHeight;
  const int64_t indentX = sx + indent * adv;
  const int64_t lastX = sx + (static_cast<int64_t>(t.columns) - 1) * adv;
  int64_t rx = penX, ry = penY - kRubyCell;
  while (*p) {
    if (rx >= lastX) {
      ry += lh;
      rx = sx;
    }
    // Ruby that lands exactly on the indent column moves one cell on. Without an indent (-1) that
    // spot lies one cell left of the text.
    if (rx == indentX) rx += adv;
    const auto r = static_cast<uint8_t>(*p);
    if (r == '$') return p + 1;
    if (IsLeadByte(r)) {
      if (!p[1]) break;
      draw(p, rx, ry, small.get(), true);
      rx += kRubyCell;
      p += 2;
      continue;
    }
    // Minus and plus shift the ruby pen by 7 pixels; other single bytes are passed over without
    // being drawn.
    if (r == '-') rx -= kRubyNudge;
    if (r == '+') rx += kRubyNudge;
    ++p;
  }
  // Ruby without a closing "$", or with a lead byte that lacks its trail, uses up the rest of the
  // text, so the layout ends there.
  return p + strlen(p);
}

}  // namespace

// Bytes 0xA1 to 0xBF count as single. The loops over text here use this test to step by one or two
// bytes, so a change to it moves every character boundary.
bool IsLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0xA0) || (b >= 0xC0 && b <= 0xFC); }

bool IsBracket(bool opening, const char* ch) {
  const char* set = opening ? IndentBrackets : KinsokuBrackets;
  size_t len = strnlen(set, sizeof IndentBrackets);
  // Stops before a lone byte at the end of the list.
  for (size_t i = 0; i + 1 < len; i += 2)
    if (set[i] == ch[0] && set[i + 1] == ch[1]) return true;
  return false;
}

bool RimRequired(const TextStyle& style) {
  // A fontRim of 0 leaves the choice to the window: a rim appears at alpha 64 or less. Values
  // other than 0 and 2 give none unless the background is off.
  return style.backgroundOff || style.fontRim == 2 || (style.fontRim == 0 && style.windowAlpha <= 64);
}

TextColours ChooseTextColours(uint32_t colour, const TextStyle& style) {
  // Only white is taken from the colour itself. Any other colour draws in the grey set by
  // readedLumi, with a rim of three equal parts: 0x40 gives 0x404040.
  if ((colour & 0xFFFFFF) == 0xFFFFFF) return {0xFF, 0x000000};
  auto grey = static_cast<uint8_t>(style.readedLumi);
  auto rim = static_cast<uint32_t>(static_cast<uint8_t>(style.readedLumi2));
  return {grey, rim << 16 | rim << 8 | rim};
}

void DrawGlyphPixels(const TextPage& page, uint8_t grey, const GlyphBitmap& glyph, int32_t left, int32_t top,
                     int32_t clipLeft) {
  if (!page.bits || glyph.levels.empty()) return;
  for (int32_t r = 0; r < glyph.blackBoxY; ++r) {
    int64_t py = static_cast<int64_t>(top) + r;
    if (py < 0 || py >= page.height) continue;
    uint8_t* row = page.bits + py * page.pitch;
    for (int32_t c = 0; c < glyph.rowBytes; ++c) {
      int64_t px = static_cast<int64_t>(left) + c;
      // Nothing left of clipLeft is touched, as empty glyph pixels erase and would eat into the
      // character before.
      if (px < clipLeft || px < 0 || px >= page.width) continue;
      unsigned level = glyph.levels[static_cast<size_t>(r) * glyph.rowBytes + c];
      uint8_t* p = row + px * 4;
      if (level == 0) {
        // Empty pixels are cleared, so drawing over an old character leaves none of it inside the
        // new glyph's box.
        p[0] = p[1] = p[2] = p[3] = 0;
        continue;
      }
      // Level 64 gives the full grey and 32 about half of it: 255 * 4 * 32 / 256 is 127.
      auto g = static_cast<uint8_t>(grey * 4u * level / 256u);
      p[0] = p[1] = p[2] = g;
      p[3] = level >= 32 ? 0xFF : 0x80;
    }
  }
}

bool DrawGlyph(const TextPage& page, CGlyphFont& font, const char* ch, uint8_t grey, int32_t x, int32_t y) {
  const GlyphBitmap* g = font.Glyph(CharCode(ch));
  if (!g) return false;
  // y is the top of the cell, and originY counts upwards from the baseline: y 10, ascent 22 and
  // originY 20 put the first row at 12.
  DrawGlyphPixels(page, grey, *g, x + g->originX, y + font.Ascent() - g->originY, x);
  return true;
}

void DrawRim(const TextPage& page, uint32_t colour, int32_t x, int32_t y, int32_t w, int32_t h,
             bool backgroundOff) {
  if (!page.bits || w < 3 || h < 3) return;
  // The rim's alpha is 0xFE or 0x80 but not 0xFF, because the scan below takes 0xFF for glyph
  // pixels; an opaque rim would grow further rims from itself.
  const uint32_t rim = (colour & 0xFFFFFF) | (backgroundOff ? 0xFEu : 0x80u) << 24;
  // The inner pixels of the box that lie on the page spread; their neighbours are
  // then on the page or skipped.
  int64_t x0 = std::max<int64_t>(static_cast<int64_t>(x) + 1, 0);
  int64_t x1 = std::min<int64_t>(static_cast<int64_t>(x) + w - 2, page.width - 1);
  int64_t y0 = std::max<int64_t>(static_cast<int64_t>(y) + 1, 0);
  int64_t y1 = std::min<int64_t>(static_cast<int64_t>(y) + h - 2, page.height - 1);
  auto at = [&](int64_t px, int64_t py) { return page.bits + py * page.pitch + px * 4; };
  auto mark = [&](int64_t px, int64_t py) {
    if (px < 0 || py < 0 || px >= page.width || py >= page.height) return;
    uint8_t* p = at(px, py);
    // Only pixels that are wholly zero are marked, which keeps the soft edges of the glyph.
    if (p[0] | p[1] | p[2] | p[3]) return;
    p[0] = rim & 0xFF;
    p[1] = rim >> 8 & 0xFF;
    p[2] = rim >> 16 & 0xFF;
    p[3] = rim >> 24;
  };
  for (int64_t py = y0; py <= y1; ++py)
    for (int64_t px = x0; px <= x1; ++px) {
      if (at(px, py)[3] != 0xFF) continue;
      mark(px, py - 1);
      mark(px - 1, py);
      mark(px + 1, py);
      mark(px, py + 1);
    }
}

int32_t LabelWidth(const char* text) {
  size_t len = text ? strlen(text) : 0;
  // The cap on the length keeps the product within 32 bits. "AB" gives 2 * 14 + 4 = 32, and a null
  // text gives 4.
  return static_cast<int32_t>(std::min<size_t>(len, 1 << 20) * kLabelCell + 4);
}

void RenderLabelText(const TextPage& page, const char* text, const LogicalFont* font, uint32_t colour,
                     const TextStyle& style) {
  if (!text) return;
  std::shared_ptr<CGlyphFont> glyphs = FontOf(font);
  TextColours c = ChooseTextColours(colour, style);
  for (size_t i = 0; text[i];) {
    auto b = static_cast<uint8_t>(text[i]);
    // The place comes from the byte index, which matches LabelWidth.
    auto x = static_cast<int32_t>(std::min<size_t>(i, 1 << 20) * kLabelCell);
    if (IsLeadByte(b)) {
      if (!text[i + 1]) break;  // a lead byte without its trail ends the text
      if (DrawHook) DrawHook({x, 0, CharCode(text + i), false});
      if (glyphs) DrawGlyph(page, *glyphs, text + i, c.grey, x, 0);
      i += 2;
    } else {
      // Tabs and line breaks draw nothing but still take up their cell.
      if (b != '\t' && b != '\n' && b != '\r') {
        if (DrawHook) DrawHook({x, 0, b, false});
        if (glyphs) DrawGlyph(page, *glyphs, text + i, c.grey, x, 0);
      }
      i += 1;
    }
  }
  // One pass over the whole page, after all glyphs are in place.
  if (RimRequired(style)) DrawRim(page, c.rim, 0, 0, page.width, page.height, style.backgroundOff);
}

TextStyle CurrentTextStyle() {
  TextStyle s;
  s.fontRim = FontRim;
  s.windowAlpha = WindowAlpha;
  s.readedLumi = MessageReadedLumi;
  s.readedLumi2 = MessageReadedLumi2;
  s.backgroundOff = GameLink().backgroundOff && GameLink().backgroundOff();
  s.debugMode = DebugMode;
  return s;
}

void SetTextWaitCallback(TextWaitFn wait) { RegisteredWait = wait; }

TextEnvironment CurrentTextEnvironment() {
  TextEnvironment env;
  env.style = CurrentTextStyle();
  if (MainForm)
    env.rubyFont = MainForm->MessageFonts[3];
  else
    env.rubyFont = LogicalFont{FontName, 14, 400, false};
  env.wait = RegisteredWait;
  env.endSkip = [] {
    // The link is looked up when the callback runs, so one set later is still found.
    if (InterpreterLink().endSkip) InterpreterLink().endSkip();
  };
  return env;
}

void SetTextDrawHook(std::function<void(const DrawnChar&)> hook) { DrawHook = std::move(hook); }

// For a page already in memory: only the page is filled in, and the other overload does the work.
bool LayOutMessage(MessageText& t, const TextPage* page, int32_t wait, int32_t indent, bool shift,
                   const TextEnvironment& env) {
  if (!page) return false;
  TextTarget target;
  target.page = *page;
  return LayOutMessage(t, &target, wait, indent, shift, env);
}

// Returns false only for a null target. It may change the text in place, and it writes the pen's
// end and the indent column back to t so that a caller can carry on from there.
bool LayOutMessage(MessageText& t, const TextTarget* target, int32_t wait, int32_t indent, bool shift,
                   const TextEnvironment& env) {
  if (!target) return false;
  const int64_t adv = t.advance;
  const int64_t lh = adv > 28 ? 72 : t.lineHeight;
  const int64_t cols = t.columns, lines = t.lines;
  const int64_t sx = t.x, sy = t.y;
  // Pen offsets from (sx, sy); wide so that no text, however long, wraps them round.
  int64_t x = 0, y = 0;
  // Counts characters against charLimit, spaces included; control codes and ruby do not count.
  int32_t n = 0;
  char* p = t.text;
  std::shared_ptr<CGlyphFont> font = FontOf(t.font);
  auto draw = [&](const char* ch, int64_t px, int64_t py, CGlyphFont* f, bool ruby) {
    DrawCell(*target, f, ch, t.colour, t.advance, Clamp32(px), Clamp32(py), env.style, ruby);
  };
  auto pause = [&] {
    // The callback receives the address of wait, so it can change the value for the characters
    // that follow.
    if (env.wait) env.wait(&wait);
  };
  // A cell or line of zero pixels or less lays nothing out (it would divide by 0).
  if (adv <= 0 || lh <= 0) p = nullptr;

  while (p && *p && n < t.charLimit) {
    if (y / lh >= lines || y >= kMaxLayoutY) {
      if (t.autoIndent && env.style.debugMode) {
        ShowSystemError("SCRIPT", 1746, SJ("メッセージがあふれました"), "");
        if (env.endSkip) env.endSkip();
      }
      *p = 0;  // cut for good: laying the text out again stops here
      break;
    }
    const auto b = static_cast<uint8_t>(*p);
    if (b == '\n') {
      y += lh;
      x = indent == -1 ? 0 : indent * adv;
      ++p;
    } else if (b == '\r') {
      ++p;
    } else if (IsLeadByte(b)) {
      if (!p[1]) break;  // a lead byte without its trail ends the text
      const bool opening = IsBracket(true, p);
      const bool blank = IsFullWidthSpace(p);
      const int64_t col = x / adv;
      // The first opening bracket sets the indent to its own column; later ones find it set and
      // leave it.
      if (indent == -1 && opening && t.autoIndent) indent = static_cast<int32_t>(col);
      // An opening bracket hangs in the indent column itself, while other text moves one cell on
      // when shift is set. With a bracket in column 0, a wrapped line then starts in column 1,
      // below the text after the bracket.
      if (col == indent) {
        if (opening) {
          draw(p, sx + x, sy + y, font.get(), false);
          if (!blank) pause();
          ++n;
          x += adv;
          p += 2;
          continue;
        }
        if (shift) x += adv;
      }
      if (x / adv >= cols - 1) {
        // The last column holds only closing brackets (any character without the indent rules).
        if (IsBracket(false, p) || !t.autoIndent) {
          draw(p, sx + x, sy + y, font.get(), false);
          if (!blank) pause();
          ++n;
          p += 2;
        }
        // A character that was not drawn in the last column is not consumed either: the loop comes
        // back to it on the new line.
        y += lh;
        x = (indent != -1 && t.autoIndent) ? indent * adv : 0;
        if (*p == '\n') ++p;  // the wrap is the line break
        continue;
      }
      if (y / lh >= lines) continue;  // cut at the top of the loop
      // A full-width space moves the pen and counts, but is neither drawn nor waited for.
      if (!blank) {
        draw(p, sx + x, sy + y, font.get(), false);
        pause();
      }
      ++n;
      x += adv;
      p += 2;
    } else if (b == ' ') {
      ++n;
      x += adv / 2;
      ++p;
    } else if (b == '\\') {
      const char code = p[1];
      if (!code) break;  // a backslash at the very end ends the text
      if (code == 'n' || code == 'N') {
        y += lh;
        x = indent == -1 ? 0 : indent * adv;
      } else if (code != ' ') {
        const char detail[4] = {'[', code, ']', 0};
        ShowSystemError("SCRIPT", 1799, SJ("不正な制御コード"), detail);
        p[1] = ' ';  // reported once
      }
      p += 2;
    } else if (b == '$' && p[1] == 'r') {
      p = DrawRuby(p + 2, sx + x, sy + y, indent, t, env, draw);
    } else if (b == '$' && p[1] == 'n') {
      wait = 0;  // the rest of this text shows at once
      p += 2;
    } else if (b == '$') {
      ++p;  // the next byte stands for itself
    } else {
      // Single-byte characters take half a cell and do not pause. They do not wrap by themselves;
      // the next two-byte character does that.
      draw(p, sx + x, sy + y, font.get(), false);
      ++n;
      x += adv / 2;
      ++p;
    }
  }
  t.textEndX = Clamp32(sx + x);
  t.textEndY = Clamp32(sy + y);
  t.indentColumn = indent;
  return true;
}

size_t ExpandNamePlaceholders(char* out, size_t outSize, const char* in, const char* name, const char* family) {
  if (!out || outSize == 0) return 0;
  static const char kName[] = "\x81\x9C\x96\xBC\x81\x9C";    // "●名●"
  static const char kFamily[] = "\x81\xA3\x8E\x81\x81\xA3";  // "▲氏▲"
  size_t len = 0;
  // Appends whole pieces only, so a full buffer never ends in half a character.
  auto append = [&](const char* s, size_t n) {
    // Keeps one byte free for the terminator: with outSize 8 and 6 bytes written, one more byte
    // fits but a two-byte character does not.
    if (len + n >= outSize) return false;
    memcpy(out + len, s, n);
    len += n;
    return true;
  };
  // Stepping by whole characters keeps a placeholder from being matched at a trail byte.
  for (const char* p = in ? in : ""; *p;) {
    if (!IsLeadByte(static_cast<uint8_t>(*p))) {
      if (!append(p, 1)) break;
      ++p;
    } else if (!p[1]) {
      break;
    } else if (strncmp(p, kName, 6) == 0 || strncmp(p, kFamily, 6) == 0) {
      const char* with = strncmp(p, kName, 6) == 0 ? name : family;
      // A null name or family simply removes its placeholder; one that does not fit ends the
      // output before it.
      if (with && !append(with, strlen(with))) break;
      p += 6;
    } else {
      if (!append(p, 2)) break;
      p += 2;
    }
  }
  out[len] = 0;
  return len;
}
