#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "base/reference_counted.h"
#include "model/point_2d.h"
#include "model/polyline_span_2d.h"
#include "vector/polyline_vertex_set.h"

namespace krvcore::vector {

// Which polylines of a set a point must stay away from ("distant") and which it must follow
// ("close"), by index into the set.
struct PointDistancePredicate {
  PointDistancePredicate() = default;
  PointDistancePredicate(std::vector<int32_t>&& distantIndices, std::vector<int32_t>&& closeIndices)
      : distant(std::move(distantIndices)), close(std::move(closeIndices)) {}

  // Close to one of the close polylines (when any are listed) and to none of the distant ones.
  bool PointMatches(const model::Point2D& point,
                    const std::vector<model::PolylineSpan2D>& spans) const;
  // Closer than 500 world units to a segment of one of the listed spans.
  static bool IsPointCloseToAnyPolylineAtIndices(const model::Point2D& point,
                                                 const std::vector<model::PolylineSpan2D>& spans,
                                                 const std::vector<int32_t>& indices);

  std::vector<int32_t> distant;
  std::vector<int32_t> close;
};

// The stretches of a polyline that match a predicate, in order along it, and the distance from
// the polyline's start (world units) at which each begins.
struct PolylineSpanResult {
  std::vector<model::Polyline2D> stretches;
  std::vector<float> startDistances;
};

// Finds along one polyline the stretches that run apart from (or together with) other
// polylines of a set, such as the parts of a route no other route shares. Shared vertices
// decide first (routes along one road share its vertices exactly); in interpolating mode the
// ends of each run are refined by distance tests.
class PolylineSpanCalculator : public base::ReferenceCounted {
 public:
  enum Mode : int32_t { kWholeRuns = 0, kInterpolatedEnds = 1 };

  explicit PolylineSpanCalculator(std::vector<model::Polyline2D>&& polylines);
  PolylineSpanCalculator(std::initializer_list<model::Polyline2D> polylines);
  // The spans' points must outlive the calculator.
  explicit PolylineSpanCalculator(std::vector<model::PolylineSpan2D>&& spans);
  explicit PolylineSpanCalculator(const std::vector<model::PolylineSpan2D>& spans);

  PointDistancePredicate DistantFromAllPolylinesPredicate() const;
  PointDistancePredicate CloseToAllPolylinesPredicate() const;

  PolylineSpanResult CalculateSpansForPolyline(const model::PolylineSpan2D& span,
                                               const PointDistancePredicate& predicate) const;
  PolylineSpanResult CalculateSpansForPolyline(const model::PolylineSpan2D& span,
                                               std::vector<int32_t>&& distant,
                                               std::vector<int32_t>&& close) const;

  // The run s..e of span trimmed to where the predicate holds, with interpolated end points.
  model::Polyline2D InterpolatePolylineEndpoints(size_t s, size_t e,
                                                 const model::PolylineSpan2D& span,
                                                 const PointDistancePredicate& predicate) const;

  void set_mode(Mode mode) { mode_ = mode; }
  const std::vector<model::PolylineSpan2D>& spans() const { return spans_; }

 protected:
  ~PolylineSpanCalculator() override = default;

 private:
  void InitializeVertexSets();
  std::vector<int32_t> AllIndices() const;

  std::vector<model::Polyline2D> polylines_;
  std::vector<model::PolylineSpan2D> spans_;
  std::vector<PolylineVertexSet> vertex_sets_;
  Mode mode_ = kWholeRuns;
  float minimum_run_fraction_ = 0.01f;
};

// Samples every 500 world units along [begin, end) from the first point, for at most 100
// candidates: (offset from begin of the end point of the segment where the first matching
// candidate lies, the candidate), or (-1, (0, 0)) when none matches.
template <class Iterator>
std::pair<int, model::Point2D> InterpolatePointAlongPolyline(
    Iterator begin, Iterator end, const PointDistancePredicate& predicate,
    const std::vector<model::PolylineSpan2D>& spans);

}  // namespace krvcore::vector
