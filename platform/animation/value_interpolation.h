#pragma once

#include "platform/foundation/value.h"

namespace platform {

// Arithmetic on animatable values. Numbers (integer or double) interpolate as doubles; arrays of
// the same length interpolate element by element (points, sizes, rectangles and colours are
// stored that way); any other pair of values steps from `from` to `to` at the half-way point.
Value InterpolateValues(const Value& from, const Value& to, double progress);
// from + by and to - by, on the same shapes; values that cannot be added give `base` back.
Value AddValues(const Value& base, const Value& by);
Value SubtractValues(const Value& base, const Value& by);

}  // namespace platform
