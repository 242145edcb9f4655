#pragma once

#include <vector>

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "model/matrix4f.h"
#include "panoramas/engine/bounding_box.h"
#include "renderer/entity.h"

namespace krvcore::renderer {
class EntityRenderer;
}

namespace krvcore::kerbline {

// Something the panorama overlay draws in front of the imagery (an arrow, a road name, the
// markers): entities that join and leave the renderer together, fade together and are hit
// through one box.
class OverlayEntityGroup : public base::ReferenceCounted {
 public:
  virtual void SetAlpha(float alpha);
  virtual BoundingBox GetBoundingBox() const;
  virtual math::Matrix4f Transform() const;
  // Queue every entity for addition or removal.
  virtual void AddEntitiesToRenderer(krvcore::renderer::EntityRenderer* renderer);
  virtual void RemoveEntitiesFromRenderer(krvcore::renderer::EntityRenderer* renderer);

  const std::vector<base::reffed_ptr<krvcore::renderer::Entity>>& entities() const {
    return entities_;
  }

 protected:
  ~OverlayEntityGroup() override = default;

  std::vector<base::reffed_ptr<krvcore::renderer::Entity>> entities_;
};

}  // namespace krvcore::kerbline
