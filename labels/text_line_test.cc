/*
 * Checks glyph placement along single and bent baselines, a shaped line's advances and width
 * against FreeType's unhinted advance, and the centreline offset. Each placement case sends one
 * glyph through LayoutCTLine with no offsets and scale 1, so the expected origin follows from the
 * centre x + advance / 2 alone.
 */
#include "labels/text_line.h"

#include <doctest/doctest.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "labels/glyph_test_support.h"

namespace {

using krvcore::math::Vector2f;
using krvcore::vector::text::GlyphPosition;
using krvcore::vector::text::LayoutCTLine;
using krvcore::vector::text::TextLine;

// A line of one glyph of advance `advance` whose origin lies `x` along the line.
TextLine OneGlyph(float x, float advance) {
  // Leaving fonts and glyph_fonts empty makes this a line of one face.
  TextLine line;
  line.glyphs = {1};
  line.positions = {{x, 0}};
  line.advances = {advance};
  return line;
}

void CheckPlaced(const GlyphPosition& p, Vector2f position, Vector2f direction) {
  CHECK(p.position.x == doctest::Approx(position.x));
  CHECK(p.position.y == doctest::Approx(position.y));
  CHECK(p.direction.x == doctest::Approx(direction.x));
  CHECK(p.direction.y == doctest::Approx(direction.y));
}

}  // namespace

TEST_CASE("glyphs are placed along single segments and bent paths") {
  struct Case {
    const char* what;
    std::vector<Vector2f> baseline;
    float x, advance;
    Vector2f position, direction;
  };
  const std::vector<Vector2f> bend = {{0, 0}, {10, 0}, {10, 10}};
  // On the bend the lengths are 10 and 10: x 7 gives centre 9 on the first segment; x 9 gives
  // centre 11, remainder 1, origin 1 - 2 = -1 up from (10, 0); x 30 gives centre 32, remainder 22
  // on the last segment, origin 20. In the last case the points cut to whole units still measure
  // 10 and 10, but the glyph starts from the uncut corner at x 10.9.
  const Case cases[] = {
      {"along x", {{0, 0}, {10, 0}}, 5, 4, {5, 0}, {1, 0}},
      {"along y", {{0, 0}, {0, 10}}, 5, 4, {0, 5}, {0, 1}},
      {"centre 9 stays on the first segment", bend, 7, 4, {7, 0}, {1, 0}},
      {"centre 11 turns the corner", bend, 9, 4, {10, -1}, {0, 1}},
      {"centre at the corner belongs to the next segment", bend, 8, 4, {10, -2}, {0, 1}},
      {"centre -3 hangs before the start", bend, -5, 4, {-5, 0}, {1, 0}},
      {"past the end continues the last segment", bend, 30, 4, {10, 20}, {0, 1}},
      {"segments measured between truncated points",
       {{0.9f, 0}, {10.9f, 0}, {10.9f, 10}},
       9,
       4,
       {10.9f, -1},
       {0, 1}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    std::vector<GlyphPosition> positions;
    LayoutCTLine(OneGlyph(c.x, c.advance), c.baseline, 0, 0, 1, &positions);
    REQUIRE(positions.size() == 1);
    CheckPlaced(positions[0], c.position, c.direction);
  }

  SUBCASE("offsets and scale apply before the turn onto the baseline") {
    std::vector<GlyphPosition> positions;
    // Glyph x 1 plus x offset 1 is 2, the y offset is 2; turned onto the upward segment that is
    // (-2, 2), and scale 2 makes it (-4, 4).
    LayoutCTLine(OneGlyph(1, 2), {{0, 0}, {0, 10}}, 2, 1, 2, &positions);
    CheckPlaced(positions[0], {-4, 4}, {0, 1});
  }
  SUBCASE("a baseline of fewer than two points collapses the glyphs to the origin") {
    // The entry is seeded non-zero so the check shows the layout overwrites it.
    std::vector<GlyphPosition> positions = {{{5, 5}, {1, 0}}};
    LayoutCTLine(OneGlyph(3, 2), {{4, 4}}, 0, 0, 1, &positions);
    REQUIRE(positions.size() == 1);
    CheckPlaced(positions[0], {0, 0}, {0, 0});
  }
}

TEST_CASE("a line with kern advances each glyph by FreeType's advance plus the kern") {
  const auto font = glyph_test::LabelFont("Tessly-Regular", 16);
  const char* text = "1111";  // no kerning pairs between equal digits
  const float kern = 1.5f;
  const auto line = krvcore::vector::text::CreateCTLine(text, font, kern);
  REQUIRE(line.has_value());
  REQUIRE(line->glyphs.size() == 4);

  FT_Library library;
  REQUIRE(FT_Init_FreeType(&library) == 0);
  const auto file = platform::FontRegistry::fileForFont(font);
  FT_Face face;
  REQUIRE(FT_New_Face(library, file.path.c_str(), file.index, &face) == 0);
  // The size is given in 1/64 points; at 72 dpi, 16 points are 16 pixels, the font's size.
  FT_Set_Char_Size(face, 0, 16 * 64, 72, 72);
  REQUIRE(FT_Load_Char(face, '1', FT_LOAD_NO_HINTING) == 0);
  // linearHoriAdvance is an unhinted 16.16 fixed-point value, so dividing by 65536 gives points.
  const double advance = face->glyph->linearHoriAdvance / 65536.0;
  FT_Done_Face(face);
  FT_Done_FreeType(library);

  for (size_t i = 1; i < 4; ++i) {
    CAPTURE(i);
    // The relative tolerance of 0.002 absorbs rounding between the shaper and FreeType.
    CHECK(line->positions[i].x - line->positions[i - 1].x ==
          doctest::Approx(advance + kern).epsilon(0.002));
  }
  // The kern follows the last glyph too, so the width is four full steps.
  CHECK(line->bounds.width == doctest::Approx(4 * (advance + kern)).epsilon(0.002));
  CHECK(line->bounds.ascent > 0);
  CHECK(line->bounds.descent > 0);
  // CreateCTLine is expected to return nothing for this byte string.
  CHECK_FALSE(krvcore::vector::text::CreateCTLine("\xff\xfe", font, 0).has_value());
}

TEST_CASE("the centreline offset centres the ascent-to-descent box") {
  CHECK(krvcore::vector::text::GetCenterlineBaselineOffset({10, 4, 0, 0}) == doctest::Approx(-3));
}
