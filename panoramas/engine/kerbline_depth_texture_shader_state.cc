/*
 * Uploads per-draw uniforms for a panorama's tiles. The shared translation is folded into the
 * model-view-projection matrix before the base state sends it. The depth program then gets the
 * opacity and the texture matrix of the entity's slot-0 texture state. InstantiateProgram supplies
 * that program, under the name ProgramName returns.
 */
#include "panoramas/engine/kerbline_depth_texture_shader_state.h"

#include "panoramas/engine/kerbline_depth_texture_shader_program.h"
#include "renderer/entity.h"
#include "renderer/texture_state.h"

namespace krvcore::kerbline {

void KerblineDepthTextureShaderState::CopyDataToGL(krvcore::renderer::Entity* entity,
                                                   krvcore::renderer::Camera3D* camera,
                                                   const math::Matrix4f& mvp,
                                                   krvcore::renderer::PassID pass) {
  // mvp x Translate(translation): the panorama moves as a whole in model space.
  math::Matrix4f translated = mvp;
  // Only column 3 of mvp·T(t) differs from mvp, and it equals mvp applied to (t, 1). With the
  // identity mvp and t = (1, 0, 0), column 3 becomes (1, 0, 0, 1).
  const math::Vector4f moved =
      mvp * math::Vector4f{translation_.x, translation_.y, translation_.z, 1.0f};
  translated.SetColumn(3, moved);
  ShaderState::CopyDataToGL(entity, camera, translated, pass);
  auto* depthProgram = static_cast<KerblineDepthTextureShaderProgram*>(program());
  // Until a program exists, only the base state's uploads happen.
  if (depthProgram == nullptr) return;
  depthProgram->SetAlpha(opacity_);
  // Slot 0 only ever holds texture states, so the cast is exact.
  base::reffed_ptr<krvcore::renderer::EntityState> slot0 =
      entity != nullptr ? entity->State(krvcore::renderer::kEntityStateTexture0, pass) : nullptr;
  // With no entity or no slot-0 state, the identity is sent, so the previous entity's matrix does
  // not linger in the program.
  depthProgram->SetTextureMatrix(
      slot0 != nullptr
          ? static_cast<krvcore::renderer::TextureState*>(slot0.get())->texture_matrix()
          : math::Matrix3f::Identity());
}

base::reffed_ptr<krvcore::renderer::ShaderProgram>
KerblineDepthTextureShaderState::InstantiateProgram() {
  return base::MakeReffed<KerblineDepthTextureShaderProgram>();
}

}  // namespace krvcore::kerbline
