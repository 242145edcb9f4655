#pragma once

#include "labels/gl_base_label_icon_batch.h"

namespace krvcore {
namespace vector {

// The icons of line labels (road shields), lying on the ground plane.
class GLGroundPlaneLabelIconBatch : public GLBaseLabelIconBatch {
 public:
  explicit GLGroundPlaneLabelIconBatch(renderer::PassID pass);

  bool CanRenderLabel(const base::reffed_ptr<GLLabel>& label) const override;
  std::vector<base::reffed_ptr<Sprite>> GetLabelIconSprites(
      const base::reffed_ptr<GLLabel>& label) const override;
  uint32_t GetLabelIconSpritesVersion(const base::reffed_ptr<GLLabel>& label) const override;
  void SetLabelIconsAreRenderedInBatch(const base::reffed_ptr<GLLabel>& label,
                                       bool in_batch) const override;

 protected:
  ~GLGroundPlaneLabelIconBatch() override = default;
};

}  // namespace vector
}  // namespace krvcore
