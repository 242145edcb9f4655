#pragma once

#include <string>

#include "model/point_2d.h"

namespace krvcore::model {

class Rectangle2D;
class Region2D;

// Anything that takes part in collision tests: regions, and sets of collidables.
class Collidable2D {
 public:
  virtual ~Collidable2D() = default;
  virtual Rectangle2D BoundingBox() const = 0;
  virtual bool ContainsPoint(const Point2D& p) const = 0;
  virtual bool IntersectsRegion2D(const Region2D& region) const = 0;
  virtual std::string StringValue() const = 0;
};

}  // namespace krvcore::model
