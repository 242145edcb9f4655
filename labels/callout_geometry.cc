/*
 * Converts between screen pixels and the ground plane through the camera, and derives callout
 * candidates from routes. Screen rectangles become ground quadrilaterals, and routes are clipped
 * to the visible region, thinned and sampled at even steps. Samples are then tried from the middle
 * outward. OverlapRatioForRectangles measures how much of one rectangle another covers.
 */
#include "labels/callout_geometry.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "model/int32_round.h"
#include "model/vector2f.h"
#include "vector/camera.h"
#include "vector/polyline_simplifier.h"

namespace krvcore {
namespace vector {

model::Point2D ScreenPointFromGroundPoint(const model::Point2D& ground,
                                          const base::reffed_ptr<Camera>& camera) {
  const math::Vector2f screen = camera->GetScreenCoordinatesPx(ground);
  // Truncation moves toward zero, so -0.7 becomes 0, not -1.
  return {math::TruncateToInt32(screen.x), math::TruncateToInt32(screen.y)};
}

namespace {

// The ground points under the corners (min x, max y), (max x, max y), (min x, min y),
// (max x, min y) of a screen rectangle.
std::array<model::Point2D, 4> GroundCornersForScreenRect(const model::Rectangle2D& screen_rectangle,
                                                         const base::reffed_ptr<Camera>& camera) {
  const auto ground = [&camera](int32_t x, int32_t y) {
    // The validity flag is not checked; whatever point the camera returns is used as is.
    bool valid = false;
    return camera->GetGroundPlaneCoordinatesPx(
        math::Vector2f{static_cast<float>(x), static_cast<float>(y)}, &valid);
  };
  const model::Point2D& low = screen_rectangle.low();
  const model::Point2D& high = screen_rectangle.high();
  return {ground(low.x, high.y), ground(high.x, high.y), ground(low.x, low.y),
          ground(high.x, low.y)};
}

}  // namespace

model::WrappedFrustum2D GroundFrustumForScreenRect(const model::Rectangle2D& screen_rectangle,
                                                   const base::reffed_ptr<Camera>& camera) {
  const auto c = GroundCornersForScreenRect(screen_rectangle, camera);
  return model::WrappedFrustum2D(c[0], c[1], c[2], c[3]);
}

model::Frustum2D GroundFrustum2DForScreenRect(const model::Rectangle2D& screen_rectangle,
                                              const base::reffed_ptr<Camera>& camera) {
  const auto c = GroundCornersForScreenRect(screen_rectangle, camera);
  return model::Frustum2D(c[0], c[1], c[2], c[3]);
}

model::Clipper2D::ClipResult GroundPolylineClippedToScreenBounds(
    const model::PolylineSpan2D& span, const base::reffed_ptr<Camera>& camera) {
  // The plain quadrilateral with its bounding box: routes are clipped in unwrapped coordinates.
  const std::unique_ptr<model::Region2D> region = camera->GetFrustumProjection().UnwrappedRegion();
  model::Clipper2D clipper;
  return clipper.ClipPolylineInternal(*region, span, nullptr);
}

model::Polyline2D SimplifiedRoute(const model::PolylineSpan2D& route, unsigned n) {
  // A route with at most n vertices is copied unchanged without running the simplifier.
  if (route.size() <= n) return model::Polyline2D(route.begin(), route.end());
  PolylineSimplifier simplifier(route, {}, {});
  simplifier.SetMaximumThresholdWithMaximumNVertices(n);
  return simplifier.GetSimplified().polyline;
}

std::vector<model::Point2D> InterpolatedPointsInsidePolyline(const model::PolylineSpan2D& span,
                                                             unsigned n) {
  std::vector<model::Point2D> result;
  // An empty span or an n of zero gives no points; a one-vertex span gives just that vertex.
  if (span.empty() || n == 0) return result;
  // Example: a straight two-vertex span of length 100 with n of 10 has a step of 10, giving points
  // at 0, 10, and so on up to 90.
  const float step = span.Length() / static_cast<float>(n);
  model::Point2D current = span[0];
  result.push_back(current);
  float remaining = step;
  size_t j = 1;
  while (j < span.size() && result.size() < n) {
    const model::Point2D& next = span[j];
    const float d = current.distanceToPoint(next);
    // When the next vertex lies within the remaining distance, the walk moves to it and carries
    // the rest of the step over.
    if (remaining > d || d <= 0.0f) {
      // A repeated vertex has no length to move along: r / d would be 0 / 0.
      current = next;
      remaining -= d;
      ++j;
      continue;
    }
    const float t = remaining / d;
    const float x = static_cast<float>(current.x) + static_cast<float>(next.x - current.x) * t;
    const float y = static_cast<float>(current.y) + static_cast<float>(next.y - current.y) * t;
    // Later distances are measured from the truncated point, so the spacing can drift by fractions
    // of a unit.
    current = {math::TruncateToInt32(x), math::TruncateToInt32(y)};
    result.push_back(current);
    remaining = step;
  }
  return result;
}

// For m of 5 the middle is 2 and the order is 2, 1, 3, 0, 4; for m of 4 it is 2, 1, 3, 0; m of 0
// gives an empty order.
std::vector<size_t> MiddleOutOrder(size_t m) {
  std::vector<size_t> order;
  order.reserve(m);
  const size_t middle = m / 2;
  for (size_t i = 0; order.size() < m; ++i) {
    if (i == 0) {
      order.push_back(middle);
      continue;
    }
    if (i <= middle) order.push_back(middle - i);
    if (order.size() < m && middle + i < m) order.push_back(middle + i);
  }
  return order;
}

float OverlapRatioForRectangles(const model::Rectangle2D& a, const model::Rectangle2D& b) {
  // The bounds are widened to 64 bits so that width times height cannot overflow.
  const int64_t low_x = std::max(a.low().x, b.low().x);
  const int64_t high_x = std::min(a.high().x, b.high().x);
  const int64_t low_y = std::max(a.low().y, b.low().y);
  const int64_t high_y = std::min(a.high().y, b.high().y);
  const int64_t width = high_x - low_x;
  const int64_t height = high_y - low_y;
  // A zero width or height passes this check but makes the product zero, so rectangles that only
  // touch give 0.
  if (width < 0 || height < 0) return 0.0f;
  const int64_t area = (static_cast<int64_t>(a.high().x) - a.low().x) *
                       (static_cast<int64_t>(a.high().y) - a.low().y);
  // An empty frame covers nothing of the viewport; dividing would give NaN.
  if (area <= 0) return 0.0f;
  // The intersection lies inside a, so the ratio stays between 0 and 1.
  return static_cast<float>(width * height) / static_cast<float>(area);
}

}  // namespace vector
}  // namespace krvcore
