#pragma once

#include "model/matrix4f.h"

namespace krvcore {
namespace renderer {

// Something placed in the world by a model matrix: entities and cameras.
class Transformable {
 public:
  virtual void SetTransform(const math::Matrix4f& transform) = 0;
  virtual math::Matrix4f Transform() const = 0;
  virtual ~Transformable() = default;
};

}  // namespace renderer
}  // namespace krvcore
