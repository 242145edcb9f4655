/*
 * Places a callout on its single ground point: it first tries the previous arrow, or the first
 * allowed one, and searches the other arrows only when that placement ranks above the acceptance
 * threshold.
 */
#include "labels/ground_point_callout_strategy.h"

#include "labels/callout_shared_state.h"
#include "labels/krv_callout.h"

namespace krvcore {
namespace vector {

CalloutStrategy::StrategyResult GroundPointCalloutStrategy::FindCalloutPosition(
    const StrategyParams& params) const {
  StrategyResult result;
  const std::vector<CalloutArrowPosition>& allowed = params.options.arrow_positions;
  // With no allowed arrow positions, the default result is returned without any evaluation.
  if (allowed.empty()) return result;
  // Reusing the previous arrow keeps a callout from flipping between frames when its old placement
  // still ranks acceptably.
  const CalloutArrowPosition arrow =
      params.previous_state.valid ? params.previous_state.arrow_position : allowed.front();
  EvaluateCalloutPlacement(params, ground_point_, arrow, &result);
  // A rank above the threshold makes the search try every other allowed arrow on the same ground
  // point, writing into the same result.
  if (result.rank > AcceptanceThreshold(params)) {
    FindOptimalGroundPointAndArrowPosition(params, {ground_point_},
                                           AllArrowPositionsExcept(params.options, arrow), &result);
  }
  return result;
}

bool GroundPointCalloutStrategy::ShouldHideCallout(const StrategyParams& params) const {
  if (!params.callout->isVisible()) return true;
  // The callout hides only when the visible count exceeds four; with exactly four visible, it
  // stays.
  return params.shared_state->visible_callout_count() > kMaximumVisibleCallouts;
}

}  // namespace vector
}  // namespace krvcore
