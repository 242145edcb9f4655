#pragma once

#include <cstddef>
#include <vector>

#include "base/reffed_ptr.h"
#include "model/clipper_2d.h"
#include "model/frustum_2d.h"
#include "model/point_2d.h"
#include "model/polyline_span_2d.h"
#include "model/rectangle_2d.h"
#include "model/wrapped_frustum_2d.h"

namespace krvcore {
namespace vector {

class Camera;

// Moving between the screen and the ground plane for callout placement. Screen rectangles and
// points are in whole pixels of the render target, y downward.

// The screen pixel of a ground point, each coordinate cut to an integer.
model::Point2D ScreenPointFromGroundPoint(const model::Point2D& ground,
                                          const base::reffed_ptr<Camera>& camera);

// The ground quadrilateral under a screen rectangle, corners (min x, max y), (max x, max y),
// (min x, min y), (max x, min y). Pixels at or above the horizon give whatever point the camera
// answers for them; callers measure the result before they divide by it.
model::WrappedFrustum2D GroundFrustumForScreenRect(const model::Rectangle2D& screen_rectangle,
                                                   const base::reffed_ptr<Camera>& camera);

// The same corners as a plain quadrilateral, for clipping and measuring in unwrapped
// coordinates.
model::Frustum2D GroundFrustum2DForScreenRect(const model::Rectangle2D& screen_rectangle,
                                              const base::reffed_ptr<Camera>& camera);

// A route thinned to at most about n removable vertices, for the searches that run every pass.
model::Polyline2D SimplifiedRoute(const model::PolylineSpan2D& route, unsigned n);

// The pieces of a route the camera sees.
model::Clipper2D::ClipResult GroundPolylineClippedToScreenBounds(
    const model::PolylineSpan2D& span, const base::reffed_ptr<Camera>& camera);

// At most n points about a n-th of the span apart, from its first vertex on. Repeated vertices
// are stepped over, so every point is finite.
std::vector<model::Point2D> InterpolatedPointsInsidePolyline(const model::PolylineSpan2D& span,
                                                             unsigned n);

// The order in which m candidates along a piece are tried: the middle first, then alternately
// one before and one after it.
std::vector<size_t> MiddleOutOrder(size_t m);

// The part of a that b covers; 0 for rectangles that only touch or do not meet, and for an empty
// a.
float OverlapRatioForRectangles(const model::Rectangle2D& a, const model::Rectangle2D& b);

// Candidate callout points on the visible pieces of each polyline, ten per piece, nearest the
// middle of the piece first, leaving out those whose distance along the route (the polyline's
// value plus the distance inside it) is below the minimum.
template <class PolylineIterator, class ValueIterator>
std::vector<model::Point2D> InterpolatedPointsInsideViewport(
    PolylineIterator first_polyline, PolylineIterator last_polyline, ValueIterator first_value,
    ValueIterator last_value, float minimum_value, const base::reffed_ptr<Camera>& camera) {
  std::vector<model::Point2D> result;
  for (; first_polyline != last_polyline && first_value != last_value;
       ++first_polyline, ++first_value) {
    const model::PolylineSpan2D& polyline = *first_polyline;
    const float value = *first_value;
    const model::Clipper2D::ClipResult clipped =
        GroundPolylineClippedToScreenBounds(polyline, camera);
    const std::vector<float> starts = clipped.LengthOffsetsAlongPolyline(polyline);
    for (size_t k = 0; k < clipped.polylines.size(); ++k) {
      const model::Polyline2D& piece = clipped.polylines[k];
      if (piece.size() < 2) continue;
      const std::vector<model::Point2D> points = InterpolatedPointsInsidePolyline(piece, 10);
      const size_t m = points.size();
      const float base = value + (k < starts.size() ? starts[k] : 0.0f);
      const float length = piece.Length();
      for (size_t x : MiddleOutOrder(m)) {
        if (base + (static_cast<float>(x) / static_cast<float>(m)) * length >= minimum_value) {
          result.push_back(points[x]);
        }
      }
    }
  }
  return result;
}

}  // namespace vector
}  // namespace krvcore
