#include "renderer/builtin_shader_states.h"

#include <typeinfo>

#include "renderer/entity.h"
#include "renderer/texture_state.h"

namespace krvcore {
namespace renderer {

// Each state's program is of the class its cache name stands for, so the casts below are exact.

void ColoredShaderState::CopyDataToGL(Entity* entity, Camera3D* camera, const math::Matrix4f& mvp,
                                      PassID pass) {
  ShaderState::CopyDataToGL(entity, camera, mvp, pass);
  auto* colored = static_cast<ColoredShaderProgram*>(program());
  if (colored == nullptr) return;
  if (alpha_factor_ == 1.0f) {
    colored->SetColor(color_);
  } else {
    colored->SetColor({color_.x, color_.y, color_.z, color_.w * alpha_factor_});
  }
}

base::reffed_ptr<ShaderProgram> ColoredShaderState::InstantiateProgram() {
  return base::reffed_ptr<ShaderProgram>(new ColoredShaderProgram(), base::kAdoptRef);
}

base::reffed_ptr<ShaderProgram> DefaultShaderState::InstantiateProgram() {
  return base::reffed_ptr<ShaderProgram>(new DefaultShaderProgram(), base::kAdoptRef);
}

void DefaultAlphaShaderState::CopyDataToGL(Entity* entity, Camera3D* camera,
                                           const math::Matrix4f& mvp, PassID pass) {
  ShaderState::CopyDataToGL(entity, camera, mvp, pass);
  if (auto* program_with_alpha = static_cast<DefaultAlphaShaderProgram*>(program())) {
    program_with_alpha->SetAlpha(alpha());
  }
}

base::reffed_ptr<ShaderProgram> DefaultAlphaShaderState::InstantiateProgram() {
  return base::reffed_ptr<ShaderProgram>(new DefaultAlphaShaderProgram(), base::kAdoptRef);
}

bool TextureShaderState::DrawsLike(const EntityState& other) const {
  return typeid(other) == typeid(TextureShaderState);
}

base::reffed_ptr<ShaderProgram> TextureShaderState::InstantiateProgram() {
  return base::reffed_ptr<ShaderProgram>(new TextureShaderProgram(), base::kAdoptRef);
}

// The texture matrix comes from the entity's texture state of slot 0 for this pass; an entity
// without one draws with the identity, which maps its coordinates unchanged. Slot 0 only ever
// holds texture states (a state's type is its slot), so the cast is exact.
void AdjustableTextureShaderState::CopyDataToGL(Entity* entity, Camera3D* camera,
                                                const math::Matrix4f& mvp, PassID pass) {
  ShaderState::CopyDataToGL(entity, camera, mvp, pass);
  auto* adjustable = static_cast<AdjustableTextureShaderProgram*>(program());
  if (adjustable == nullptr) return;
  base::reffed_ptr<EntityState> slot0 =
      entity != nullptr ? entity->State(kEntityStateTexture0, pass) : nullptr;
  adjustable->SetTextureMatrix(slot0 != nullptr
                                   ? static_cast<TextureState*>(slot0.get())->texture_matrix()
                                   : math::Matrix3f::Identity());
  adjustable->SetTintColorAndAlpha(tint_, alpha_);
}

bool AdjustableTextureShaderState::DrawsLike(const EntityState& other) const {
  if (typeid(other) != typeid(AdjustableTextureShaderState)) return false;
  const auto& adjustable = static_cast<const AdjustableTextureShaderState&>(other);
  return adjustable.premultiplied_ == premultiplied_ && adjustable.alpha_ == alpha_ &&
         adjustable.tint_ == tint_;
}

base::reffed_ptr<ShaderProgram> AdjustableTextureShaderState::InstantiateProgram() {
  return base::reffed_ptr<ShaderProgram>(new AdjustableTextureShaderProgram(premultiplied_),
                                         base::kAdoptRef);
}

}  // namespace renderer
}  // namespace krvcore
