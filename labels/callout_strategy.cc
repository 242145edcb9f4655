/*
 * Base logic of callout placement strategies. The public FindCalloutPosition packs the callout,
 * calculator, camera flags and a copy of the options into StrategyParams. It takes one snapshot of
 * the shared state and passes everything to the subclass's FindCalloutPosition(params), unless the
 * callout is to be hidden. The protected helpers rank candidate ground-point and arrow pairs
 * against that snapshot. They keep the best result through CandidateReplaces, while
 * AcceptanceThreshold gives the rank above which a search may go on.
 */
#include "labels/callout_strategy.h"

#include <algorithm>

#include "labels/callout_geometry.h"
#include "labels/callout_shared_state.h"
#include "labels/krv_callout.h"
#include "labels/labeling_params.h"
#include "vector/camera.h"

namespace krvcore {
namespace vector {

CalloutStrategy::StrategyResult CalloutStrategy::FindCalloutPosition(
    const KRVCallout* callout, const CalloutImageLabelState& state,
    const CalloutRankCalculator& calculator, const base::reffed_ptr<CalloutSharedState>& shared,
    const base::reffed_ptr<LabelingParams>& params) const {
  StrategyParams p;
  p.callout = callout;
  p.calculator = &calculator;
  p.shared_state = shared;
  p.previous_state = state;
  // Params are optional, but without them the camera stays null and the check below returns an
  // empty result.
  if (params) {
    p.camera = params->camera;
    p.camera_moving = params->camera_moving;
    p.following_user = params->camera_following_user;
  }
  p.options = options_;
  if (p.camera) {
    const CameraPosition& position = p.camera->GetCameraPosition();
    p.has_look_ahead = position.look_ahead() > 0.0f;
    // Small images need both a zoom at or below 14 and the option; at zoom 13.5 with
    // allow_small_size the small variant is ranked.
    p.small_size = position.zoom() <= kSmallSizeMaximumZoom && options_.allow_small_size;
  }
  // The default result has found false and kCalloutRankBadRank as its rank.
  if (!callout || !p.camera || !shared) return StrategyResult();
  // One snapshot serves every candidate, so writes from the map view's thread during the search
  // cannot mix two states.
  p.state = std::make_shared<const CalloutSharedState::Snapshot>(shared->snapshot());
  if (ShouldHideCallout(p)) return StrategyResult();
  StrategyResult result = FindCalloutPosition(p);
  result.small_size = p.small_size;
  return result;
}

bool CalloutStrategy::ShouldHideCallout(const StrategyParams& params) const {
  if (!params.callout->isVisible()) return true;
  if (!params.options.hide_when_larger_than_routes) return false;
  // Hiding only ever happens for a visible callout with the option set.
  const model::Rectangle2D& bounds = params.state->routes_bounds;
  // Without routes there is nothing to be larger than.
  if (bounds.low().x > bounds.high().x || bounds.low().y > bounds.high().y) return false;
  if (params.options.arrow_positions.empty()) return false;
  // The size test uses the first arrow position's small image, whatever params.small_size says.
  const CalloutImageLayout layout =
      params.callout->layoutForArrowPosition(params.options.arrow_positions.front(), true);
  const model::Rectangle2D screen(0, 0, static_cast<int32_t>(layout.imageWidth),
                                  static_cast<int32_t>(layout.imageHeight));
  const model::Frustum2D ground = GroundFrustum2DForScreenRect(screen, params.camera);
  // The ground length is the longer of two adjacent sides of the projected image quad. With routes
  // spanning 300 by 120, the callout hides when that length exceeds 300.
  const float length = std::max(ground.VertexAtIndex(0).distanceToPoint(ground.VertexAtIndex(1)),
                                ground.VertexAtIndex(1).distanceToPoint(ground.VertexAtIndex(2)));
  const double longer_side =
      std::max<double>(static_cast<double>(bounds.high().x) - bounds.low().x,
                       static_cast<double>(bounds.high().y) - bounds.low().y);
  return length > longer_side;
}

bool CalloutStrategy::FindStartPointAndArrowPosition(const StrategyParams& params,
                                                     model::Point2D* point,
                                                     CalloutArrowPosition* arrow) const {
  // When the previous state is invalid, point and arrow are left untouched.
  if (!params.previous_state.valid) return false;
  *point = params.previous_state.point;
  *arrow = params.previous_state.arrow_position;
  return true;
}

bool CalloutStrategy::CandidateReplaces(int candidate, int current) {
  // Against an acceptable current rank, say 200 below kCalloutRankBadRank, a candidate needs under
  // 150. Against a bad current rank it needs only to be below kCalloutRankBadRank.
  const int margin = current < kCalloutRankBadRank ? kCandidateMargin : 0;
  return candidate + margin < std::min(current, kCalloutRankBadRank);
}

int CalloutStrategy::AcceptanceThreshold(const StrategyParams& params) {
  // && binds tighter than ?:, so the result is 999 only when both flags hold.
  return params.following_user && params.has_look_ahead ? kFollowingThreshold : 0;
}

void CalloutStrategy::EvaluateCalloutPlacement(const StrategyParams& params,
                                               const model::Point2D& point,
                                               CalloutArrowPosition arrow, StrategyResult* result) {
  const CalloutImageLayout layout =
      params.callout->layoutForArrowPosition(arrow, params.small_size);
  const CalloutRankCalculator::Result r = params.calculator->RankForCalloutPosition(
      *params.state, point, arrow, layout, params.camera, params.options);
  // Losing candidates leave the result untouched, so found becomes true only here.
  if (!CandidateReplaces(r.rank, result->rank)) return;
  result->ground_point = point;
  result->arrow_position = arrow;
  result->rank = r.rank;
  result->frame = r.frame;
  result->second_frame = r.second_frame;
  result->found = true;
}

void CalloutStrategy::FindOptimalGroundPointAndArrowPosition(
    const StrategyParams& params, const std::vector<model::Point2D>& points,
    const std::vector<CalloutArrowPosition>& arrows, StrategyResult* result) {
  for (const model::Point2D& point : points) {
    for (CalloutArrowPosition arrow : arrows) {
      EvaluateCalloutPlacement(params, point, arrow, result);
      // A candidate of rank 0 ends the search. Replacement needs a strictly lower rank, so on
      // equal ranks the earlier point, then the earlier arrow, wins.
      if (result->rank == 0) return;
    }
  }
}

std::vector<CalloutArrowPosition> CalloutStrategy::AllArrowPositionsExcept(
    const CalloutOptions& options, CalloutArrowPosition arrow) {
  std::vector<CalloutArrowPosition> arrows;
  // Order is kept, and every copy of the excluded arrow is dropped, including duplicates.
  for (CalloutArrowPosition a : options.arrow_positions) {
    if (a != arrow) arrows.push_back(a);
  }
  return arrows;
}

}  // namespace vector
}  // namespace krvcore
