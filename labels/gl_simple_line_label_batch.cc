/*
 * Decides which line labels a GLSimpleLineLabelBatch accepts and builds the sub-batches that their
 * glyph groups are written into. A label passes only if it is a non-null line label with zero tilt
 * and uses the batch's own strokes and outlines passes. Its alpha must also match the batch's
 * kind, and none of its fill or outline groups may be larger than an empty sub-batch's capacity.
 * Every sub-batch shares the batch's one blend state and one shader state.
 */
#include "labels/gl_simple_line_label_batch.h"

#include "labels/gl_line_label.h"
#include "labels/gl_text.h"
#include "platform/gl/gles.h"

namespace krvcore {
namespace vector {

static_assert(GL_SRC_ALPHA == 770 && GL_ONE_MINUS_SRC_ALPHA == 771);

GLSimpleLineLabelBatch::GLSimpleLineLabelBatch(renderer::PassID strokes_pass,
                                               renderer::PassID outlines_pass, bool translucent)
    : GLLabelTextBatch(strokes_pass, outlines_pass),
      blend_(base::MakeReffed<renderer::BlendState>(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)),
      shader_(base::MakeReffed<LineLabelShaderState>()),
      translucent_(translucent) {}

bool GLSimpleLineLabelBatch::CanRenderLabel(const base::reffed_ptr<GLLabel>& label) const {
  // The static_cast further down relies on this type check.
  if (!label || label->label_type() != GLLabel::kLineLabel) return false;
  if (label->GetTextStrokesPassID() != strokes_pass() ||
      label->GetTextOutlinesPassID() != outlines_pass()) {
    return false;
  }
  // The opaque batch takes alpha exactly 1, and the translucent one takes anything below 1, 0
  // included. A NaN alpha fails both comparisons, so only the translucent batch takes it.
  if (translucent_ ? !(label->alpha() < 1.0f) : label->alpha() != 1.0f) return false;
  if (static_cast<const GLLineLabel*>(label.get())->tilt() != 0) return false;
  // A group of more than an empty sub-batch holds could never be written: the label draws its
  // own text instead.
  if (const auto* texts = label->GetGLTexts()) {
    for (const auto& text : *texts) {
      for (const auto* groups : {&text->fill_groups(), &text->outline_groups()}) {
        for (const auto& group : *groups) {
          if (SimpleLineGlyphBatch::GroupSizeInBytes(*group) >
              SimpleLineGlyphBatch::kCapacityBytes) {
            return false;
          }
        }
      }
    }
  }
  return true;
}

base::reffed_ptr<SameTextureGlyphBatch> GLSimpleLineLabelBatch::CreateEmptySubBatch(
    const base::reffed_ptr<renderer::TextureState>& texture, renderer::PassID pass) const {
  // The vertex stride is one text::GlyphQuadVertex, and the batch's alpha kind is handed on to
  // each sub-batch.
  return base::MakeReffed<SimpleLineGlyphBatch>(texture, blend_, shader_, pass,
                                                SimpleLineGlyphBatch::kMaxVertexCount,
                                                sizeof(text::GlyphQuadVertex), translucent_);
}

}  // namespace vector
}  // namespace krvcore
