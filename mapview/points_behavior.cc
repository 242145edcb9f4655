#include "mapview/points_behavior.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "base/class_name.h"
#include "base/string_printf.h"
#include "labels/texture_atlas_icon.h"
#include "renderer/builtin_shader_states.h"
#include "renderer/entity_renderer.h"
#include "renderer/sprite_vertex_data.h"

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::renderer::EntityRenderer;

const char kKRVPointsBehaviorID[] = "PointsBehavior";

namespace {

// Indexed by type - 1.
constexpr std::array<const char*, 12> kPointIconNames = {
    "KRVSpritesMeasle_blank", "KRVSpritesMeasle_dot", "KRVSpritesMeasle_a", "KRVSpritesMeasle_b",
    "KRVSpritesMeasle_c",     "KRVSpritesMeasle_d",   "KRVSpritesMeasle_e", "KRVSpritesMeasle_f",
    "KRVSpritesMeasle_g",     "KRVSpritesMeasle_h",   "KRVSpritesMeasle_i", "KRVSpritesMeasle_j"};

// Below zoom 17 symbols shrink linearly over a quarter zoom down to two thirds. The slope is
// written as single-precision products, as the sizes were tuned with them.
constexpr float kFullSizeZoom = 17.0f;
constexpr float kShrinkStartZoom = 16.75f;
constexpr float kSmallestFactor = 0.67f;
constexpr float kShrinkSlope = 0.33f;

}  // namespace

const char* KRVPointIconNameForType(uint32_t type) {
  if (type < 1 || type > kPointIconNames.size()) return nullptr;
  return kPointIconNames[type - 1];
}

float KRVPointSizeFactorForZoom(float zoom) {
  if (zoom >= kFullSizeZoom) return 1.0f;
  return std::clamp((zoom - kShrinkStartZoom) * 4.0f * kShrinkSlope + kSmallestFactor,
                    kSmallestFactor, 1.0f);
}

krvcore::math::Matrix4f KRVPointTransform(krvcore::model::Point2D position, float factor,
                                          const krvcore::renderer::SpriteCameraValues& camera) {
  // One pixel in world units at the target, and the model space's unit (the eye height).
  const double pixel =
      camera.distance / (camera.distance_factor * static_cast<double>(camera.render_height_px));
  const float s = 1.0f / camera.eye_height;
  const float b = static_cast<float>(camera.bearing);
  const float k = static_cast<float>(factor * pixel * s);
  // The offset from the target the short way round the world.
  const krvcore::model::Point2D d = (position - camera.target).wrapXToWorldBounds();
  const float c = std::cos(b);
  const float n = std::sin(b);
  krvcore::math::Matrix4f m;
  m.at(0, 0) = k * c;
  m.at(1, 0) = -k * n;
  m.at(0, 1) = k * n;
  m.at(1, 1) = k * c;
  m.at(0, 3) = static_cast<float>(d.x) * s;
  m.at(1, 3) = static_cast<float>(d.y) * s;
  return m;
}

std::string PointEntity::StringValue() const {
  return krvcore::utils::krvutils::KRVx_StringPrintf("<%s>", KRV_SHORT_CLASS_NAME().c_str());
}

PointsBehavior::PointsBehavior(krvcore::renderer::PassID pass,
                               reffed_ptr<krvcore::vector::Camera> camera,
                               reffed_ptr<krvcore::renderer::BlendState> blend,
                               std::vector<krvcore::vector::ColoredPoint> points,
                               reffed_ptr<krvcore::vector::TextureAtlasesContext> atlases)
    : Behavior(kKRVPointsBehaviorID, 0, 0),
      pass_(pass),
      camera_(std::move(camera)),
      cameraTracker_(camera_->camera_token()),
      blendState_(std::move(blend)),
      points_(std::move(points)),
      atlases_(std::move(atlases)) {}

void PointsBehavior::rebuildEntities(EntityRenderer* renderer) {
  for (const auto& entity : entities_) renderer->BehaviorRemoveEntity(this, entity);
  entities_.clear();
  auto shaderState = MakeReffed<krvcore::renderer::TextureShaderState>();
  // Every point of a type shows the same quad: one icon lookup and one vertex buffer per type.
  struct Sprite {
    bool looked_up = false;
    reffed_ptr<krvcore::vector::TextureAtlasIcon> icon;
    reffed_ptr<krvcore::renderer::VertexData> vertexData;
  };
  std::array<Sprite, kPointIconNames.size()> sprites;
  krvcore::vector::IconTextureCache* iconCache =
      atlases_ ? atlases_->icon_texture_cache().get() : nullptr;
  entities_.reserve(points_.size());
  for (const krvcore::vector::ColoredPoint& point : points_) {
    const char* name = KRVPointIconNameForType(point.type);
    if (name == nullptr || iconCache == nullptr) continue;
    Sprite& sprite = sprites[point.type - 1];
    if (!sprite.looked_up) {
      sprite.looked_up = true;
      sprite.icon = iconCache->IconForName(name);
      if (sprite.icon && sprite.icon->texture()) {
        // A quad of the icon's pixel size centred on the point, made of its drawn part only.
        sprite.vertexData = krvcore::renderer::CreateSpriteVertexDataForIcon(
            *sprite.icon, {0, 0}, 1.0f, sprite.icon->name());
      }
    }
    if (!sprite.vertexData) continue;
    auto entity = MakeReffed<PointEntity>(
        krvcore::model::Point2D::MakeWithCoordinate({point.latitude, point.longitude}), true);
    entity->SetVertexData(sprite.vertexData, pass_);
    entity->SetState(shaderState, pass_);
    entity->SetState(sprite.icon->texture(), pass_);
    if (blendState_) entity->SetState(blendState_, pass_);
    entities_.push_back(std::move(entity));
  }
  for (const auto& entity : entities_) renderer->BehaviorAddEntity(this, entity);
}

bool PointsBehavior::Commit(EntityRenderer* renderer) {
  if (!cameraTracker_.CheckAndUpdate()) return false;
  const krvcore::renderer::SpriteCameraValues camera = camera_->GetSpriteCameraValues();
  // A NaN zoom never equals the last one, so it rebuilds too.
  if (!(camera.zoom == lastZoom_)) {
    lastZoom_ = camera.zoom;
    rebuildEntities(renderer);
  }
  // Without a size there is no pixel to scale to; the next camera change places the points.
  if (camera.render_height_px <= 0 || camera.eye_height == 0) return true;
  const float factor = KRVPointSizeFactorForZoom(camera.zoom);
  for (const auto& entity : entities_) {
    entity->SetTransform(
        KRVPointTransform(entity->position(), entity->shrinkAtLowZoom() ? factor : 1.0f, camera));
  }
  return true;
}

bool PointsBehavior::Cleanup(EntityRenderer* renderer) {
  for (const auto& entity : entities_) renderer->RemoveEntity(entity);
  entities_.clear();
  return true;
}

std::string PointsBehavior::StringValue() const {
  return krvcore::utils::krvutils::KRVx_StringPrintf("<%s>", KRV_SHORT_CLASS_NAME().c_str());
}
