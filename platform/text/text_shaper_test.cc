#include "platform/text/text_shaper.h"

#include <doctest/doctest.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <string>
#include <vector>

#include "platform/text/font_face.h"
#include "platform/text/text_drawing.h"

namespace platform {
namespace {

// The font file opened with FreeType by the test itself, to check shaping against.
class IndependentFace {
 public:
  explicit IndependentFace(const FontFile& file) {
    FT_Init_FreeType(&library_);
    REQUIRE(FT_New_Face(library_, file.path.c_str(), file.index, &face_) == 0);
  }
  ~IndependentFace() {
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  IndependentFace(const IndependentFace&) = delete;
  IndependentFace& operator=(const IndependentFace&) = delete;

  uint32_t glyph(uint32_t codePoint) const { return FT_Get_Char_Index(face_, codePoint); }
  // The glyph's unhinted advance at the size, in points, from its design units.
  double advance(uint32_t glyph, double pointSize) const {
    FT_Fixed units = 0;
    REQUIRE(FT_Get_Advance(face_, glyph, FT_LOAD_NO_SCALE, &units) == 0);
    return static_cast<double>(units) * pointSize / face_->units_per_EM;
  }
  // The sum of the advances of an ASCII text.
  double width(const std::string& text, double pointSize) const {
    double sum = 0;
    for (char c : text) sum += advance(glyph(static_cast<uint8_t>(c)), pointSize);
    return sum;
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

TEST_CASE("a Latin line measures the sum of its FreeType advances") {
  for (const TextFont& font :
       {TextFont{"DejaVu Sans", 17, false}, TextFont{"DejaVu Sans", 9.5, true},
        TextFont{"DejaVu Serif", 30, false}}) {
    CAPTURE(font.family);
    CAPTURE(font.pointSize);
    const std::optional<FontFace> face = FontFace::forFont(font);
    REQUIRE(face);
    const IndependentFace independent(face->file());
    // Letters with no kerning pair between any two of them.
    const std::string text = "minimum mill";
    const double expected = independent.width(text, font.pointSize);
    CHECK(TextDrawing::measure(text, font).width == doctest::Approx(expected).epsilon(1e-9));

    const ShapedLine line = TextShaper::shape(text, *face);
    REQUIRE(line.glyphs.size() == text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      CHECK(line.glyphs[i].glyph == independent.glyph(static_cast<uint8_t>(text[i])));
      CHECK(line.glyphs[i].cluster == i);
      CHECK(line.glyphs[i].xOffset == 0);
    }
  }
}

TEST_CASE("shaping kerns pairs, keeps clusters on bytes and replaces malformed text") {
  const TextFont font{"DejaVu Sans", 40, false};
  const std::optional<FontFace> face = FontFace::forFont(font);
  REQUIRE(face);
  const IndependentFace independent(face->file());

  // "AV" and "To" are kerned closer than their advances; without kerning they are not.
  for (const std::string text : {"AVAV", "To"}) {
    CAPTURE(text);
    const double advances = independent.width(text, font.pointSize);
    CHECK(TextShaper::shape(text, *face).width < advances - 0.5);
    CHECK(TextShaper::shape(text, *face, false).width == doctest::Approx(advances));
  }

  // Clusters are byte offsets into the UTF-8 text.
  const ShapedLine accents = TextShaper::shape("\u00e9t\u00e9", *face);
  REQUIRE(accents.glyphs.size() == 3);
  CHECK(accents.glyphs[0].cluster == 0);
  CHECK(accents.glyphs[1].cluster == 2);
  CHECK(accents.glyphs[2].cluster == 3);
  CHECK(accents.glyphs[0].glyph == independent.glyph(0xE9));

  // A malformed byte shapes as one replacement character.
  const ShapedLine malformed = TextShaper::shape("W\xFFW", *face);
  REQUIRE(malformed.glyphs.size() == 3);
  CHECK(malformed.glyphs[1].glyph == independent.glyph(0xFFFD));
  CHECK(TextShaper::shape("", *face).glyphs.empty());
}

}  // namespace
}  // namespace platform
