#pragma once

#include <cstddef>
#include <vector>

#include "platform/foundation/value.h"

namespace platform {

// A path through keyframe values travelled at an even speed: each value is a point with one
// coordinate per number it holds (nested arrays read in order, so points, rectangles and
// transforms are points too), joined by straight lines or by a Catmull-Rom spline that passes
// through every value with a smooth turn. A fraction of the path's length gives the value there,
// shaped as the first value. Values that are not all numbers of one shape have no length: the
// path then steps from one to the next at even shares of the fraction.
class PacedKeyframePath {
 public:
  PacedKeyframePath(const std::vector<Value>& values, bool cubic);

  double length() const { return length_; }
  // The value at the fraction (clamped to 0..1) of the length.
  Value valueAt(double fraction) const;

 private:
  // A point of the path at a local parameter u (0..1) of a segment.
  std::vector<double> pointAt(size_t segment, double u) const;

  const std::vector<Value>& values_;
  bool cubic_ = false;
  std::vector<std::vector<double>> points_;
  // Sampled arc length: for sample k the segment, its local parameter and the length so far.
  struct Sample {
    size_t segment;
    double u;
    double length;
  };
  std::vector<Sample> samples_;
  double length_ = 0;
};

}  // namespace platform
