/*
 * Builds and places one textured quad for one sprite icon. The constructor binds the icon's
 * texture, a premultiplied-alpha blend and an adjustable texture shader to the entity's pass, and
 * UpdateGeometry writes the quad's vertex data. SwitchSprite rebinds the texture only when it
 * changes, then rebuilds the quad. TransformForLocation turns a world point and the camera's
 * values into the matrix that places the quad.
 */
#include "vector/sprite_entity.h"

#include <cmath>
#include <utility>

#include "base/class_name.h"
#include "base/internal_report.h"
#include "base/string_printf.h"
#include "platform/gl/gles.h"
#include "renderer/fixed_function_states.h"
#include "renderer/sprite_vertex_data.h"
#include "renderer/texture_state.h"

namespace krvcore {
namespace vector {

SpriteEntity::SpriteEntity(base::reffed_ptr<renderer::SpriteIcon> icon, math::Vector2f anchor,
                           bool flip, renderer::PassID pass, const std::string& name)
    : pass_(pass), icon_(std::move(icon)), flip_(flip) {
  set_name(name);
  // Runs after set_name because the vertex data takes name() as its label, and after the
  // initialisers because it reads icon_ and flip_. With no icon or texture it only reports, and
  // the entity gets no quad.
  UpdateGeometry(anchor);
  if (icon_ != nullptr && icon_->texture() != nullptr) SetState(icon_->texture(), pass_);
  // A source factor of GL_ONE expects colours already multiplied by alpha, which matches the
  // premultiplied shader state set next.
  SetState(base::MakeReffed<renderer::BlendState>(GL_ONE, GL_ONE_MINUS_SRC_ALPHA), pass_);
  SetState(base::MakeReffed<renderer::AdjustableTextureShaderState>(true), pass_);
}

void SpriteEntity::UpdateGeometry(math::Vector2f anchor) {
  if (icon_ == nullptr || icon_->texture() == nullptr) {
    KRV_REPORT_ERROR_INTERNAL("Sprite can't update, icon or texture is null (icon=%p)",
                              static_cast<const void*>(icon_.get()));
    return;
  }
  const renderer::SpriteIconRegion region = icon_->sprite_region();
  const float w = static_cast<float>(region.width);
  const float h = static_cast<float>(region.height);
  const float atlas_height = static_cast<float>(icon_->texture()->height());
  // Snapping the anchor, and offsetting odd sizes by half a pixel, keeps the quad's edges on
  // whole pixels.
  const math::Vector2f a = {std::round(anchor.x), std::round(anchor.y)};
  // For a 7-wide icon anchored at 0, x is 3.5 - round(3.5) = -0.5, a half-pixel shift; an 8-wide
  // icon gives 0. An anchor of 4 moves an 8-wide quad to 4 - (4 + 4) = -4.
  const math::Vector2f center_offset = {w / 2 - (a.x + std::round(w / 2)),
                                        h / 2 - (a.y + std::round(h / 2))};
  width_ = w;
  if (flip_) {
    // Rows counted as atlases place them: the icon's drawn part is enough.
    SetVertexData(renderer::CreateSpriteVertexDataForIcon(*icon_, center_offset, w, name()),
                  pass_);
    return;
  }
  const math::Vector2f origin = {static_cast<float>(region.x), static_cast<float>(region.y)};
  SetVertexData(renderer::CreateSpriteVertexDataFromAtlas(
                    {static_cast<float>(icon_->texture()->width()), atlas_height}, origin, {w, h},
                    center_offset, 0, 0, w, name()),
                pass_);
}

void SpriteEntity::SwitchSprite(base::reffed_ptr<renderer::SpriteIcon> icon,
                                math::Vector2f anchor) {
  // A null icon or texture keeps the old texture binding, but icon_ still takes the new icon.
  // UpdateGeometry then reports and leaves the old quad and width_ unchanged.
  if (icon != nullptr && icon->texture() != nullptr &&
      (icon_ == nullptr || icon->texture() != icon_->texture())) {
    SetState(icon->texture(), pass_);
  }
  icon_ = std::move(icon);
  UpdateGeometry(anchor);
}

base::reffed_ptr<renderer::AdjustableTextureShaderState> SpriteEntity::ShaderState(
    renderer::PassID pass) const {
  // Slot 3 holds the state set at construction.
  base::reffed_ptr<renderer::EntityState> state = State(renderer::kEntityStateShader, pass);
  // The static_cast assumes the shader slot still holds the AdjustableTextureShaderState the
  // constructor set there.
  return base::reffed_ptr<renderer::AdjustableTextureShaderState>(
      static_cast<renderer::AdjustableTextureShaderState*>(state.get()), base::kTakeNewRef);
}

math::Matrix4f SpriteEntity::TransformForLocation(model::Point2D point, float scale,
                                                  double rotation,
                                                  const renderer::SpriteCamera& camera) const {
  const renderer::SpriteCameraValues values = camera.GetSpriteCameraValues();
  // The translation and the size factor below are both divided by the eye height.
  const float s = 1.0f / values.eye_height;
  const model::Point2D d = (point - values.target).wrapXToWorldBounds();
  math::Matrix4f m;
  m.at(0, 3) = static_cast<float>(d.x) * s;
  m.at(1, 3) = static_cast<float>(d.y) * s;
  m = m.RotatedZ(static_cast<float>(-values.bearing)).RotatedX(static_cast<float>(values.tilt));
  const float c =
      static_cast<float>(values.distance / (values.render_height_px * values.distance_factor)) *
      width_ * s * scale;
  // Only columns 0 to 2 are scaled, so the translation in column 3 is not affected. The unit-wide
  // quad grows uniformly to width_ x scale in the same units as the translation.
  for (int column = 0; column < 3; ++column) {
    for (int row = 0; row < 4; ++row) m.at(row, column) *= c;
  }
  return m.RotatedZ(static_cast<float>(rotation));
}

std::string SpriteEntity::StringValue() const {
  return utils::krvutils::KRVx_StringPrintf("<%s>", KRV_SHORT_CLASS_NAME().c_str());
}

}  // namespace vector
}  // namespace krvcore
