#pragma once

#include "labels/gl_label_text_batch.h"
#include "labels/line_label_shader_state.h"
#include "labels/simple_line_glyph_batch.h"

namespace krvcore {
namespace vector {

// The text batch of untilted line labels for one pair of passes. Batches come in pairs: an
// opaque one takes labels at alpha exactly 1, a translucent one takes the fading labels.
class GLSimpleLineLabelBatch : public GLLabelTextBatch {
 public:
  GLSimpleLineLabelBatch(renderer::PassID strokes_pass, renderer::PassID outlines_pass,
                         bool translucent);

  // An untilted line label of the batch's passes and alpha kind whose every glyph group fits an
  // empty sub-batch.
  bool CanRenderLabel(const base::reffed_ptr<GLLabel>& label) const override;
  base::reffed_ptr<SameTextureGlyphBatch> CreateEmptySubBatch(
      const base::reffed_ptr<renderer::TextureState>& texture,
      renderer::PassID pass) const override;

  bool translucent() const { return translucent_; }

 protected:
  ~GLSimpleLineLabelBatch() override = default;

 private:
  base::reffed_ptr<renderer::BlendState> blend_;
  base::reffed_ptr<LineLabelShaderState> shader_;
  const bool translucent_;
};

}  // namespace vector
}  // namespace krvcore
