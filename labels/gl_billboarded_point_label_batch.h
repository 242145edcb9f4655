#pragma once

#include "labels/billboarded_glyph_batch.h"
#include "labels/gl_label_text_batch.h"

namespace krvcore {
namespace vector {

// The text batch of upright point labels for one pair of passes. Batches come in pairs: one
// that is not fading takes labels at alpha exactly 1, one that is fading takes the others.
class GLBillboardedPointLabelBatch : public GLLabelTextBatch {
 public:
  GLBillboardedPointLabelBatch(renderer::PassID strokes_pass, renderer::PassID outlines_pass,
                               bool fading);

  // An upright point label of the batch's passes and alpha kind, not in a scale animation, and
  // whose every glyph group fits an empty sub-batch.
  bool CanRenderLabel(const base::reffed_ptr<GLLabel>& label) const override;
  base::reffed_ptr<SameTextureGlyphBatch> CreateEmptySubBatch(
      const base::reffed_ptr<renderer::TextureState>& texture,
      renderer::PassID pass) const override;

  bool fading() const { return fading_; }
  const base::reffed_ptr<BillboardedQuadShaderState>& shader_state() const { return shader_; }

 protected:
  ~GLBillboardedPointLabelBatch() override = default;

 private:
  base::reffed_ptr<renderer::BlendState> blend_;
  base::reffed_ptr<BillboardedQuadShaderState> shader_;
  const bool fading_;
};

}  // namespace vector
}  // namespace krvcore
