/*
 * Finds the stretches of one polyline that lie apart from, or along, chosen polylines of a set.
 * Spans and vertex sets are kept per polyline in the same order, so predicate indices name both.
 * CalculateSpansForPolyline marks vertices by exact set operations and cuts runs between them. In
 * kInterpolatedEnds mode, InterpolatePolylineEndpoints then trims each run with distance tests,
 * sampling through InterpolatePointAlongPolyline.
 */
#include "vector/polyline_span_calculator.h"

#include <algorithm>
#include <iterator>

namespace krvcore::vector {

using model::Point2D;
using model::Polyline2D;
using model::PolylineSpan2D;

namespace {

// 500 world units, squared.
constexpr float kCloseDistanceSquared = 250000;
constexpr float kSampleStep = 500;
// Caps the sampling candidates, and the vertex tests of both trimming loops together.
constexpr int kMaxSteps = 100;

// Sums in 64 bits so coordinates near the int32 limits do not overflow.
Point2D Midpoint(const Point2D& a, const Point2D& b) {
  return {static_cast<int32_t>((static_cast<int64_t>(a.x) + b.x) / 2),
          static_cast<int32_t>((static_cast<int64_t>(a.y) + b.y) / 2)};
}

}  // namespace

// Compares strictly against 500 squared, so a point exactly 500 away is not close; out-of-range
// indices and spans of fewer than two points never count.
bool PointDistancePredicate::IsPointCloseToAnyPolylineAtIndices(
    const Point2D& point, const std::vector<PolylineSpan2D>& spans,
    const std::vector<int32_t>& indices) {
  for (int32_t index : indices) {
    if (index < 0 || static_cast<size_t>(index) >= spans.size()) continue;
    const PolylineSpan2D& span = spans[static_cast<size_t>(index)];
    for (size_t i = 1; i < span.size(); ++i) {
      if (point.distanceToLineSegment2(span[i - 1], span[i]) < kCloseDistanceSquared) return true;
    }
  }
  return false;
}

// An empty list sets no requirement, so a default predicate matches every point.
bool PointDistancePredicate::PointMatches(const Point2D& point,
                                          const std::vector<PolylineSpan2D>& spans) const {
  return (close.empty() || IsPointCloseToAnyPolylineAtIndices(point, spans, close)) &&
         (distant.empty() || !IsPointCloseToAnyPolylineAtIndices(point, spans, distant));
}

// t restarts at 0 on each segment, dropping whatever a step leaves past the segment's end: on
// (0,0),(300,0),(3000,0) it tries x = 0, 300, then about 800, 1300, 1800 and so on.
template <class Iterator>
std::pair<int, Point2D> InterpolatePointAlongPolyline(Iterator begin, Iterator end,
                                                      const PointDistancePredicate& predicate,
                                                      const std::vector<PolylineSpan2D>& spans) {
  const int count = static_cast<int>(std::distance(begin, end));
  if (count < 2) return {-1, {}};
  int segment = 0;
  float t = 0;
  const auto stepOf = [&](int s) {
    return kSampleStep / begin[s].distanceToPoint(begin[s + 1]);
  };
  float step = stepOf(0);
  for (int candidates = 0; candidates < kMaxSteps; ++candidates) {
    const Point2D& a = begin[segment];
    const Point2D& b = begin[segment + 1];
    const Point2D candidate{
        static_cast<int32_t>(static_cast<float>(a.x) +
                             static_cast<float>(static_cast<int64_t>(b.x) - a.x) * t),
        static_cast<int32_t>(static_cast<float>(a.y) +
                             static_cast<float>(static_cast<int64_t>(b.y) - a.y) * t)};
    // segment + 1 is the offset from begin of the matching segment's end point.
    if (predicate.PointMatches(candidate, spans)) return {segment + 1, candidate};
    t += step;
    if (t > 1) {
      if (++segment + 1 >= count) break;
      t = 0;
      step = stepOf(segment);
    }
  }
  return {-1, {}};
}

template std::pair<int, Point2D> InterpolatePointAlongPolyline<const Point2D*>(
    const Point2D*, const Point2D*, const PointDistancePredicate&,
    const std::vector<PolylineSpan2D>&);
template std::pair<int, Point2D> InterpolatePointAlongPolyline<std::reverse_iterator<const Point2D*>>(
    std::reverse_iterator<const Point2D*>, std::reverse_iterator<const Point2D*>,
    const PointDistancePredicate&, const std::vector<PolylineSpan2D>&);

PolylineSpanCalculator::PolylineSpanCalculator(std::vector<Polyline2D>&& polylines)
    : polylines_(std::move(polylines)) {
  // The spans are made from the moved-in member, so they view points the calculator itself owns.
  for (const Polyline2D& polyline : polylines_) spans_.push_back(polyline);
  InitializeVertexSets();
}

PolylineSpanCalculator::PolylineSpanCalculator(std::initializer_list<Polyline2D> polylines)
    : PolylineSpanCalculator(std::vector<Polyline2D>(polylines)) {}

PolylineSpanCalculator::PolylineSpanCalculator(std::vector<PolylineSpan2D>&& spans)
    : spans_(std::move(spans)) {
  InitializeVertexSets();
}

PolylineSpanCalculator::PolylineSpanCalculator(const std::vector<PolylineSpan2D>& spans)
    : spans_(spans) {
  InitializeVertexSets();
}

void PolylineSpanCalculator::InitializeVertexSets() {
  vertex_sets_.reserve(spans_.size());
  // The sets are in the same order as spans_, so an index in a predicate names both.
  for (const PolylineSpan2D& span : spans_) vertex_sets_.emplace_back(span);
}

std::vector<int32_t> PolylineSpanCalculator::AllIndices() const {
  std::vector<int32_t> indices(spans_.size());
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<int32_t>(i);
  return indices;
}

PointDistancePredicate PolylineSpanCalculator::DistantFromAllPolylinesPredicate() const {
  return PointDistancePredicate(AllIndices(), {});
}

PointDistancePredicate PolylineSpanCalculator::CloseToAllPolylinesPredicate() const {
  return PointDistancePredicate({}, AllIndices());
}

PolylineSpanResult PolylineSpanCalculator::CalculateSpansForPolyline(
    const PolylineSpan2D& span, std::vector<int32_t>&& distant,
    std::vector<int32_t>&& close) const {
  return CalculateSpansForPolyline(span, PointDistancePredicate(std::move(distant), std::move(close)));
}

PolylineSpanResult PolylineSpanCalculator::CalculateSpansForPolyline(
    const PolylineSpan2D& span, const PointDistancePredicate& predicate) const {
  const auto valid = [&](int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < vertex_sets_.size();
  };
  // Left with the span's vertices that no distant polyline shares and, when close ones are listed,
  // that one of them shares; close indices that are all out of range leave it empty.
  PolylineVertexSet vertices(span);
  for (int32_t index : predicate.distant) {
    if (valid(index)) vertices.Subtract(vertex_sets_[static_cast<size_t>(index)]);
  }
  if (!predicate.close.empty()) {
    PolylineVertexSet followed(PolylineSpan2D{});
    for (int32_t index : predicate.close) {
      if (valid(index)) followed.UnionWith(vertex_sets_[static_cast<size_t>(index)]);
    }
    vertices.IntersectWith(followed);
  }

  PolylineSpanResult result;
  const size_t n = span.size();
  // Truncated: 3 for 300 points, 0 for fewer than 100.
  const size_t minimumSteps = static_cast<size_t>(minimum_run_fraction_ * static_cast<float>(n));
  float length = 0;
  bool open = false;
  size_t runStart = 0;
  float runDistance = 0;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) length += span[i - 1].distanceToPoint(span[i]);
    const bool inside = vertices.Contains(span[i]);
    const bool last = i + 1 == n;
    // A run opens at an included vertex but starts at the excluded one before it, with the
    // included vertex's distance: sharing 3..6 of (0..9)*1000, the second run starts at vertex 6
    // with 7000. It closes at, and includes, the next excluded vertex or the last vertex.
    if (inside && !last && !open) {
      open = true;
      runStart = i > 0 ? i - 1 : 0;
      runDistance = length;
    }
    if ((!inside || last) && open) {
      open = false;
      if (mode_ == kWholeRuns) {
        // With 300 points, run 99..102 has 3 steps, which is not over 3, and is dropped; 199..203
        // is kept.
        if (i - runStart > minimumSteps) {
          result.stretches.emplace_back(span.begin() + runStart, span.begin() + i + 1);
          result.startDistances.push_back(runDistance);
        }
      } else {
        // No minimum length applies here; runs trimmed to nothing are left out.
        Polyline2D stretch = InterpolatePolylineEndpoints(runStart, i, span, predicate);
        if (!stretch.empty()) {
          result.stretches.push_back(std::move(stretch));
          result.startDistances.push_back(runDistance);
        }
      }
    }
  }
  return result;
}

