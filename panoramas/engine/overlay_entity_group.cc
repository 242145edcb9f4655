/*
 * Gives an overlay group its default behaviour: SetAlpha does nothing, and the box and transform
 * are default-constructed. The shared entity list is queued into or out of a renderer as one.
 */
#include "panoramas/engine/overlay_entity_group.h"

#include "renderer/entity_renderer.h"

namespace krvcore::kerbline {

void OverlayEntityGroup::SetAlpha(float) {}

BoundingBox OverlayEntityGroup::GetBoundingBox() const { return {}; }

math::Matrix4f OverlayEntityGroup::Transform() const { return {}; }

void OverlayEntityGroup::AddEntitiesToRenderer(krvcore::renderer::EntityRenderer* renderer) {
  for (const auto& entity : entities_) renderer->AddEntity(entity);
}

void OverlayEntityGroup::RemoveEntitiesFromRenderer(krvcore::renderer::EntityRenderer* renderer) {
  for (const auto& entity : entities_) renderer->RemoveEntity(entity);
}

}  // namespace krvcore::kerbline
