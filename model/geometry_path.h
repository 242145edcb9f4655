#pragma once

#include <vector>

#include "model/coordinate.h"

// What the public geometry functions read of a path. The public path (KRVPath) belongs to the
// overlays, above the geometry model, and implements this.
class KRVGeometryPath {
 public:
  virtual ~KRVGeometryPath() = default;
  virtual const std::vector<KRVCoordinate>& coords() const = 0;
  // Total length of a kind (0 geodesic, 1 rhumb, 2 projected); 0 for another kind.
  virtual double lengthOfKind(unsigned kind) const = 0;
  // How many segments, as a fraction, the path covers up to the length; 0 for a length <= 0.
  virtual double segmentsForLength(double length, unsigned kind) const = 0;
};