// For example, run 0..3 of (0..9)*1000 against 3000..6000: vertex 1 matches, so sampling from 0
// yields (0,0) and keeping starts at 1. Backward, vertex 2 matches and sampling from 3 yields
// (2500,0), so keeping ends at 2. The result is (0,0),(1000,0),(2000,0),(2500,0).
Polyline2D PolylineSpanCalculator::InterpolatePolylineEndpoints(
    size_t s, size_t e, const PolylineSpan2D& span,
    const PointDistancePredicate& predicate) const {
  const auto matches = [&](const Point2D& p) { return predicate.PointMatches(p, spans_); };
  int steps = 0;
  size_t k = 0;
  // Skips segments where neither the next vertex nor the segment midpoint matches.
  while (s + k < e && steps < kMaxSteps) {
    ++steps;
    if (matches(span[s + k + 1]) || matches(Midpoint(span[s + k], span[s + k + 1]))) break;
    ++k;
  }
  bool haveStart = false;
  Point2D start;
  size_t firstKept;
  // No match in the run: firstKept passes e, so the end loop is skipped and the result is empty.
  if (s + k >= e) {
    firstKept = s + k + 1;
  } else {
    // Sampling goes on to the span's end, not only to e.
    const auto [offset, point] =
        InterpolatePointAlongPolyline(span.begin() + s + k, span.end(), predicate, spans_);
    haveStart = offset >= 0;
    start = point;
    firstKept = s + k + (haveStart ? static_cast<size_t>(offset) : 1);
  }

  // Mirrors the start loop backwards from e, on the steps the start loop left.
  size_t q = e;
  // firstKept is at least 1, so q - 1 names a point while the loop runs.
  while (q >= firstKept && steps < kMaxSteps) {
    ++steps;
    if (matches(span[q - 1]) || matches(Midpoint(span[q], span[q - 1]))) break;
    --q;
  }
  bool haveEnd = false;
  Point2D endPoint;
  long lastKept;
  if (q < firstKept) {
    lastKept = static_cast<long>(q) - 1;
  } else {
    // The range starts at vertex q and runs back to vertex 0, so offset counts back from q.
    const std::reverse_iterator<const Point2D*> from(span.begin() + q + 1);
    const std::reverse_iterator<const Point2D*> to(span.begin());
    const auto [offset, point] = InterpolatePointAlongPolyline(from, to, predicate, spans_);
    haveEnd = offset >= 0;
    endPoint = point;
    lastKept = static_cast<long>(q) - (haveEnd ? offset : 1);
  }

  std::vector<Point2D> points;
  // Interpolated ends are added unless they equal the adjacent kept vertex, so no point repeats.
  if (haveStart && !(static_cast<long>(firstKept) <= lastKept && start == span[firstKept])) {
    points.push_back(start);
  }
  for (long i = static_cast<long>(firstKept); i <= lastKept; ++i) {
    points.push_back(span[static_cast<size_t>(i)]);
  }
  if (haveEnd && !(static_cast<long>(firstKept) <= lastKept &&
                   endPoint == span[static_cast<size_t>(lastKept)])) {
    points.push_back(endPoint);
  }
  return Polyline2D(std::move(points));
}

}  // namespace krvcore::vector
