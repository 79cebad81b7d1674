#include "platform/text/text_raster.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <map>
#include <tuple>

#include "platform/common/geometry.h"
#include "platform/common/pixels.h"

namespace platform::text {

namespace {

FT_Library Library() {
  static FT_Library library = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return library;
}

// The face fontconfig matches for a request, loaded once per name and style; null when
// there is none.
FT_Face FaceFor(const FontRequest& font) {
  using Key = std::tuple<std::string, bool, bool>;
  static std::map<Key, FT_Face> faces;
  const Key key{font.name, font.bold, font.italic};
  if (auto it = faces.find(key); it != faces.end()) return it->second;

  FT_Face face = nullptr;
  if (Library() && FcInit()) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(font.name.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, font.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, font.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* file = nullptr;
    int index = 0;
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      if (FT_New_Face(Library(), reinterpret_cast<const char*>(file), index, &face) != 0)
        face = nullptr;
    }
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
  }
  faces.emplace(key, face);
  return face;
}

// The next code point of UTF-8 text; a stray byte stands for itself.
char32_t NextCodePoint(const std::string& s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i++]);
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  char32_t c = extra == 3 ? b & 0x07 : extra == 2 ? b & 0x0F : extra == 1 ? b & 0x1F : b;
  for (; extra > 0 && i < s.size(); --extra) {
    const auto n = static_cast<unsigned char>(s[i]);
    if ((n & 0xC0) != 0x80) break;
    c = (c << 6) | (n & 0x3F);
    ++i;
  }
  return c;
}

struct Glyph {
  int left, top, width, height;
  std::vector<std::uint8_t> alpha;
};

// Each glyph of the line rendered at the face's size, placed along the pen with kerning,
// relative to the text's top-left corner, the baseline that far below it.
std::vector<Glyph> LayOut(FT_Face face, const std::string& text, int baseline) {
  std::vector<Glyph> glyphs;
  FT_Pos pen = 0;  // 26.6
  FT_UInt previous = 0;
  for (std::size_t i = 0; i < text.size();) {
    const FT_UInt index = FT_Get_Char_Index(face, NextCodePoint(text, i));
    if (previous && index && FT_HAS_KERNING(face)) {
      FT_Vector kern{};
      if (FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &kern) == 0) pen += kern.x;
    }
    previous = index;
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) continue;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) continue;
    const FT_Bitmap& bm = face->glyph->bitmap;
    if (bm.width > 0 && bm.rows > 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
      Glyph g{int((pen + 32) >> 6) + face->glyph->bitmap_left,
              baseline - face->glyph->bitmap_top,
              int(bm.width),
              int(bm.rows),
              {}};
      g.alpha.resize(std::size_t(g.width) * g.height);
      for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
          g.alpha[std::size_t(y) * g.width + x] = bm.buffer[std::ptrdiff_t(y) * bm.pitch + x];
      glyphs.push_back(std::move(g));
    }
    pen += face->glyph->advance.x;
  }
  return glyphs;
}

// The glyphs' coverage in one box round them all.
Coverage Combine(const std::vector<Glyph>& glyphs) {
  Coverage out;
  if (glyphs.empty()) return out;
  Bounds box;
  for (const Glyph& g : glyphs) box.Add(g.left, g.top, g.left + g.width, g.top + g.height);
  const int left = int(box.Left()), top = int(box.Top());
  out.left = left;
  out.top = top;
  out.width = int(box.Right()) - left;
  out.height = int(box.Bottom()) - top;
  out.alpha.assign(std::size_t(out.width) * out.height, 0);
  // Overlapping glyphs (italics lean into their neighbours) combine as if drawn one after
  // the other: 1 - (1 - a)(1 - b).
  for (const Glyph& g : glyphs)
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x) {
        std::uint8_t& a = out.alpha[std::size_t(g.top - top + y) * out.width + (g.left - left + x)];
        const int b = g.alpha[std::size_t(y) * g.width + x];
        a = std::uint8_t(a + b - (a * b + 127) / 255);
      }
  return out;
}

}  // namespace

Coverage Rasterise(const std::string& text, const FontRequest& font, int dpi) {
  FT_Face face = FaceFor(font);
  if (!face || text.empty()) return Coverage{};
  // Points to pixels at the screen's resolution, rounded: 9 points at 96 dpi are 12.
  const int pixels = std::max(1, (font.points * dpi + 36) / 72);
  if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels)) != 0) return Coverage{};
  // The text's top is the top of its cell: the baseline lies the ascender below it.
  const int baseline = int((face->size->metrics.ascender + 63) >> 6);
  return Combine(LayOut(face, text, baseline));
}

void DrawOnScreen(Port& port, std::int32_t x, std::int32_t y, const std::string& text,
                  const FontRequest& font) {
  const Coverage cov = Rasterise(text, font, port.ScreenDpi());
  if (cov.alpha.empty()) return;
  const std::int64_t left = std::int64_t{x} + cov.left, top = std::int64_t{y} + cov.top;
  // Text whose box lies beyond the 32-bit screen coordinates cannot be on any screen.
  if (left < INT32_MIN || top < INT32_MIN || left + cov.width > INT32_MAX ||
      top + cov.height > INT32_MAX)
    return;
  std::vector<Pixel> box(cov.alpha.size());
  port.ReadScreen(std::int32_t(left), std::int32_t(top), cov.width, cov.height, box.data(),
                  cov.width);
  for (std::size_t i = 0; i < box.size(); ++i) {
    const int a = cov.alpha[i];
    if (a != 0) box[i] = BlendOver(font.colour, box[i], a);
  }
  port.WriteScreen(std::int32_t(left), std::int32_t(top), cov.width, cov.height, box.data(),
                   cov.width);
}

}  // namespace platform::text
