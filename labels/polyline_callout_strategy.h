#pragma once

#include <mutex>

#include "base/reffed_ptr.h"
#include "labels/callout_polyline_spans.h"
#include "labels/callout_strategy.h"

namespace krvcore {
namespace vector {

// Places a callout along a route: where it was last time when that still ranks well, else on
// the route's own stretches, else on the stretches it shares only with later routes.
class PolylineCalloutStrategy : public CalloutStrategy {
 public:
  PolylineCalloutStrategy(const base::reffed_ptr<CalloutPolylineSpans>& spans,
                          const CalloutOptions& options);
  // The default options, testing the area the arrow points away into.
  static CalloutOptions DefaultOptions();

  using CalloutStrategy::FindCalloutPosition;
  StrategyResult FindCalloutPosition(const StrategyParams& params) const override;
  bool ShouldHideCallout(const StrategyParams& params) const override;

  const base::reffed_ptr<CalloutPolylineSpans>& spans() const { return spans_; }

 protected:
  ~PolylineCalloutStrategy() override = default;

 private:
  // Steps 1 and 2 of a search over one list of polylines; true when a place within the
  // threshold was found.
  bool SearchPolylines(const StrategyParams& params, const PolylineSpanResult& polylines,
                       bool evaluate_previous, StrategyResult* result) const;

  // The primary and secondary stretches thinned once, for the candidate search.
  const PolylineSpanResult& SimplifiedPrimary() const;
  const PolylineSpanResult& SimplifiedSecondary() const;

  base::reffed_ptr<CalloutPolylineSpans> spans_;
  mutable std::once_flag simplified_once_;
  mutable PolylineSpanResult simplified_primary_;
  mutable PolylineSpanResult simplified_secondary_;
};

}  // namespace vector
}  // namespace krvcore
