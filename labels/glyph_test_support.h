#pragma once

// Test support (included by tests only): the bundle's label fonts registered for the process,
// and FreeType's own rendering of a glyph, computed apart from the code under test.

#include <doctest/doctest.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <cmath>
#include <string>
#include <vector>

#include "platform/foundation/bundle.h"
#include "platform/text/font_registry.h"
#include "tests/support/test_paths.h"

namespace glyph_test {

inline platform::TextFont LabelFont(const char* name, double size) {
  static const auto bundle =
      platform::Bundle::bundleWithPath(krv_testing::RepoRoot() + "/resources");
  REQUIRE(bundle);
  REQUIRE(platform::FontRegistry::registerFont(*bundle, name));
  const auto font = platform::FontRegistry::fontWithName(name, size);
  REQUIRE(font.has_value());
  return *font;
}

// FreeType's rendering of one glyph, unhinted, at one pixel per point: coverage by pixel
// relative to the glyph origin (x right, y up), and the outline's box floored and ceiled.
struct Reference {
  int left = 0, top = 0, width = 0, rows = 0;
  std::vector<uint8_t> coverage;
  long box_x0 = 0, box_y0 = 0, box_x1 = 0, box_y1 = 0;
  uint8_t At(int x, int y) const {  // y up from the origin
    const int col = x - left, row = top - 1 - y;
    if (col < 0 || col >= width || row < 0 || row >= rows) return 0;
    return coverage[static_cast<size_t>(row) * width + col];
  }
};

inline Reference Render(const platform::TextFont& font, uint32_t character, double outline) {
  Reference out;
  FT_Library library;
  REQUIRE(FT_Init_FreeType(&library) == 0);
  const platform::FontFile file = platform::FontRegistry::fileForFont(font);
  FT_Face face;
  REQUIRE(FT_New_Face(library, file.path.c_str(), file.index, &face) == 0);
  FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(font.pointSize * 64)), 72, 72);
  REQUIRE(FT_Load_Char(face, character, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0);
  FT_BBox box;
  FT_Outline_Get_CBox(&face->glyph->outline, &box);
  out.box_x0 = static_cast<long>(std::floor(box.xMin / 64.0));
  out.box_y0 = static_cast<long>(std::floor(box.yMin / 64.0));
  out.box_x1 = static_cast<long>(std::ceil(box.xMax / 64.0));
  out.box_y1 = static_cast<long>(std::ceil(box.yMax / 64.0));
  FT_Glyph glyph;
  REQUIRE(FT_Get_Glyph(face->glyph, &glyph) == 0);
  if (outline > 0) {
    FT_Stroker stroker;
    FT_Stroker_New(library, &stroker);
    FT_Stroker_Set(stroker, static_cast<FT_Fixed>(std::lround(outline * 32)),
                   FT_STROKER_LINECAP_BUTT, FT_STROKER_LINEJOIN_BEVEL, 0);
    FT_Glyph_Stroke(&glyph, stroker, 1);
    FT_Stroker_Done(stroker);
  }
  REQUIRE(FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0);
  const auto* bitmap = reinterpret_cast<FT_BitmapGlyph>(glyph);
  out.left = bitmap->left;
  out.top = bitmap->top;
  out.width = static_cast<int>(bitmap->bitmap.width);
  out.rows = static_cast<int>(bitmap->bitmap.rows);
  for (int y = 0; y < out.rows; ++y) {
    const uint8_t* row = bitmap->bitmap.buffer + y * bitmap->bitmap.pitch;
    out.coverage.insert(out.coverage.end(), row, row + out.width);
  }
  FT_Done_Glyph(glyph);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return out;
}

// The glyph the font's face file maps the character to (0: the face lacks it), read with
// FreeType apart from the code under test.
inline uint32_t CmapGlyph(const platform::TextFont& font, uint32_t character) {
  FT_Library library;
  REQUIRE(FT_Init_FreeType(&library) == 0);
  const platform::FontFile file = platform::FontRegistry::fileForFont(font);
  FT_Face face;
  REQUIRE(FT_New_Face(library, file.path.c_str(), file.index, &face) == 0);
  const uint32_t glyph = FT_Get_Char_Index(face, character);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return glyph;
}

}  // namespace glyph_test
