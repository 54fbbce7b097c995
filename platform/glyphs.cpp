#include "platform/glyphs.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/sjis.h"

namespace {

// Larger cells are no text the engine draws; the bound keeps bitmaps small.
constexpr int32_t kMaxCellHeight = 512;
// Glyphs kept per font before the cache starts again.
constexpr size_t kMaxCachedGlyphs = 4096;
// Fonts kept open by GetGlyphFont.
constexpr size_t kMaxOpenFonts = 32;
// The slant of a drawn italic: about 12 degrees, as FreeType's own oblique.
constexpr FT_Fixed kItalicShear = 0x0366A;

FT_Library Library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}

struct FontFile {
  std::string path;
  int index = 0;
  std::string family;
  // Every half-width character takes one advance (fontconfig's mono or dual).
  bool fixedPitch = false;
};

// Asks fontconfig for the best font of a pattern: `family` (may be empty), with
// Japanese coverage when `japanese`, weight and slant as the logical font asks,
// fixed pitch when `mono`.
bool MatchFont(const std::string& family, bool japanese, int32_t weight, bool italic, FontFile* out,
               bool mono = false) {
  FcPattern* pat = FcPatternCreate();
  if (!pat) return false;
  if (!family.empty()) FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  if (japanese) FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  if (mono) FcPatternAddInteger(pat, FC_SPACING, FC_MONO);
  FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(std::clamp(weight, 1, 1000)));
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pat, &result);
  FcPatternDestroy(pat);
  if (!match) return false;
  FcChar8* file = nullptr;
  bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
  if (ok) {
    out->path = reinterpret_cast<const char*>(file);
    int index = 0;
    out->index = FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch ? index : 0;
    FcChar8* fam = nullptr;
    out->family = FcPatternGetString(match, FC_FAMILY, 0, &fam) == FcResultMatch && fam
                      ? reinterpret_cast<const char*>(fam)
                      : "";
    int spacing = FC_PROPORTIONAL;
    out->fixedPitch = FcPatternGetInteger(match, FC_SPACING, 0, &spacing) == FcResultMatch && spacing >= FC_DUAL;
  }
  FcPatternDestroy(match);
  return ok;
}

// The first code point of a UTF-8 string that holds exactly one; else 0.
uint32_t SingleCodePoint(const std::string& s) {
  if (s.empty()) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t len = p[0] < 0x80 ? 1 : p[0] < 0xE0 ? 2 : p[0] < 0xF0 ? 3 : 4;
  if (len != s.size()) return 0;
  uint32_t cp = len == 1 ? p[0] : len == 2 ? p[0] & 0x1F : len == 3 ? p[0] & 0x0F : p[0] & 0x07;
  for (size_t i = 1; i < len; ++i) cp = cp << 6 | (p[i] & 0x3F);
  return cp == 0xFFFD ? 0 : cp;
}

uint32_t SjisCodeToUnicode(uint32_t code) {
  char bytes[2];
  size_t n = 0;
  if (code > 0xFF) bytes[n++] = static_cast<char>(code >> 8 & 0xFF);
  bytes[n++] = static_cast<char>(code & 0xFF);
  return SingleCodePoint(SjisToUtf8(std::string_view(bytes, n)));
}

}  // namespace

struct CGlyphFont::Face {
  FT_Face ft = nullptr;
  bool boldSim = false, italicSim = false;
  std::string family;
  ~Face() {
    if (ft) FT_Done_Face(ft);
  }
};

struct CGlyphFont::Cache {
  struct Entry {
    bool found = false;
    GlyphBitmap glyph;
  };
  std::unordered_map<uint32_t, Entry> glyphs;
};

