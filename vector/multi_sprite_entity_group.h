#pragma once

#include <set>
#include <string>

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "vector/multi_sprite_entity.h"

namespace krvcore {
namespace renderer {
class Behavior;
class EntityRenderer;
}  // namespace renderer

namespace vector {

// One multi-sprite entity per atlas texture for one pass. The group's owner, a behaviour, adds
// and removes sprites and once per frame brings the entities up to date for the camera; entities
// appear in the renderer with their first sprite and leave it with their last.
class MultiSpriteEntityGroup : public base::ReferenceCounted {
 public:
  MultiSpriteEntityGroup(renderer::PassID pass, std::string name, bool pixel_alignment_allowed,
                         SpritePlane plane);
  // Pixel alignment allowed, quads facing the screen.
  MultiSpriteEntityGroup(renderer::PassID pass, std::string name);

  // With a behaviour the renderer changes go through its commit (BehaviorAddEntity and
  // BehaviorRemoveEntity), without one through the renderer's queue.
  void AddSprite(const base::reffed_ptr<Sprite>& sprite, renderer::Behavior* behavior);
  void RemoveSprite(const base::reffed_ptr<Sprite>& sprite, renderer::Behavior* behavior);
  void AddToRenderer(renderer::EntityRenderer* renderer, renderer::Behavior* behavior);
  void RemoveFromRenderer(renderer::EntityRenderer* renderer, renderer::Behavior* behavior);
  void ForceRewriteVertexData();
  // True when any entity wants a frame drawn.
  bool UpdateSprites(const renderer::SpriteCamera& camera, bool moving);

  const std::set<base::reffed_ptr<MultiSpriteEntity>>& entities() const { return entities_; }
  renderer::EntityRenderer* renderer() const { return renderer_; }

 protected:
  ~MultiSpriteEntityGroup() override = default;

 private:
  MultiSpriteEntity* EntityForTexture(const renderer::TextureState* texture) const;
  void AddEntity(const base::reffed_ptr<MultiSpriteEntity>& entity, renderer::Behavior* behavior);
  void RemoveEntity(const base::reffed_ptr<MultiSpriteEntity>& entity,
                    renderer::Behavior* behavior);

  renderer::PassID pass_;
  std::string name_;
  std::set<base::reffed_ptr<MultiSpriteEntity>> entities_;
  renderer::EntityRenderer* renderer_ = nullptr;
  bool pixel_alignment_allowed_;
  SpritePlane plane_;
};

}  // namespace vector
}  // namespace krvcore
