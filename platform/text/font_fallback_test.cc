#include "platform/text/font_fallback.h"

#include <doctest/doctest.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <unicode/utf8.h>

#include <string>
#include <vector>

#include "platform/text/font_face.h"
#include "platform/text/font_registry.h"
#include "platform/text/text_shaper.h"

namespace platform {
namespace {

const TextFont kSans{"DejaVu Sans", 14};
// Latin and Greek from the font's own face; Chinese from a fallback face (the CJK font that
// scripts/install-deps installs).
const std::string kMixed = "Athens \u0391\u03B8\u03AE\u03BD\u03B1 \u5317\u4EAC";

// The code point that starts at a byte offset.
char32_t CodePointAt(const std::string& text, uint32_t offset) {
  UChar32 c = 0;
  auto i = static_cast<int32_t>(offset);
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
  return static_cast<char32_t>(c);
}

// The glyph a face file's own character map gives the code point, read with FreeType by the
// test itself (0: the face lacks it).
uint32_t CmapGlyph(const FontFile& file, char32_t c) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  REQUIRE(FT_Init_FreeType(&library) == 0);
  REQUIRE(FT_New_Face(library, file.path.c_str(), file.index, &face) == 0);
  const uint32_t glyph = FT_Get_Char_Index(face, c);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return glyph;
}

}  // namespace

TEST_CASE("Each character of a mixed-script line gets a face that has it") {
  const std::vector<FontRun> runs = FontFallback::runs(kMixed, kSans);
  REQUIRE(runs.size() == 2);
  // The runs cover the text in order, without gaps.
  CHECK(runs[0].begin == 0);
  CHECK(runs[0].end == runs[1].begin);
  CHECK(runs[1].end == kMixed.size());
  CHECK(runs[0].font == kSans);
  CHECK(kMixed.substr(runs[1].begin) == "\u5317\u4EAC");
  const FontFile fallback = FontRegistry::fileForFont(runs[1].font);
  INFO("fallback face " << fallback.path);
  CHECK(runs[1].font.pointSize == kSans.pointSize);
  CHECK_FALSE(fallback == FontRegistry::fileForFont(kSans));
  CHECK(CmapGlyph(fallback, U'\u5317') != 0);
  CHECK(CmapGlyph(FontRegistry::fileForFont(kSans), U'\u5317') == 0);

  struct Case {
    const char* name;
    std::string text;
    size_t runs;
  };
  const Case cases[] = {
      {"a line the face covers is one run", "Caf\u00E9 \u0391\u03B8", 1},
      {"a combining mark stays with its letter", "\u5317\u0301", 1},
      {"a variation selector stays with its character", "a\u5317\uFE00b", 3},
      {"no face has it: the font's own face", "a\U0010FFFD", 1},
      {"empty text has no run", "", 0},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    const auto found = FontFallback::runs(c.text, kSans);
    CHECK(found.size() == c.runs);
  }
}

TEST_CASE("A mixed-script line shapes every character with a glyph of its own face") {
  const ShapedLine line = TextShaper::shapeWithFallback(kMixed, kSans);
  REQUIRE(line.fonts.size() == 2);
  CHECK(line.fonts[0] == kSans);
  size_t fromFallback = 0;
  uint32_t lastCluster = 0;
  for (const ShapedGlyph& glyph : line.glyphs) {
    const char32_t c = CodePointAt(kMixed, glyph.cluster);
    CAPTURE(static_cast<uint32_t>(c));
    REQUIRE(glyph.font < line.fonts.size());
    // No missing-glyph box: the glyph is the one the face's own map gives the character.
    const FontFile file = FontRegistry::fileForFont(line.fonts[glyph.font]);
    CHECK(glyph.glyph != 0);
    CHECK(glyph.glyph == CmapGlyph(file, c));
    CHECK(glyph.xAdvance > 0);
    CHECK(glyph.cluster >= lastCluster);
    lastCluster = glyph.cluster;
    if (glyph.font != 0) ++fromFallback;
  }
  CHECK(fromFallback == 2);
  // Shaped with the font alone, the Chinese characters are missing-glyph boxes.
  const ShapedLine alone = TextShaper::shape(kMixed, *FontFace::forFont(kSans));
  size_t boxes = 0;
  for (const ShapedGlyph& glyph : alone.glyphs) boxes += glyph.glyph == 0 ? 1 : 0;
  CHECK(boxes == 2);
  CHECK(alone.fonts.empty());
}

}  // namespace platform
