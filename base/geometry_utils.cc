/*
 * Rectangle helpers: a null rectangle sentinel marked by an infinite origin, a centre point, a
 * bounding box of points, and a contents gravity inferred by comparing nine anchor points of two
 * frames in a fixed order. For each axis an anchor is the minimum, middle or maximum coordinate,
 * and two frames agree when both coordinate differences are below a tolerance.
 */
#include "base/geometry_utils.h"

#include <algorithm>
#include <cmath>
#include <limits>

platform::Rect KRVNullRect() {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  return platform::Rect(kInfinity, kInfinity, 0, 0);
}

bool KRVRectIsNull(const platform::Rect& rect) {
  // Either coordinate being infinite, of either sign, counts as null.
  return std::isinf(rect.origin.x) || std::isinf(rect.origin.y);
}

platform::Point KRVRectCenter(const platform::Rect& rect) {
  return {rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2};
}

namespace {

struct GravityAnchor {
  const char* gravity;
  // 0 for the minimum, 1 for the middle, 2 for the maximum of each axis.
  int x;
  int y;
};

// Tried in this order; the first agreement wins, so equal frames answer the centre.
constexpr GravityAnchor kAnchors[] = {
    {kKRVContentsGravityCenter, 1, 1},      {kKRVContentsGravityLeft, 0, 1},
    {kKRVContentsGravityRight, 2, 1},       {kKRVContentsGravityTop, 1, 0},
    {kKRVContentsGravityBottom, 1, 2},      {kKRVContentsGravityTopLeft, 0, 0},
    {kKRVContentsGravityTopRight, 2, 0},    {kKRVContentsGravityBottomLeft, 0, 2},
    {kKRVContentsGravityBottomRight, 2, 2},
};

// Any value other than 0 or 1 is taken as the maximum.
double AnchorCoordinate(double origin, double length, int which) {
  switch (which) {
    case 0:
      return origin;
    case 1:
      return origin + length / 2;
    default:
      return origin + length;
  }
}

}  // namespace

// Example: a (0, 0, 100, 50) and b (0, 5, 50, 40) differ at the centre (x 50 against 25), but
// their left anchors are (0, 25) and (0, 25), so the result is left.
std::optional<std::string> KRVInferContentsGravityFromFrames(const platform::Rect& a,
                                                             const platform::Rect& b) {
  constexpr double kTolerance = 0.0001;
  for (const GravityAnchor& anchor : kAnchors) {
    const double dx = AnchorCoordinate(a.origin.x, a.size.width, anchor.x) -
                      AnchorCoordinate(b.origin.x, b.size.width, anchor.x);
    const double dy = AnchorCoordinate(a.origin.y, a.size.height, anchor.y) -
                      AnchorCoordinate(b.origin.y, b.size.height, anchor.y);
    // The comparison is strict, so a difference of exactly 0.0001 does not agree.
    if (std::fabs(dx) < kTolerance && std::fabs(dy) < kTolerance) return anchor.gravity;
  }
  return std::nullopt;
}

namespace krvcore::utils::krvutils {

platform::Rect BoundingBoxForPoints(const std::vector<platform::Point>& points) {
  if (points.empty()) return KRVNullRect();
  // Seeding with the first point avoids infinite starting values; that point is compared again in
  // the loop without effect.
  double min_x = points.front().x, max_x = points.front().x;
  double min_y = points.front().y, max_y = points.front().y;
  for (const platform::Point& p : points) {
    min_x = std::min(min_x, p.x);
    max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y);
    max_y = std::max(max_y, p.y);
  }
  // A single point gives a zero-size rectangle at that point.
  return platform::Rect(min_x, min_y, max_x - min_x, max_y - min_y);
}

}  // namespace krvcore::utils::krvutils
