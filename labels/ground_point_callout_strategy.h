#pragma once

#include "labels/callout_strategy.h"

namespace krvcore {
namespace vector {

// Places a callout on one ground point, turning only its arrow. Callouts of this kind give way
// once more than four callouts are visible.
class GroundPointCalloutStrategy : public CalloutStrategy {
 public:
  static constexpr int kMaximumVisibleCallouts = 4;

  GroundPointCalloutStrategy(const model::Point2D& ground_point, const CalloutOptions& options)
      : CalloutStrategy(options), ground_point_(ground_point) {}

  using CalloutStrategy::FindCalloutPosition;
  StrategyResult FindCalloutPosition(const StrategyParams& params) const override;
  bool ShouldHideCallout(const StrategyParams& params) const override;

  const model::Point2D& ground_point() const { return ground_point_; }

 protected:
  ~GroundPointCalloutStrategy() override = default;

 private:
  model::Point2D ground_point_;
};

}  // namespace vector
}  // namespace krvcore
