// Gray glyph bitmaps for the engine's text, measured the way the Windows font
// engine measures them: fonts are sized by cell height (ascent + descent), glyphs
// come in 65 levels (0..64) with their black box, origin and cell increment.
// FreeType draws them; fontconfig maps the settings' face names to installed fonts.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct GlyphBitmap {
  int32_t blackBoxX = 0, blackBoxY = 0;  // size of the inked box in pixels
  int32_t originX = 0;    // left of the box, from the pen
  int32_t originY = 0;    // top of the box, above the baseline
  int32_t cellIncX = 0;   // pen advance
  int32_t rowBytes = 0;   // blackBoxX raised to a multiple of 4, as the Windows rows
  std::vector<uint8_t> levels;  // rowBytes * blackBoxY values, 0..64; empty for blanks
};

class CGlyphFont {
 public:
  CGlyphFont();
  ~CGlyphFont();
  CGlyphFont(const CGlyphFont&) = delete;
  CGlyphFont& operator=(const CGlyphFont&) = delete;

  // Face name in Shift-JIS; a positive cell height in pixels; weight 100..900
  // (700 bold); italic. An unknown face falls back to an installed Japanese font,
  // then to any font: false only when no font can be opened at all.
  bool Open(const char* faceSjis, int32_t cellHeight, int32_t weight, bool italic);
  void Release();
  bool IsOpen() const;

  int32_t Height() const { return height_; }
  int32_t Ascent() const { return ascent_; }
  int32_t Descent() const { return height_ - ascent_; }
  // The font actually used (UTF-8), and whether bold or italic are drawn by us.
  const std::string& Family() const { return family_; }
  bool SyntheticBold() const { return boldSim_; }
  bool SyntheticItalic() const { return italicSim_; }

  // `code` is a two-byte Shift-JIS character as lead << 8 | trail, or one byte.
  // Null when the fonts have no such glyph. The pointer is good until the next
  // call on this font.
  const GlyphBitmap* Glyph(uint32_t code);

  struct Face;  // one sized FreeType face; defined by the implementation

 private:
  std::unique_ptr<Face> main_, fallback_;
  bool fallbackTried_ = false;
  int32_t height_ = 0, ascent_ = 0;
  int32_t weight_ = 400;
  bool italic_ = false, boldSim_ = false, italicSim_ = false;
  std::string family_;
  struct Cache;
  std::unique_ptr<Cache> cache_;

  bool Render(Face& face, uint32_t unicode, GlyphBitmap* out) const;
};

// Fonts opened once and shared: the layout asks for its font per character.
std::shared_ptr<CGlyphFont> GetGlyphFont(const char* faceSjis, int32_t cellHeight, int32_t weight,
                                         bool italic);

// The installed family that stands for a face name (UTF-8) in the dialogs,
// matched as message text matches it: through fontconfig, for Japanese text.
// With `fixedPitch`, a font whose half-width characters share one advance (the
// full-width ones take two), so that columns line up. Empty without any font.
std::string MatchFaceFamily(const std::string& faceUtf8, bool fixedPitch);
