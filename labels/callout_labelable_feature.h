#pragma once

#include <memory>

#include "base/reffed_ptr.h"
#include "labels/callout_shared_state.h"
#include "labels/krv_callout.h"
#include "vector/labelable_feature.h"

namespace krvcore {
namespace vector {

// The labelable feature of a callout: its label is an image label that the callout positioner
// moves each time the labeller offers it. Required, once its pending properties are applied.
class CalloutLabelableFeature : public LabelableFeature {
 public:
  CalloutLabelableFeature(const std::shared_ptr<KRVCallout>& callout,
                          const base::reffed_ptr<CalloutSharedState>& shared_state,
                          const base::reffed_ptr<LabelSource>& source);

  FeatureLabelingResult TryToPlaceLabel(const LabelProperties* properties,
                                        LabelPlacementContext* context,
                                        const base::reffed_ptr<LabelingParams>& params,
                                        const std::shared_ptr<platform::RunLoop>& thread,
                                        bool animate) override;

  const KRVCallout& callout() const;
  const base::reffed_ptr<CalloutSharedState>& shared_state() const { return shared_state_; }

 private:
  const base::reffed_ptr<CalloutSharedState> shared_state_;
};

}  // namespace vector
}  // namespace krvcore
