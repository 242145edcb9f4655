/*
 * Hashes point lists and rotates points and rectangle corners. Rotation is done in double
 * precision and truncated back to 32-bit world coordinates.
 */
#include "model/world_point_utils.h"

#include <cmath>

#include "model/int32_round.h"

namespace krvcore::utils::krvutils {

using model::Point2D;

uint64_t Hash(const std::vector<Point2D>& points) {
  uint64_t h = 0;
  // An empty list gives 0.
  for (const Point2D& p : points) h = h * 31 + p.hash();
  return h;
}

Point2D Point2DRotate(Point2D p, double angle) {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  return {math::TruncateToInt32(p.x * c - p.y * s), math::TruncateToInt32(p.y * c + p.x * s)};
}

std::vector<Point2D> Rectangle2DRotate(const model::Rectangle2D& rectangle, Point2D center,
                                       double angle) {
  const Point2D& lo = rectangle.low();
  const Point2D& hi = rectangle.high();
  const Point2D corners[4] = {{hi.x, hi.y}, {hi.x, lo.y}, {lo.x, lo.y}, {lo.x, hi.y}};
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  std::vector<Point2D> rotated;
  rotated.reserve(4);
  for (const Point2D& corner : corners) {
    // Rotating the offset from center, not the corner itself, turns the rectangle about center;
    // for angle 0 the corners come back unchanged.
    const Point2D d = corner - center;
    const Point2D turned = {math::TruncateToInt32(d.x * c - d.y * s),
                            math::TruncateToInt32(d.y * c + d.x * s)};
    rotated.push_back(turned + center);
  }
  return rotated;
}

}  // namespace krvcore::utils::krvutils
