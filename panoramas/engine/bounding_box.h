#pragma once

#include <array>

#include "model/vector3f.h"

namespace krvcore::kerbline {

// A box of an overlay group in its own units, for tap tests. The corners are kept as given: a
// box may be flat or "inverted" along an axis, and every user walks all eight corners anyway.
struct BoundingBox {
  math::Vector3f first;
  math::Vector3f second;

  // The eight corners: for z in (first, second), for y in (first, second), for x in (first,
  // second).
  std::array<math::Vector3f, 8> GetAllPoints() const {
    std::array<math::Vector3f, 8> points;
    size_t i = 0;
    for (float z : {first.z, second.z}) {
      for (float y : {first.y, second.y}) {
        for (float x : {first.x, second.x}) points[i++] = {x, y, z};
      }
    }
    return points;
  }
};

}  // namespace krvcore::kerbline
