#pragma once

#include "base/reffed_ptr.h"
#include "labels/callout_image_label_state.h"
#include "labels/callout_rank_calculator.h"
#include "labels/callout_shared_state.h"
#include "labels/callout_strategy.h"
#include "model/wrapped_frustum_2d.h"

class KRVCallout;

namespace krvcore {
namespace vector {

class GLImageLabel;
class LabelPlacementContext;
class LabelingParams;

// Moves a callout's image label to the place its strategy finds best.
class CalloutPositioner {
 public:
  // What the caller must do with the label after an update.
  enum UpdateAnswer : int { kNoUpdate = 0, kForcedUpdate = 1, kForcedAnimatedUpdate = 2 };

  explicit CalloutPositioner(const base::reffed_ptr<CalloutSharedState>& shared_state)
      : shared_state_(shared_state), calculator_(shared_state) {}

  int UpdateLabelForCallout(const base::reffed_ptr<GLImageLabel>& label, const KRVCallout* callout,
                            LabelPlacementContext* context,
                            const base::reffed_ptr<LabelingParams>& params) const;
  // Writes the result into the label; true when anything the label shows changed.
  bool UpdateLabelIfNecessary(const model::WrappedFrustum2D& ground_frustum,
                              const base::reffed_ptr<GLImageLabel>& label,
                              const CalloutImageLabelState& state, const KRVCallout* callout,
                              const CalloutStrategy::StrategyResult& result) const;
  bool UpdateLabelVisibility(const base::reffed_ptr<GLImageLabel>& label, bool visible) const;

 private:
  base::reffed_ptr<CalloutSharedState> shared_state_;
  CalloutRankCalculator calculator_;
};

}  // namespace vector
}  // namespace krvcore
