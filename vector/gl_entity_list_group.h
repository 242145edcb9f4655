#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "base/reffed_ptr.h"
#include "model/matrix4f.h"
#include "renderer/behavior.h"
#include "renderer/entity_renderer.h"
#include "renderer/entity_state.h"
#include "renderer/render_pass.h"
#include "vector/camera.h"
#include "vector/gl_feature_group.h"

namespace krvcore {
namespace vector {

// A drawing group that keeps its entities in one list, drawn in one pass: the tile's transform,
// the renderer and the visibility reach every entity alike. Groups with more to do on one of
// these steps override it and call this one.
template <typename EntityType, typename Base = GLFeatureGroup>
class GLEntityListGroup : public Base {
 public:
  GLEntityListGroup(std::shared_ptr<KRVGLTileResources> resources, renderer::PassID pass)
      : Base(std::move(resources)), pass_(pass) {}

  void SetTransform(const math::Matrix4f& transform,
                    const base::reffed_ptr<Camera>& /*camera*/) override {
    for (auto& entity : entities_) entity->SetTransform(transform);
  }
  void AddEntitiesToRenderer(renderer::EntityRenderer* renderer, renderer::Behavior* behavior,
                             bool /*animate*/) override {
    for (auto& entity : entities_) {
      renderer->BehaviorAddEntity(behavior, base::reffed_ptr<renderer::BaseEntity>(entity));
    }
  }
  void RemoveEntitiesFromRenderer(renderer::EntityRenderer* renderer,
                                  renderer::Behavior* behavior) override {
    for (auto& entity : entities_) {
      renderer->BehaviorRemoveEntity(behavior, base::reffed_ptr<renderer::BaseEntity>(entity));
    }
  }
  void SetVisibility(bool visible) {
    for (auto& entity : entities_) entity->SetVisibility(pass_, visible);
  }

  const std::vector<base::reffed_ptr<EntityType>>& entities() const { return entities_; }
  renderer::PassID pass() const { return pass_; }

 protected:
  ~GLEntityListGroup() override = default;

  std::vector<base::reffed_ptr<EntityType>> entities_;
  renderer::PassID pass_;
};

// An entity-list group whose entities also take the states the tile gives its groups (stencil
// states), in the group's pass.
template <typename EntityType, typename Base = GLFeatureGroup>
class GLStatefulEntityListGroup : public GLEntityListGroup<EntityType, Base> {
 public:
  using GLEntityListGroup<EntityType, Base>::GLEntityListGroup;

  void SetEntityState(const base::reffed_ptr<renderer::EntityState>& state) override {
    for (auto& entity : this->entities_) entity->SetState(state, this->pass_);
  }
  void ClearEntityState(int32_t slot) override {
    for (auto& entity : this->entities_) entity->ClearState(slot, this->pass_);
  }

 protected:
  ~GLStatefulEntityListGroup() override = default;
};

}  // namespace vector
}  // namespace krvcore
