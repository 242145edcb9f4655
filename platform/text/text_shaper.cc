#include "platform/text/text_shaper.h"

#include <hb.h>

#include <string>

#include "platform/foundation/text.h"
#include "platform/text/font_face.h"

namespace platform {

ShapedLine TextShaper::shape(std::string_view input, const FontFace& face, bool kerning) {
  ShapedLine line;
  if (input.empty()) return line;
  // Cluster offsets must point into the text the caller has: sanitising keeps well-formed text
  // byte for byte, and callers that hold malformed text sanitise it the same way first.
  const std::string text = SanitizeUTF8(input);
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
  hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0,
                     static_cast<int>(text.size()));
  hb_buffer_guess_segment_properties(buffer);
  hb_feature_t noKerning;
  hb_feature_from_string("-kern", -1, &noKerning);
  hb_shape(face.harfBuzzFont(), buffer, kerning ? nullptr : &noKerning, kerning ? 0 : 1);
  unsigned count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
  // The HarfBuzz font is scaled in font units; points are those times the size's scale.
  const double scale = face.scale();
  line.glyphs.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    ShapedGlyph glyph;
    glyph.glyph = infos[i].codepoint;
    glyph.cluster = infos[i].cluster;
    glyph.xAdvance = positions[i].x_advance * scale;
    glyph.yAdvance = positions[i].y_advance * scale;
    glyph.xOffset = positions[i].x_offset * scale;
    glyph.yOffset = positions[i].y_offset * scale;
    line.width += glyph.xAdvance;
    line.glyphs.push_back(glyph);
  }
  hb_buffer_destroy(buffer);
  return line;
}

}  // namespace platform
