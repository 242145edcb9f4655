/*
 * Chooses which point labels have their text drawn by this batch, and builds the per-texture,
 * per-pass glyph sub-batches the base text batch fills. All sub-batches share one blend state,
 * (SRC_ALPHA, ONE_MINUS_SRC_ALPHA), and one alpha-only billboarded quad shader state.
 */
#include "labels/gl_billboarded_point_label_batch.h"

#include "labels/gl_point_label.h"
#include "platform/gl/gles.h"

namespace krvcore {
namespace vector {

GLBillboardedPointLabelBatch::GLBillboardedPointLabelBatch(renderer::PassID strokes_pass,
                                                           renderer::PassID outlines_pass,
                                                           bool fading)
    : GLLabelTextBatch(strokes_pass, outlines_pass),
      blend_(base::MakeReffed<renderer::BlendState>(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)),
      shader_(base::MakeReffed<BillboardedQuadShaderState>(
          BillboardedQuadShaderProgram::kTextureTypeAlphaOnly, false)),
      fading_(fading) {}

bool GLBillboardedPointLabelBatch::CanRenderLabel(const base::reffed_ptr<GLLabel>& label) const {
  if (!label || label->label_type() != GLLabel::kPointLabel) return false;
  if (label->GetTextStrokesPassID() != strokes_pass() ||
      label->GetTextOutlinesPassID() != outlines_pass()) {
    return false;
  }
  // The fading batch takes only alpha below 1 and the other only alpha exactly 1, so a label fits
  // at most one batch of a pair. For example, alpha 0.5 goes to the fading one and 1.0 to the
  // other.
  if (fading_ ? !(label->alpha() < 1.0f) : label->alpha() != 1.0f) return false;
  const auto* point = static_cast<const GLPointLabel*>(label.get());
  if (point->IsRotated() || point->scale() != 1.0f) return false;
  // A group larger than an empty sub-batch could never be drawn here: the label draws its own
  // text instead.
  constexpr size_t kCapacity =
      BillboardedGlyphBatch::kMaxVertexCount * sizeof(BillboardedGlyphQuadVertex);
  // A label with no texts passes this test. The fill groups and the outline groups of every text
  // are both checked.
  if (const auto* texts = label->GetGLTexts()) {
    for (const auto& text : *texts) {
      for (const auto* groups : {&text->fill_groups(), &text->outline_groups()}) {
        for (const auto& group : *groups) {
          if (BillboardedGlyphBatch::GroupSizeInBytes(*group) > kCapacity) return false;
        }
      }
    }
  }
  return true;
}

// Every sub-batch gets the same fixed vertex capacity that the fit test above uses, so any
// accepted group fits an empty sub-batch.
base::reffed_ptr<SameTextureGlyphBatch> GLBillboardedPointLabelBatch::CreateEmptySubBatch(
    const base::reffed_ptr<renderer::TextureState>& texture, renderer::PassID pass) const {
  return base::MakeReffed<BillboardedGlyphBatch>(texture, blend_, shader_, pass,
                                                 BillboardedGlyphBatch::kMaxVertexCount,
                                                 sizeof(BillboardedGlyphQuadVertex), fading_);
}

}  // namespace vector
}  // namespace krvcore
