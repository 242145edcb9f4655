/*
 * Scores candidate screen places for callout bubbles: 0 is best, below 1000 acceptable, and above
 * 1000 a refusal code. RankForCalloutPosition projects a ground point to the screen and builds the
 * bubble's main and arrow frames from the image layout. It runs refusal tests in a fixed order,
 * then adds costs for viewport overlap, route length under the frame, and placemarks. The instance
 * overloads read the shared state's snapshot, while the static overloads take a snapshot, so a
 * caller can rank many candidates against one view.
 */
#include "labels/callout_rank_calculator.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/internal_report.h"
#include "labels/callout_geometry.h"
#include "model/clipper_2d.h"
#include "model/int32_round.h"
#include "vector/camera.h"

namespace krvcore {
namespace vector {
namespace {

// Clamps layout values, so one above INT32_MAX becomes INT32_MAX instead of wrapping to a negative
// int.
int32_t ToInt32(uint32_t v) { return static_cast<int32_t>(std::min<uint32_t>(v, INT32_MAX)); }

bool IntersectsAny(const model::Rectangle2D& frame, const std::vector<model::Rectangle2D>& frames) {
  return std::any_of(frames.begin(), frames.end(), [&frame](const model::Rectangle2D& other) {
    return frame.IntersectsRectangle2D(other);
  });
}

// The length of the parts of a route's pieces inside a region.
float LengthInside(const std::vector<model::Polyline2D>& pieces, const model::Region2D& region,
                   std::vector<model::Polyline2D>* inside) {
  // Each piece is clipped on its own. Parts are moved into inside when it is given, and the
  // returned length counts them either way.
  model::Clipper2D clipper;
  float length = 0.0f;
  for (const model::Polyline2D& piece : pieces) {
    model::Clipper2D::ClipResult clipped = clipper.ClipPolylineInternal(region, piece, nullptr);
    for (model::Polyline2D& part : clipped.polylines) {
      length += part.Length();
      if (inside) inside->push_back(std::move(part));
    }
  }
  return length;
}

// Adds a finite, non-negative cost; anything else refuses the place.
bool AddCost(double cost, int* rank) {
  // A cost of 1000 or more also refuses, and a refusal sets rank to the bad rank itself, not a
  // reason code. Accepted costs are truncated, so 326.08 adds 326.
  if (!std::isfinite(cost) || cost < 0.0 || cost >= kCalloutRankBadRank) {
    *rank = kCalloutRankBadRank;
    return false;
  }
  *rank += static_cast<int>(cost);
  return true;
}

}  // namespace

model::Rectangle2D CalloutFrameForLayout(const CalloutImageLayout& layout,
                                         const model::Point2D& screen_point, bool second) {
  const int32_t x = ToInt32(second ? layout.arrowX : layout.contentX);
  const int32_t y = ToInt32(second ? layout.arrowY : layout.contentY);
  const int32_t width = ToInt32(second ? layout.arrowWidth : layout.contentWidth);
  const int32_t height = ToInt32(second ? layout.arrowHeight : layout.contentHeight);
  // For example, screen point (10, 200) with anchor (50, 100) and content at (0, 0) sized 100 x 92
  // gives the frame (-40, 100, 60, 192).
  const int32_t left = screen_point.x - ToInt32(layout.imageAnchorX) + x;
  const int32_t top = screen_point.y - ToInt32(layout.imageAnchorY) + y;
  return model::Rectangle2D(left, top, left + width, top + height);
}

model::Rectangle2D AreaBeyondCallout(const model::Rectangle2D& frame,
                                     const model::Rectangle2D& viewport,
                                     CalloutArrowPosition arrow_position) {
  const model::Point2D& f0 = frame.low();
  const model::Point2D& f1 = frame.high();
  const model::Point2D& v0 = viewport.low();
  const model::Point2D& v1 = viewport.high();
  // Each case keeps the frame's edges on two sides and runs to the viewport on the others. For
  // frame (100, 100, 150, 140) in a 400 x 300 viewport, 0 gives (100, 100, 400, 300) and 4 gives
  // (0, 100, 400, 300).
  switch (arrow_position) {
    case 0:
      return model::Rectangle2D(f0.x, f0.y, v1.x, v1.y);
    case 1:
      return model::Rectangle2D(v0.x, f0.y, f1.x, v1.y);
    case 2:
      return model::Rectangle2D(f0.x, v0.y, v1.x, f1.y);
    case 3:
      return model::Rectangle2D(v0.x, v0.y, f1.x, f1.y);
    case 4:
      return model::Rectangle2D(v0.x, f0.y, v1.x, v1.y);
    case 5:
      return model::Rectangle2D(v0.x, v0.y, v1.x, f1.y);
    default:
      KRV_REPORT_ERROR_INTERNAL("Unexpected arrow position: %d", arrow_position);
      return frame;
  }
}

CalloutRankCalculator::Result CalloutRankCalculator::RankForCalloutPosition(
    const model::Point2D& ground_point, CalloutArrowPosition arrow_position,
    const CalloutImageLayout& layout, const base::reffed_ptr<Camera>& camera,
    const CalloutOptions& options) const {
  return RankForCalloutPosition(shared_state_->snapshot(), ground_point, arrow_position, layout,
                                camera, options);
}

CalloutRankCalculator::Result CalloutRankCalculator::RankForCalloutPosition(
    const CalloutSharedState::Snapshot& state, const model::Point2D& ground_point,
    CalloutArrowPosition arrow_position, const CalloutImageLayout& layout,
    const base::reffed_ptr<Camera>& camera, const CalloutOptions& options) const {
  Result result;
  const model::Point2D screen = ScreenPointFromGroundPoint(ground_point, camera);
  // A point off the viewport is refused before any frame is built, so frame and second_frame keep
  // their defaults.
  if (!state.viewport.ContainsPoint(screen)) {
    result.rank = kCalloutRankOffScreen;
    return result;
  }
  result.frame = CalloutFrameForLayout(layout, screen, false);
  result.second_frame = CalloutFrameForLayout(layout, screen, true);
  // Either frame touching a frame recorded in this pass refuses the place.
  if (IntersectsAny(result.frame, state.callout_frames) ||
      IntersectsAny(result.second_frame, state.callout_frames)) {
    result.rank = kCalloutRankOverCallout;
    return result;
  }
  // Previous frames are tested with the main frame only, and previous secondary frames can be
  // skipped by option.
  if (IntersectsAny(result.frame, state.previous_frames) ||
      (!options.skip_secondary_frames &&
       IntersectsAny(result.frame, state.previous_secondary_frames))) {
    result.rank = kCalloutRankOverPreviousFrame;
    return result;
  }
  if (!options.avoided_route_indices.empty()) {
    // The world length of that many points at the camera's target.
    const double d = options.avoid_polyline_min_distance * camera->render_scale() *
                     camera->eye_distance() / (camera->focal_factor() * camera->render_height_px());
    // Indices outside the snapshot's routes are ignored, and the first non-empty piece closer than
    // d to the ground point refuses.
    for (int index : options.avoided_route_indices) {
      if (index < 0 || static_cast<size_t>(index) >= state.clipped_routes.size()) continue;
      for (const model::Polyline2D& piece : state.clipped_routes[static_cast<size_t>(index)]) {
        if (!piece.empty() && piece.Distance(ground_point) < d) {
          result.rank = kCalloutRankNearAvoidedRoute;
          return result;
        }
      }
    }
  }
  const float overlap = OverlapRatioForRectangles(result.frame, state.viewport);
  // The frame must lie 75 % inside the viewport, or 25 % when relaxed.
  if (overlap < (options.relaxed_viewport_overlap ? 0.25f : 0.75f)) {
    result.rank = kCalloutRankOutsideViewport;
    return result;
  }
  int rank = 0;
  if (overlap < 1.0f) {
    // Rounded: a frame 60 % inside costs 400 (200 relaxed), not one less for the float error.
    rank = static_cast<int>(
        std::lround((1.0 - overlap) * (options.relaxed_viewport_overlap ? 500 : 1000)));
  }
  // Always true here, since the overlap has passed its threshold: the cost is at most 250, or 375
  // when relaxed.
  if (rank < kCalloutRankBadRank) {
    const model::Rectangle2D beyond =
        AreaBeyondCallout(result.frame, state.viewport, arrow_position);
    const model::Frustum2D frame_frustum = GroundFrustum2DForScreenRect(result.frame, camera);
    // Routes are measured on the ground, through frustums of the frame and of the area beyond it
    // for this arrow.
    rank += RankForPolylineIntersection(state, GroundFrustum2DForScreenRect(beyond, camera),
                                        frame_frustum, options);
    // Placemarks are counted only while the rank is still acceptable and the option asks for it.
    if (rank < kCalloutRankBadRank && options.avoid_placemarks) {
      rank += RankForPlacemarkIntersection(state, frame_frustum);
    }
  }
  // A refusal code from the polyline test (1005 to 1007) is capped here, so callers see 1000. A
  // route across the whole frame therefore ends as 1000.
  result.rank = std::min(rank, kCalloutRankBadRank);
  return result;
}

int CalloutRankCalculator::RankForPolylineIntersection(const model::Frustum2D& beyond,
                                                       const model::Frustum2D& frame,
                                                       const CalloutOptions& options) const {
  return RankForPolylineIntersection(shared_state_->snapshot(), beyond, frame, options);
}

// The options are not used.
int CalloutRankCalculator::RankForPlacemarkIntersection(const model::Frustum2D& frame,
                                                        const CalloutOptions& /*options*/) const {
  return RankForPlacemarkIntersection(shared_state_->snapshot(), frame);
}

int CalloutRankCalculator::RankForPolylineIntersection(const CalloutSharedState::Snapshot& state,
                                                       const model::Frustum2D& beyond,
                                                       const model::Frustum2D& frame,
                                                       const CalloutOptions& options) {
  // The frame's side on the ground. A frame reaching above the horizon can have none; it is
  // refused before anything is divided by it.
  const double side = frame.VertexAtIndex(0).distanceToPoint(frame.VertexAtIndex(3));
  // A flat frustum with four equal vertices has side 0 and gets the outside-viewport code.
  if (!std::isfinite(side) || side <= 0.0) return kCalloutRankOutsideViewport;
  const bool relaxed = options.relaxed_polyline_rank;
  // When relaxed, the rank stops at 500 and every refusal returns 500, which the caller adds as an
  // acceptable cost instead of a refusal.
  const int limit = relaxed ? 500 : kCalloutRankBadRank;
  const int over_selected = relaxed ? 500 : kCalloutRankOverSelectedRoute;
  const int over_route = relaxed ? 500 : kCalloutRankOverRoute;
  int rank = 0;
  for (size_t i = 0; i < state.clipped_routes.size(); ++i) {
    const std::vector<model::Polyline2D>* pieces = &state.clipped_routes[i];
    std::vector<model::Polyline2D> beyond_pieces;
    if (options.test_area_beyond_callout) {
      // The beyond length is capped where its cost would reach the bad rank. With rank 0 and side
      // 92, the cap is 920, which costs 1000 and refuses.
      const double budget = (kCalloutRankBadRank - rank) * side * 0.01;
      const double length = std::min<double>(LengthInside(*pieces, beyond, &beyond_pieces), budget);
      if (!AddCost(length / side * 100.0, &rank) || rank >= limit) return over_route;
      // From here on, only the route's parts inside the area beyond are tested against the frame.
      pieces = &beyond_pieces;
    }
    // The selected route refuses a frame it enters by any length, and adds no cost otherwise.
    if (static_cast<int32_t>(i) == state.selected_route) {
      std::vector<model::Polyline2D> inside;
      LengthInside(*pieces, frame, &inside);
      if (!inside.empty()) return over_selected;
      continue;
    }
    const double sum = LengthInside(*pieces, frame, nullptr);
    // A non-selected route with at least the side's length inside the frame refuses. A shorter one
    // costs its share of the side in thousandths: 30 under a side of 92 costs 326.
    if (sum >= side) return over_route;
    if (!AddCost(sum / side * 1000.0, &rank) || rank >= limit) return over_route;
  }
  return rank;
}

int CalloutRankCalculator::RankForPlacemarkIntersection(const CalloutSharedState::Snapshot& state,
                                                        const model::Frustum2D& frame) {
  int rank = 0;
  for (const model::Point2D& placemark : state.previous_placemarks) {
    // Each placemark inside the frame frustum adds 166. Three give 498, and four would give 664,
    // capped to 500.
    if (frame.ContainsPoint(placemark)) rank += kCalloutRankPerPlacemark;
  }
  return std::min(rank, kCalloutRankPlacemarkCap);
}

}  // namespace vector
}  // namespace krvcore
