#pragma once

#include <cmath>
#include <optional>

#include "platform/graphics/geometry.h"

namespace platform {

// A 2-D affine transform mapping (x, y) to (a x + c y + tx, b x + d y + ty), the layout drawing
// contexts and layers share.
struct AffineTransform {
  double a = 1;
  double b = 0;
  double c = 0;
  double d = 1;
  double tx = 0;
  double ty = 0;

  static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static AffineTransform scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  // Turns by the angle in radians; with y running down a positive angle turns clockwise on
  // screen.
  static AffineTransform rotation(double radians) {
    const double cosine = std::cos(radians), sine = std::sin(radians);
    return {cosine, sine, -sine, cosine, 0, 0};
  }

  bool isIdentity() const { return *this == AffineTransform(); }
  // The inverse, or nothing for a singular transform.
  std::optional<AffineTransform> inverted() const {
    const double det = a * d - b * c;
    if (det == 0 || !std::isfinite(det)) return std::nullopt;
    return AffineTransform{
        d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
  }

  Point apply(const Point& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // This transform followed by `then`.
  AffineTransform concat(const AffineTransform& then) const {
    return {a * then.a + b * then.c,
            a * then.b + b * then.d,
            c * then.a + d * then.c,
            c * then.b + d * then.d,
            tx * then.a + ty * then.c + then.tx,
            tx * then.b + ty * then.d + then.ty};
  }
  bool operator==(const AffineTransform&) const = default;
};

}  // namespace platform
