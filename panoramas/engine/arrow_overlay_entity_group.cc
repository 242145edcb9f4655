/*
 * Builds the chevron mesh and one link's arrow group on the floating overlay pass. The arrow and
 * its shadow share the mesh and one blend state but have separate colour shaders and stencil
 * states. The constructor places both with SetEntityTransform at one heading, the shadow slightly
 * lower. SetAlpha rescales both colours later, and Transform reports the arrow, which is the first
 * entity.
 */
#include "panoramas/engine/arrow_overlay_entity_group.h"

#include <cmath>
#include <vector>

#include "panoramas/engine/kerbline_matrices.h"
#include "panoramas/engine/panorama_passes.h"
#include "panoramas/kerbline_angles.h"
#include "platform/gl/gles.h"
#include "renderer/fixed_function_states.h"
#include "renderer/gl_context_pool.h"
#include "renderer/interleaved_vertex_data.h"

namespace krvcore::kerbline {

namespace {

constexpr float kRotation = kKerblinePi / 4;

// Binds every state to the floating overlay pass only, and moves the stencil state in.
base::reffed_ptr<krvcore::renderer::Entity> MakeEntity(
    const base::reffed_ptr<krvcore::renderer::VertexData>& mesh,
    const base::reffed_ptr<krvcore::renderer::BlendState>& blend,
    const base::reffed_ptr<krvcore::renderer::ColoredShaderState>& shader,
    base::reffed_ptr<krvcore::renderer::StencilState> stencil) {
  auto entity = base::MakeReffed<krvcore::renderer::Entity>();
  entity->SetVertexData(mesh, kPassFloatingOverlay);
  entity->SetState(blend, kPassFloatingOverlay);
  entity->SetState(shader, kPassFloatingOverlay);
  entity->SetState(std::move(stencil), kPassFloatingOverlay);
  return entity;
}

}  // namespace

base::reffed_ptr<krvcore::renderer::VertexData> ArrowVertexData() {
  // Fanned from the corner (0, 0, 0), the next five points give four triangles that trace the L's
  // outline, out to (2, 0, 0) along x and (0, 0, −2) along z.
  static const std::vector<float> kPoints = {0, 0, 0,    2,   0, 0,    2, 0, -0.5f,
                                             0.5f, 0, -0.5f, 0.5f, 0, -2, 0, 0, -2};
  // Held until the function returns, so the vertex data is built while a context is current.
  krvcore::renderer::GLScopedContextFromPool context;
  return base::MakeReffed<krvcore::renderer::InterleavedVertexData>(
      kPoints, krvcore::renderer::InterleavedVertexData::kVertexPosition3D, GL_TRIANGLE_FAN,
      "Kerbline Arrow");
}

math::Vector2f GetArrowExtents() { return {2, -2}; }

ArrowOverlayEntityGroup::ArrowOverlayEntityGroup(
    const base::reffed_ptr<krvcore::renderer::VertexData>& mesh, float heading)
    : arrowShader_(base::MakeReffed<krvcore::renderer::ColoredShaderState>(kArrowColor)),
      shadowShader_(
          base::MakeReffed<krvcore::renderer::ColoredShaderState>(kArrowDropShadowColor)) {
  auto blend =
      base::MakeReffed<krvcore::renderer::BlendState>(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Always passes the stencil test and writes 1 into each pixel the arrow covers.
  auto arrow = MakeEntity(mesh, blend, arrowShader_,
                          base::MakeReffed<krvcore::renderer::StencilState>(
                              GL_ALWAYS, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, GL_REPLACE, GL_REPLACE,
                              GL_REPLACE));
  SetEntityTransform(arrow.get(), heading, 0, kDistance, kScale, kRotation);
  // Passes only where the stencil is not 1 and keeps it unchanged, so the shadow is held off
  // pixels the arrow has already marked.
  auto shadow = MakeEntity(
      mesh, blend, shadowShader_,
      base::MakeReffed<krvcore::renderer::StencilState>(GL_NOTEQUAL, 1, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                                        GL_KEEP, GL_KEEP, GL_KEEP));
  SetEntityTransform(shadow.get(), heading, kShadowDrop, kDistance, kScale, kRotation);
  // Transform reads entities_[0], so the arrow must stay first.
  entities_ = {arrow, shadow};
}

void ArrowOverlayEntityGroup::SetEntityTransform(krvcore::renderer::Entity* entity, float heading,
                                                 float y, float distance, float scale,
                                                 float rotation) {
  // Scaled, then turned about y, then moved out along the heading: heading 0 places the arrow at
  // (0, 0, 0.35), and heading π/2 places it at (−0.35, 0, 0).
  entity->SetTransform(
      Translation({-distance * std::sin(heading), y, distance * std::cos(heading)}) *
      RotationY(rotation - heading) * UniformScale(scale));
}

void ArrowOverlayEntityGroup::SetAlpha(float alpha) {
  // Scales the constant colour, not the current one, so calls don't compound: alpha 0.5 gives the
  // arrow 0.4 and the shadow 0.3.
  arrowShader_->set_color({kArrowColor.x, kArrowColor.y, kArrowColor.z, kArrowColor.w * alpha});
  shadowShader_->set_color({kArrowDropShadowColor.x, kArrowDropShadowColor.y,
                            kArrowDropShadowColor.z, kArrowDropShadowColor.w * alpha});
}

// In mesh units: −1/6 times kScale 0.06 is −0.01, the shadow's drop.
BoundingBox ArrowOverlayEntityGroup::GetBoundingBox() const {
  // The chevron with a depth of 1/6 downward, which covers the shadow once scaled.
  return {{0, 0, 0}, {2, -1.0f / 6, -2}};
}

math::Matrix4f ArrowOverlayEntityGroup::Transform() const { return entities_[0]->Transform(); }

}  // namespace krvcore::kerbline
