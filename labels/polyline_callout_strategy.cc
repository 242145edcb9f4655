/*
 * Chooses where a callout sits along a route's polylines. FindCalloutPosition searches the primary
 * stretches first. If nothing there ranks within the acceptance threshold, it searches the
 * secondary stretches and marks the result secondary. Each search first re-tests the previous
 * placement when that point is still in the viewport. It then tries points interpolated inside the
 * viewport, using the previous or first allowed arrow, and turns to the other arrows only when
 * that fails. Both stretch lists are simplified together, once and lazily, under a once_flag.
 */
#include "labels/polyline_callout_strategy.h"

#include "labels/callout_geometry.h"
#include "labels/callout_shared_state.h"
#include "labels/krv_callout.h"

namespace krvcore {
namespace vector {

PolylineCalloutStrategy::PolylineCalloutStrategy(
    const base::reffed_ptr<CalloutPolylineSpans>& spans, const CalloutOptions& options)
    : CalloutStrategy(options), spans_(spans) {}

CalloutOptions PolylineCalloutStrategy::DefaultOptions() {
  CalloutOptions options;
  options.test_area_beyond_callout = true;
  return options;
}

namespace {

// Keeps the start distances as they are and passes each stretch to SimplifiedRoute with the shared
// vertex limit.
PolylineSpanResult Simplified(const PolylineSpanResult& spans) {
  PolylineSpanResult result;
  result.startDistances = spans.startDistances;
  for (const model::Polyline2D& piece : spans.stretches) {
    result.stretches.push_back(
        SimplifiedRoute(piece, CalloutSharedState::kMaximumSimplifiedRouteVertices));
  }
  return result;
}

}  // namespace

const PolylineSpanResult& PolylineCalloutStrategy::SimplifiedPrimary() const {
  // call_once fills both lists on the first call from either getter, so later and concurrent calls
  // read the cached results.
  std::call_once(simplified_once_, [this] {
    simplified_primary_ = Simplified(spans_->primary());
    simplified_secondary_ = Simplified(spans_->secondary());
  });
  return simplified_primary_;
}

const PolylineSpanResult& PolylineCalloutStrategy::SimplifiedSecondary() const {
  // Called for its side effect, which also fills simplified_secondary_.
  SimplifiedPrimary();
  return simplified_secondary_;
}

bool PolylineCalloutStrategy::ShouldHideCallout(const StrategyParams& params) const {
  // Hidden when there are no spans or neither list has a stretch; otherwise the base rule decides.
  if (!spans_ || (spans_->primary().stretches.empty() && spans_->secondary().stretches.empty())) {
    return true;
  }
  return CalloutStrategy::ShouldHideCallout(params);
}

bool PolylineCalloutStrategy::SearchPolylines(const StrategyParams& params,
                                              const PolylineSpanResult& polylines,
                                              bool evaluate_previous,
                                              StrategyResult* result) const {
  const int threshold = AcceptanceThreshold(params);
  const std::vector<CalloutArrowPosition>& allowed = params.options.arrow_positions;
  // With no allowed arrow positions there is nothing to search.
  if (allowed.empty()) return false;
  const CalloutImageLabelState& previous = params.previous_state;
  // The previous arrow is tried first when there is a previous state; otherwise the first allowed
  // position is used.
  const CalloutArrowPosition arrow = previous.valid ? previous.arrow_position : allowed.front();
  if (evaluate_previous && previous.valid) {
    if (params.state->viewport.ContainsPoint(
            ScreenPointFromGroundPoint(previous.point, params.camera))) {
      EvaluateCalloutPlacement(params, previous.point, arrow, result);
      // A rank above the threshold fails, so the other allowed arrows are tried at the same point.
      if (result->rank > threshold) {
        FindOptimalGroundPointAndArrowPosition(
            params, {previous.point}, AllArrowPositionsExcept(params.options, arrow), result);
      }
      // If the previous point still fails, the search falls through to fresh candidate points.
      if (result->rank <= threshold) return true;
    }
  }
  const std::vector<model::Point2D> points = InterpolatedPointsInsideViewport(
      polylines.stretches.begin(), polylines.stretches.end(), polylines.startDistances.begin(),
      polylines.startDistances.end(), 0.0f, params.camera);
  FindOptimalGroundPointAndArrowPosition(params, points, {arrow}, result);
  if (result->rank > threshold) {
    FindOptimalGroundPointAndArrowPosition(params, points,
                                           AllArrowPositionsExcept(params.options, arrow), result);
  }
  return result->rank <= threshold;
}

CalloutStrategy::StrategyResult PolylineCalloutStrategy::FindCalloutPosition(
    const StrategyParams& params) const {
  StrategyResult result;
  // A callout last placed on a secondary stretch re-tests its previous point only in the secondary
  // search, and one last placed on a primary stretch only in the primary search.
  const bool previous_secondary = params.previous_state.valid && params.previous_state.second_flag;
  if (SearchPolylines(params, SimplifiedPrimary(), !previous_secondary, &result)) {
    result.secondary = previous_secondary;
    return result;
  }
  StrategyParams secondary_params = params;
  // When any routes are avoided, the secondary search avoids only the selected route.
  if (!secondary_params.options.avoided_route_indices.empty()) {
    secondary_params.options.avoided_route_indices = {params.state->selected_route};
  }
  // Whether this search succeeds is not checked: the result is returned with whatever rank it has,
  // flagged secondary.
  SearchPolylines(secondary_params, SimplifiedSecondary(), previous_secondary, &result);
  result.secondary = true;
  return result;
}

}  // namespace vector
}  // namespace krvcore