namespace {

// Opens a font file at the size whose cell (ascent + descent of the Windows
// metrics) is `cellHeight` pixels; `ascent` gets the rounded ascent.
std::unique_ptr<CGlyphFont::Face> OpenSizedFace(const FontFile& file, int32_t cellHeight, int32_t weight,
                                                bool italic, int32_t* ascent, int32_t* cellOut) {
  FT_Library lib = Library();
  if (!lib) return nullptr;
  auto face = std::make_unique<CGlyphFont::Face>();
  if (FT_New_Face(lib, file.path.c_str(), file.index, &face->ft) != 0) {
    face->ft = nullptr;
    return nullptr;
  }
  FT_Face ft = face->ft;
  if (!FT_IS_SCALABLE(ft) || FT_Select_Charmap(ft, FT_ENCODING_UNICODE) != 0 || ft->units_per_EM == 0)
    return nullptr;
  long up = 0, down = 0;
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
      os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    up = os2->usWinAscent;
    down = os2->usWinDescent;
  } else {
    up = ft->ascender;
    down = -ft->descender;
  }
  if (up + down <= 0) {
    up = ft->units_per_EM * 7 / 8;
    down = ft->units_per_EM - up;
  }
  // A negative height asks for the em size itself, as a Windows logical font does.
  FT_F26Dot6 emSize;
  int32_t cell;
  if (cellHeight > 0) {
    cell = cellHeight;
    emSize = static_cast<FT_F26Dot6>((static_cast<int64_t>(cellHeight) * ft->units_per_EM * 64 + (up + down) / 2) /
                                     (up + down));
  } else {
    emSize = static_cast<FT_F26Dot6>(-cellHeight) * 64;
    cell = static_cast<int32_t>((static_cast<int64_t>(-cellHeight) * (up + down) + ft->units_per_EM / 2) /
                                ft->units_per_EM);
  }
  if (emSize < 64) emSize = 64;
  if (FT_Set_Char_Size(ft, 0, emSize, 72, 72) != 0) return nullptr;
  *ascent = static_cast<int32_t>((static_cast<int64_t>(up) * cell + (up + down) / 2) / (up + down));
  *cellOut = cell;
  bool faceBold = (ft->style_flags & FT_STYLE_FLAG_BOLD) != 0;
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF)
    faceBold = faceBold || os2->usWeightClass >= 600;
  face->boldSim = weight >= 600 && !faceBold;
  face->italicSim = italic && (ft->style_flags & FT_STYLE_FLAG_ITALIC) == 0;
  face->family = file.family.empty() && ft->family_name ? ft->family_name : file.family;
  return face;
}

}  // namespace

CGlyphFont::CGlyphFont() = default;
CGlyphFont::~CGlyphFont() { Release(); }

void CGlyphFont::Release() {
  main_.reset();
  fallback_.reset();
  fallbackTried_ = false;
  cache_.reset();
  height_ = ascent_ = 0;
  boldSim_ = italicSim_ = false;
  family_.clear();
}

bool CGlyphFont::IsOpen() const { return main_ != nullptr; }

bool CGlyphFont::Open(const char* faceSjis, int32_t cellHeight, int32_t weight, bool italic) {
  Release();
  if (cellHeight == 0 || cellHeight > kMaxCellHeight || cellHeight < -kMaxCellHeight) return false;
  std::string family = faceSjis ? SjisToUtf8(faceSjis) : std::string();
  // The named face (for Shift-JIS text, as the logical font's character set asks),
  // then any Japanese font, then any font at all.
  const std::string none;
  const struct {
    const std::string& family;
    bool japanese;
  } tries[] = {{family, true}, {none, true}, {none, false}};
  for (const auto& t : tries) {
    FontFile file;
    if (!MatchFont(t.family, t.japanese, weight, italic, &file)) continue;
    if ((main_ = OpenSizedFace(file, cellHeight, weight, italic, &ascent_, &height_))) break;
  }
  if (!main_) return false;
  weight_ = weight;
  italic_ = italic;
  boldSim_ = main_->boldSim;
  italicSim_ = main_->italicSim;
  family_ = main_->family;
  cache_ = std::make_unique<Cache>();
  return true;
}

