#pragma once

#include <vector>

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "model/polyline_span_2d.h"
#include "vector/polyline_span_calculator.h"

namespace krvcore {
namespace vector {

// The stretches of a route on which a callout may sit: those it shares with no other route
// (primary), those it shares only with routes after it (secondary), and both again without the
// excluded stretches. Built once, then read.
class CalloutPolylineSpans : public base::ReferenceCounted {
 public:
  // The index lists of the route at index beside the primary route: A the routes to keep away
  // from for secondary spans, B those a secondary span must follow, C all the others.
  struct IndexLists {
    std::vector<int32_t> a;
    std::vector<int32_t> b;
    std::vector<int32_t> c;
  };
  static IndexLists IndexListsForPolyline(int count, int index, int primary_index);

  static base::reffed_ptr<CalloutPolylineSpans> SpansForPolylineAtIndex(
      const base::reffed_ptr<PolylineSpanCalculator>& calculator, int index, int primary_index);
  static base::reffed_ptr<CalloutPolylineSpans> SpansForPolyline(model::Polyline2D&& polyline,
                                                                 float offset);

  CalloutPolylineSpans(PolylineSpanResult&& primary, PolylineSpanResult&& secondary);
  CalloutPolylineSpans(model::Polyline2D&& polyline, float offset);

  void SetExcludedSpans(const std::vector<model::PolylineSpan2D>& excluded);

  const PolylineSpanResult& primary() const { return primary_; }
  const PolylineSpanResult& secondary() const { return secondary_; }
  const PolylineSpanResult& primary_without_excluded() const { return primary_without_excluded_; }
  const PolylineSpanResult& secondary_without_excluded() const {
    return secondary_without_excluded_;
  }

 protected:
  ~CalloutPolylineSpans() override = default;

 private:
  PolylineSpanResult primary_;
  PolylineSpanResult secondary_;
  PolylineSpanResult primary_without_excluded_;
  PolylineSpanResult secondary_without_excluded_;
};

}  // namespace vector
}  // namespace krvcore
