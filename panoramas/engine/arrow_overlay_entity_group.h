#pragma once

#include "base/reffed_ptr.h"
#include "model/vector2f.h"
#include "model/vector4f.h"
#include "panoramas/engine/overlay_entity_group.h"
#include "renderer/builtin_shader_states.h"
#include "renderer/vertex_data.h"

namespace krvcore::kerbline {

// The chevron of a link arrow: an L of two arms 2 long and 0.5 wide in the plane y = 0, the
// corner at the origin, one triangle fan named "Kerbline Arrow". Built under a pooled context.
base::reffed_ptr<krvcore::renderer::VertexData> ArrowVertexData();
// The chevron's reach along x and z.
math::Vector2f GetArrowExtents();

// One link's arrow and its drop shadow on the overlay's virtual ground. The arrow marks its
// pixels in the stencil buffer, so the shadow, drawn after it a little lower, only darkens the
// ground around the arrow.
class ArrowOverlayEntityGroup : public OverlayEntityGroup {
 public:
  static constexpr math::Vector4f kArrowColor = {1, 1, 1, 0.8f};
  static constexpr math::Vector4f kArrowDropShadowColor = {0, 0, 0, 0.6f};
  static constexpr float kDistance = 0.35f;
  static constexpr float kScale = 0.06f;
  static constexpr float kShadowDrop = -0.01f;

  ArrowOverlayEntityGroup(const base::reffed_ptr<krvcore::renderer::VertexData>& mesh,
                          float heading);

  // Translate(−r·sin ψ, y, r·cos ψ) · Ry(ρ − ψ) · Scale(s).
  static void SetEntityTransform(krvcore::renderer::Entity* entity, float heading, float y,
                                 float distance, float scale, float rotation);

  void SetAlpha(float alpha) override;
  BoundingBox GetBoundingBox() const override;
  math::Matrix4f Transform() const override;

  krvcore::renderer::ColoredShaderState* arrow_shader() const { return arrowShader_.get(); }
  krvcore::renderer::ColoredShaderState* shadow_shader() const { return shadowShader_.get(); }

 protected:
  ~ArrowOverlayEntityGroup() override = default;

 private:
  base::reffed_ptr<krvcore::renderer::ColoredShaderState> arrowShader_;
  base::reffed_ptr<krvcore::renderer::ColoredShaderState> shadowShader_;
};

}  // namespace krvcore::kerbline
