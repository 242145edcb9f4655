/*
 * Works out, for one route among several, the stretches where a callout may sit, and later the
 * same stretches with excluded routes cut away. SpansForPolylineAtIndex wraps the primary route
 * whole at distance 0. For any other route it uses IndexListsForPolyline to ask the
 * PolylineSpanCalculator for the route's stretches away from all other routes (primary) and, when
 * later non-primary routes exist, its stretches along them (secondary). SetExcludedSpans rebuilds
 * both without-excluded results on each call, shifting start distances so they still count from
 * the start of the route.
 */
#include "labels/callout_polyline_spans.h"

#include <utility>

namespace krvcore {
namespace vector {
namespace {

// Clearing first keeps a second call from adding onto the results of the first.
void ClearCalculationResult(PolylineSpanResult* result) {
  result->stretches.clear();
  result->startDistances.clear();
}

// Each start distance is shifted by the offset of the stretch it was cut from. A cut 50000 into a
// stretch starting at 1000 therefore starts at 51000.
void AppendCalculationResult(PolylineSpanResult&& source, PolylineSpanResult* destination,
                             float offset) {
  for (model::Polyline2D& piece : source.stretches) {
    destination->stretches.push_back(std::move(piece));
  }
  for (float distance : source.startDistances) {
    destination->startDistances.push_back(distance + offset);
  }
}

// Each stretch keeps only its parts far from every excluded route. Its own start distance becomes
// the offset, or 0 if it has no start distance.
void AppendWithoutExcluded(const PolylineSpanResult& spans, const PolylineSpanCalculator& excluded,
                           const PointDistancePredicate& predicate,
                           PolylineSpanResult* destination) {
  for (size_t k = 0; k < spans.stretches.size(); ++k) {
    const float offset = k < spans.startDistances.size() ? spans.startDistances[k] : 0.0f;
    AppendCalculationResult(excluded.CalculateSpansForPolyline(spans.stretches[k], predicate),
                            destination, offset);
  }
}

}  // namespace

// A holds the primary route and the routes before index, B the routes after index other than the
// primary, and C every route but index. For example, count 3, index 1 and primary 0 give A {0}, B
// {2} and C {0, 2}.
CalloutPolylineSpans::IndexLists CalloutPolylineSpans::IndexListsForPolyline(int count, int index,
                                                                             int primary_index) {
  IndexLists lists;
  for (int j = 0; j < count; ++j) {
    if (j == primary_index || j < index) lists.a.push_back(j);
    if (j > index && j != primary_index) lists.b.push_back(j);
    if (j != index) lists.c.push_back(j);
  }
  return lists;
}

base::reffed_ptr<CalloutPolylineSpans> CalloutPolylineSpans::SpansForPolylineAtIndex(
    const base::reffed_ptr<PolylineSpanCalculator>& calculator, int index, int primary_index) {
  const std::vector<model::PolylineSpan2D>& spans = calculator->spans();
  // An out-of-range index yields null rather than spans.
  if (index < 0 || static_cast<size_t>(index) >= spans.size()) return nullptr;
  const model::PolylineSpan2D& polyline = spans[static_cast<size_t>(index)];
  // The primary route is a single primary stretch starting at 0 and has no secondary stretches.
  if (index == primary_index) {
    return SpansForPolyline(model::Polyline2D(polyline.begin(), polyline.end()), 0.0f);
  }
  IndexLists lists = IndexListsForPolyline(static_cast<int>(spans.size()), index, primary_index);
  PolylineSpanResult primary =
      calculator->CalculateSpansForPolyline(polyline, std::move(lists.c), {});
  PolylineSpanResult secondary;
  // With no later routes to follow, the secondary result stays empty.
  if (!lists.b.empty()) {
    secondary =
        calculator->CalculateSpansForPolyline(polyline, std::move(lists.a), std::move(lists.b));
  }
  return base::MakeReffed<CalloutPolylineSpans>(std::move(primary), std::move(secondary));
}

base::reffed_ptr<CalloutPolylineSpans> CalloutPolylineSpans::SpansForPolyline(
    model::Polyline2D&& polyline, float offset) {
  return base::MakeReffed<CalloutPolylineSpans>(std::move(polyline), offset);
}

CalloutPolylineSpans::CalloutPolylineSpans(PolylineSpanResult&& primary,
                                           PolylineSpanResult&& secondary)
    : primary_(std::move(primary)), secondary_(std::move(secondary)) {}

// A single stretch with the offset as its start distance; the secondary result stays empty.
CalloutPolylineSpans::CalloutPolylineSpans(model::Polyline2D&& polyline, float offset) {
  primary_.stretches.push_back(std::move(polyline));
  primary_.startDistances.push_back(offset);
}

void CalloutPolylineSpans::SetExcludedSpans(const std::vector<model::PolylineSpan2D>& excluded) {
  ClearCalculationResult(&primary_without_excluded_);
  ClearCalculationResult(&secondary_without_excluded_);
  // An empty exclusion leaves both results empty rather than copies of the primary and secondary
  // stretches.
  if (excluded.empty()) return;
  const auto calculator = base::MakeReffed<PolylineSpanCalculator>(excluded);
  // The same predicate serves both results, since both are measured against the same excluded
  // routes.
  const PointDistancePredicate predicate = calculator->DistantFromAllPolylinesPredicate();
  AppendWithoutExcluded(primary_, *calculator, predicate, &primary_without_excluded_);
  AppendWithoutExcluded(secondary_, *calculator, predicate, &secondary_without_excluded_);
}

}  // namespace vector
}  // namespace krvcore
