#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/reffed_ptr.h"
#include "model/matrix4f.h"
#include "model/vector2f.h"
#include "renderer/entity.h"
#include "renderer/render_pass.h"
#include "vector/sprite.h"

namespace krvcore {
namespace renderer {
class Behavior;
class EntityRenderer;
}  // namespace renderer

namespace vector {

class GLLabel;

// The icons of a label's groups: one sprite an icon, which an icon batch may draw, and otherwise
// the entities through which the label draws them itself, one textured quad a sprite, built when
// first needed after the sprites change and added to and removed from the renderer as one set.
class LabelIcons {
 public:
  using Entities = std::vector<base::reffed_ptr<renderer::Entity>>;

  const std::vector<base::reffed_ptr<Sprite>>& sprites() const { return sprites_; }
  // Bumped whenever the sprites are dropped, so that the batches rewrite theirs.
  uint32_t sprites_version() const { return sprites_version_; }
  bool rendered_in_batch() const { return rendered_in_batch_; }
  void set_rendered_in_batch(bool in_batch) { rendered_in_batch_ = in_batch; }

  const Entities& entities() const { return entities_; }
  bool added() const { return added_; }
  bool built() const { return built_; }
  bool rebuild_pending() const { return rebuild_; }

  // Drops the sprites before the groups add them anew; the entities follow on the next Prepare.
  void ClearSprites();
  void AddSprite(base::reffed_ptr<Sprite> sprite) { sprites_.push_back(std::move(sprite)); }
  // The ordering of the label's next sprite: its feature's order key and rank, and a name unique
  // to the label and the sprite's place among its sprites.
  base::reffed_ptr<SpriteOrdering> NextSpriteOrdering(const GLLabel& label) const;

  // Keeps the renderer's entities in step: rebuilt after the sprites changed, in the renderer
  // while the label draws its icons itself, out of it while a batch draws them. True when the
  // entities or the renderer's set of them changed.
  bool Prepare(renderer::EntityRenderer* renderer, renderer::Behavior* behavior,
               renderer::PassID pass, const GLLabel& label);
  void AddEntities(renderer::EntityRenderer* renderer, renderer::Behavior* behavior);
  void RemoveEntities(renderer::EntityRenderer* renderer, renderer::Behavior* behavior);
  // The alpha the icons are drawn with: on the sprites while a batch draws them (their versions
  // bumped, so that the batch rewrites them), else on the entities' shader states. True when an
  // entity's alpha changed.
  bool SetAlpha(float alpha, renderer::PassID pass);
  void SetTransform(const math::Matrix4f& transform);

  // The quad of one sprite's icon around the sprite's offset, in the label-local frame; null
  // without a pass, a sprite or an icon.
  static base::reffed_ptr<renderer::Entity> CreateEntity(const base::reffed_ptr<Sprite>& sprite,
                                                         renderer::PassID pass,
                                                         const std::string& name);
  // The corners (x, y) of an icon quad in the label-local frame, in vertex order.
  static std::vector<math::Vector2f> QuadCorners(math::Vector2f center, int32_t width,
                                                 int32_t height, int32_t border);

 private:
  void BuildEntities(renderer::PassID pass, const GLLabel& label);

  std::vector<base::reffed_ptr<Sprite>> sprites_;
  uint32_t sprites_version_ = 0;
  bool rendered_in_batch_ = false;
  Entities entities_;
  bool rebuild_ = false;
  bool added_ = false;
  bool built_ = false;
};

}  // namespace vector
}  // namespace krvcore
