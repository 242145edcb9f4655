#include "platform/text/text_shaper.h"

#include <hb.h>

#include <optional>
#include <string>

#include "platform/foundation/text.h"
#include "platform/text/font_face.h"
#include "platform/text/font_fallback.h"
#include "platform/text/text_result_cache.h"

namespace platform {
namespace text_shaper_detail {

// Shapes the bytes [begin, end) of the text with the face, the rest of the text as context, and
// appends the glyphs with clusters into the whole text.
void ShapeRange(const std::string& text, size_t begin, size_t end, const FontFace& face,
                bool kerning, uint32_t font, ShapedLine* line) {
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
  hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()),
                     static_cast<unsigned>(begin), static_cast<int>(end - begin));
  hb_buffer_guess_segment_properties(buffer);
  hb_feature_t noKerning;
  hb_feature_from_string("-kern", -1, &noKerning);
  hb_shape(face.harfBuzzFont(), buffer, kerning ? nullptr : &noKerning, kerning ? 0 : 1);
  unsigned count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
  // The HarfBuzz font is scaled in font units; points are those times the size's scale.
  const double scale = face.scale();
  line->glyphs.reserve(line->glyphs.size() + count);
  for (unsigned i = 0; i < count; ++i) {
    ShapedGlyph glyph;
    glyph.glyph = infos[i].codepoint;
    glyph.cluster = infos[i].cluster;
    glyph.xAdvance = positions[i].x_advance * scale;
    glyph.yAdvance = positions[i].y_advance * scale;
    glyph.xOffset = positions[i].x_offset * scale;
    glyph.yOffset = positions[i].y_offset * scale;
    glyph.font = font;
    line->width += glyph.xAdvance;
    line->glyphs.push_back(glyph);
  }
  hb_buffer_destroy(buffer);
}

// Everything a line shaped with one face depends on: the text, the face's file and size, and
// whether it kerns.
struct ShapeKey {
  std::string text;
  FontFile file;
  double pointSize = 0;
  bool kerning = true;
  bool operator==(const ShapeKey&) const = default;
};

struct ShapeKeyHash {
  size_t operator()(const ShapeKey& key) const {
    size_t seed = std::hash<std::string>{}(key.text);
    HashCombine(seed, key.file.path);
    HashCombine(seed, key.file.index);
    HashCombine(seed, key.pointSize);
    HashCombine(seed, key.kerning);
    return seed;
  }
};

// The same labels are measured, laid out and drawn over and over, a line of them at a time.
TextResultCache<ShapeKey, ShapedLine, ShapeKeyHash>& ShapedLines() {
  static auto* cache = new TextResultCache<ShapeKey, ShapedLine, ShapeKeyHash>(1024);
  return *cache;
}

}  // namespace text_shaper_detail

ShapedLine TextShaper::shape(std::string_view input, const FontFace& face, bool kerning) {
  if (input.empty()) return {};
  // Cluster offsets must point into the text the caller has: sanitising keeps well-formed text
  // byte for byte, and callers that hold malformed text sanitise it the same way first.
  text_shaper_detail::ShapeKey key{SanitizeUTF8(input), face.file(), face.pointSize(), kerning};
  const auto shape = [&] {
    ShapedLine line;
    text_shaper_detail::ShapeRange(key.text, 0, key.text.size(), face, kerning, 0, &line);
    return line;
  };
  if (key.text.size() > kKeptTextBytes) return shape();
  return *text_shaper_detail::ShapedLines().find(key, shape);
}

ShapedLine TextShaper::shapeWithFallback(std::string_view input, const TextFont& font,
                                         bool kerning) {
  ShapedLine line;
  const std::optional<FontFace> own = FontFace::forFont(font);
  if (!own || input.empty()) return line;
  const std::string text = SanitizeUTF8(input);
  line.fonts.push_back(font);
  for (const FontRun& run : FontFallback::runs(text, font)) {
    uint32_t index = 0;
    std::optional<FontFace> face = own;
    if (!(run.font == font)) {
      face = FontFace::forFont(run.font);
      if (face) {
        index = static_cast<uint32_t>(line.fonts.size());
        for (uint32_t i = 1; i < line.fonts.size(); ++i) {
          if (line.fonts[i] == run.font) index = i;
        }
        if (index == line.fonts.size()) line.fonts.push_back(run.font);
      } else {
        face = own;
      }
    }
    text_shaper_detail::ShapeRange(text, run.begin, run.end, *face, kerning, index, &line);
  }
  return line;
}

}  // namespace platform