bool CGlyphFont::Render(Face& face, uint32_t unicode, GlyphBitmap* out) const {
  FT_Face ft = face.ft;
  FT_UInt index = FT_Get_Char_Index(ft, unicode);
  if (index == 0) return false;
  if (FT_Load_Glyph(ft, index, FT_LOAD_NO_BITMAP) != 0) return false;
  FT_GlyphSlot slot = ft->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  FT_Pos advance = slot->advance.x;
  if (face.boldSim) {
    // Widen strokes sideways only: the cell height stays that of the font.
    FT_Pos strength = std::max<FT_Pos>(64, FT_MulFix(ft->units_per_EM, ft->size->metrics.y_scale) / 24);
    FT_Outline_EmboldenXY(&slot->outline, strength, 0);
    advance += (strength + 32) & ~63;
  }
  if (face.italicSim) {
    FT_Matrix shear = {0x10000, kItalicShear, 0, 0x10000};
    FT_Outline_Transform(&slot->outline, &shear);
  }
  *out = GlyphBitmap();
  out->cellIncX = static_cast<int32_t>((advance + 32) >> 6);
  if (slot->outline.n_points == 0) return true;  // a blank such as a space
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.width == 0 || bm.rows == 0) return true;
  // 256 coverage levels to the 65 of the Windows gray bitmaps.
  auto at = [&](int r, int c) -> uint8_t {
    return static_cast<uint8_t>((bm.buffer[static_cast<ptrdiff_t>(r) * bm.pitch + c] * 64u + 127) / 255);
  };
  // The black box is the inked part only: trim blank border rows and columns.
  int rows = static_cast<int>(bm.rows), cols = static_cast<int>(bm.width);
  int top = rows, bottom = -1, left = cols, right = -1;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      if (at(r, c) != 0) {
        top = std::min(top, r);
        bottom = std::max(bottom, r);
        left = std::min(left, c);
        right = std::max(right, c);
      }
  if (bottom < 0) return true;
  out->blackBoxX = right - left + 1;
  out->blackBoxY = bottom - top + 1;
  out->originX = slot->bitmap_left + left;
  out->originY = slot->bitmap_top - top;
  out->rowBytes = (out->blackBoxX + 3) & ~3;
  out->levels.assign(static_cast<size_t>(out->rowBytes) * out->blackBoxY, 0);
  for (int r = 0; r < out->blackBoxY; ++r)
    for (int c = 0; c < out->blackBoxX; ++c)
      out->levels[static_cast<size_t>(r) * out->rowBytes + c] =
at(top + r, left + c);
  return true;
}

const GlyphBitmap* CGlyphFont::Glyph(uint32_t code) {
  if (!main_) return nullptr;
  if (auto it = cache_->glyphs.find(code); it != cache_->glyphs.end())
    return it->second.found ? &it->second.glyph : nullptr;
  if (cache_->glyphs.size() >= kMaxCachedGlyphs) cache_->glyphs.clear();
  Cache::Entry& e = cache_->glyphs[code];
  uint32_t unicode = SjisCodeToUnicode(code);
  if (unicode != 0) {
    e.found = Render(*main_, unicode, &e.glyph);
    if (!e.found) {
      // A face without Japanese (a Latin face from the font dialog) borrows the
      // missing glyphs from a Japanese font of the same cell.
      if (!fallbackTried_) {
        fallbackTried_ = true;
        FontFile file;
        int32_t ascent = 0, cell = 0;
        if (MatchFont("", true, weight_, italic_, &file) && file.family != main_->family)
          fallback_ = OpenSizedFace(file, height_, weight_, italic_, &ascent, &cell);
      }
      if (fallback_) e.found = Render(*fallback_, unicode, &e.glyph);
    }
  }
  return e.found ? &e.glyph : nullptr;
}

std::shared_ptr<CGlyphFont> GetGlyphFont(const char* faceSjis, int32_t cellHeight, int32_t weight, bool italic) {
  struct Slot {
    std::string face;
    int32_t height, weight;
    bool italic;
    uint64_t used;
    std::shared_ptr<CGlyphFont> font;
  };
  static std::vector<Slot> slots;
  static uint64_t clock = 0;
  std::string face = faceSjis ? faceSjis : "";
  ++clock;
  for (Slot& s : slots)
    if (s.height == cellHeight && s.weight == weight && s.italic == italic && s.face == face) {
      s.used = clock;
      return s.font;
    }
  auto font = std::make_shared<CGlyphFont>();
  if (!font->Open(face.c_str(), cellHeight, weight, italic)) return nullptr;
  if (slots.size() >= kMaxOpenFonts)
    slots.erase(std::min_element(slots.begin(), slots.end(),
                                 [](const Slot& a, const Slot& b) { return a.used < b.used; }));
  slots.push_back({face, cellHeight, weight, italic, clock, font});
  return font;
}

std::string MatchFaceFamily(const std::string& faceUtf8, bool fixedPitch) {
  FontFile file;
  if (!fixedPitch) {
    // As message text opens its font: the face for Japanese text, else any font.
    if (MatchFont(faceUtf8, true, 400, false, &file) || MatchFont("", false, 400, false, &file)) return file.family;
    return {};
  }
  // The face when it has one pitch, else any Japanese font of one pitch, else
  // any such font; without one, the face's match (columns then only nearly line up).
  const struct {
    const char* family;
    bool japanese;
  } tries[] = {{faceUtf8.c_str(), true}, {"monospace", true}, {"monospace", false}};
  std::string first;
  for (const auto& t : tries) {
    if (!MatchFont(t.family, t.japanese, 400, false, &file, true)) continue;
    if (file.fixedPitch) return file.family;
    if (first.empty()) first = file.family;
  }
  return first;
}
