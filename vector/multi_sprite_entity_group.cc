/*
 * Keeps one MultiSpriteEntity per atlas texture and routes each sprite to the entity for its
 * icon's texture. An entity is created with a texture's first sprite and dropped with its last.
 * Entities enter and leave the renderer through a behaviour's BehaviorAddEntity and
 * BehaviorRemoveEntity when one is given, otherwise through the renderer's own AddEntity and
 * RemoveEntity. While no renderer is attached, changes stay inside the group, and AddToRenderer
 * later adds every entity held.
 */
#include "vector/multi_sprite_entity_group.h"

#include <utility>

#include "renderer/entity_renderer.h"

namespace krvcore {
namespace vector {

MultiSpriteEntityGroup::MultiSpriteEntityGroup(renderer::PassID pass, std::string name,
                                               bool pixel_alignment_allowed, SpritePlane plane)
    : pass_(pass),
      name_(std::move(name)),
      pixel_alignment_allowed_(pixel_alignment_allowed),
      plane_(plane) {}

MultiSpriteEntityGroup::MultiSpriteEntityGroup(renderer::PassID pass, std::string name)
    : MultiSpriteEntityGroup(pass, std::move(name), true, kSpritePlaneScreen) {}

// Scans entities_ linearly and compares texture pointers by identity. The returned pointer is
// borrowed from the set, and nullptr means no entity draws that texture yet.
MultiSpriteEntity* MultiSpriteEntityGroup::EntityForTexture(
    const renderer::TextureState* texture) const {
  for (const base::reffed_ptr<MultiSpriteEntity>& entity : entities_) {
    if (entity->GetTextureState().get() == texture) return entity.get();
  }
  return nullptr;
}

void MultiSpriteEntityGroup::AddEntity(const base::reffed_ptr<MultiSpriteEntity>& entity,
                                       renderer::Behavior* behavior) {
  // With no renderer attached this does nothing, so entities made while detached reach the
  // renderer only through AddToRenderer.
  if (renderer_ == nullptr) return;
  if (behavior != nullptr) {
    renderer_->BehaviorAddEntity(behavior, entity);
  } else {
    renderer_->AddEntity(entity);
  }
}

void MultiSpriteEntityGroup::RemoveEntity(const base::reffed_ptr<MultiSpriteEntity>& entity,
                                          renderer::Behavior* behavior) {
  if (renderer_ == nullptr) return;
  if (behavior != nullptr) {
    renderer_->BehaviorRemoveEntity(behavior, entity);
  } else {
    renderer_->RemoveEntity(entity);
  }
}

void MultiSpriteEntityGroup::AddSprite(const base::reffed_ptr<Sprite>& sprite,
                                       renderer::Behavior* behavior) {
  // Without a texture there is no entity that could draw the sprite.
  if (sprite == nullptr || sprite->icon() == nullptr || sprite->icon()->texture() == nullptr) {
    return;
  }
  const base::reffed_ptr<renderer::TextureState>& texture = sprite->icon()->texture();
  if (MultiSpriteEntity* entity = EntityForTexture(texture.get())) {
    entity->AddSprite(sprite);
    return;
  }
  // The sprite is added before the entity reaches the renderer, so an entity never enters it
  // empty.
  auto entity =
      base::MakeReffed<MultiSpriteEntity>(texture, pass_, name_, pixel_alignment_allowed_, plane_);
  entity->AddSprite(sprite);
  entities_.insert(entity);
  AddEntity(entity, behavior);
}

void MultiSpriteEntityGroup::RemoveSprite(const base::reffed_ptr<Sprite>& sprite,
                                          renderer::Behavior* behavior) {
  if (sprite == nullptr || sprite->icon() == nullptr) return;
  MultiSpriteEntity* found = EntityForTexture(sprite->icon()->texture().get());
  if (found == nullptr) return;
  // Takes its own reference so the entity stays alive after erase drops the set's reference and
  // while RemoveEntity still uses it.
  base::reffed_ptr<MultiSpriteEntity> entity(found, base::kTakeNewRef);
  entity->RemoveSprite(sprite);
  if (!entity->IsEmpty()) return;
  entities_.erase(entity);
  RemoveEntity(entity, behavior);
}

void MultiSpriteEntityGroup::AddToRenderer(renderer::EntityRenderer* renderer,
                                           renderer::Behavior* behavior) {
  renderer_ = renderer;
  for (const base::reffed_ptr<MultiSpriteEntity>& entity : entities_) AddEntity(entity, behavior);
}

void MultiSpriteEntityGroup::RemoveFromRenderer(renderer::EntityRenderer* renderer,
                                                renderer::Behavior* behavior) {
  // The renderer is set first because RemoveEntity does nothing while renderer_ is null. Clearing
  // it afterwards makes later AddSprite and RemoveSprite calls change only the group.
  renderer_ = renderer;
  for (const base::reffed_ptr<MultiSpriteEntity>& entity : entities_) {
    RemoveEntity(entity, behavior);
  }
  renderer_ = nullptr;
}

void MultiSpriteEntityGroup::ForceRewriteVertexData() {
  for (const base::reffed_ptr<MultiSpriteEntity>& entity : entities_) {
    entity->ForceRewriteVertexData();
  }
}

bool MultiSpriteEntityGroup::UpdateSprites(const renderer::SpriteCamera& camera, bool moving) {
  bool redraw = false;
  for (const base::reffed_ptr<MultiSpriteEntity>& entity : entities_) {
    // The entity's update comes before the ||, so every entity is brought up to date even after an
    // earlier one has asked for a redraw.
    redraw = entity->UpdateSprites(camera, moving) || redraw;
  }
  return redraw;
}

}  // namespace vector
}  // namespace krvcore
