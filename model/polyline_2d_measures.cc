// Lengths, bounds, distance maps, interpolation and simplification of KRVPolyline2D.

#include <algorithm>
#include <limits>
#include <utility>

#include "model/int32_round.h"
#include "model/polyline_2d.h"

using krvcore::math::TruncateToInt32;
using krvcore::math::WrapSub;
using krvcore::model::Point2D;
using krvcore::model::Rectangle2D;

namespace {

// a + trunc((b - a) * f) per coordinate, in single precision.
Point2D PointAlong(Point2D a, Point2D b, float f) {
  // Each coordinate difference is scaled in float and passed through TruncateToInt32 before it is
  // added to a; bound2DForPolylineSpanStartingAt uses this to place the start and end of a stretch
  // inside one segment.
  return a + Point2D{TruncateToInt32(static_cast<float>(WrapSub(b.x, a.x)) * f),
                     TruncateToInt32(static_cast<float>(WrapSub(b.y, a.y)) * f)};
}

// Douglas-Peucker selection over [first, last] with squared tolerance and step; an explicit work
// list rather than recursion so that long winding lines cannot exhaust the stack.
void SelectVertices(const std::vector<Point2D>& v, uint64_t first, uint64_t last,
                    float squaredTolerance, uint64_t step, std::vector<uint8_t>* flags) {
  std::vector<std::pair<uint64_t, uint64_t>> work = {{first, last}};
  while (!work.empty()) {
    const auto [lo, hi] = work.back();
    work.pop_back();
    uint64_t taken = 0;
    // A vertex is taken only when its squared distance strictly exceeds the tolerance, and of
    // equal distances the first scanned wins; e.g. bent in the tests takes vertex 2 (100) at
    // maxError 9 (81) but nothing at 11 (121).
    float largest = squaredTolerance;
    bool found = false;
    // Candidates are lo+step, lo+2*step and so on, strictly before hi; with step 2 on five
    // vertices only vertex 2 is examined.
    for (uint64_t i = lo + step; i + 1 <= hi; i += step) {
      const float q = v[i].distanceToLineSegment2(v[lo], v[hi]);
      if (q > largest) {
        largest = q;
        taken = i;
        found = true;
      }
    }
    if (!found) continue;
    (*flags)[taken] = 1;
    // A half is pushed only if it has an interior vertex; both halves share the taken vertex as an
    // endpoint.
    if (taken < hi - 1) work.emplace_back(taken, hi);
    if (taken > lo + 1) work.emplace_back(lo, taken);
  }
}

// The last index whose entry is at most max(value, 0); 0 for an empty map.
uint64_t IndexNotExceeding(const std::vector<double>& map, double value) {
  const double bound = std::max(value, 0.0);
  const auto k = std::upper_bound(map.begin(), map.end(), bound) - map.begin();
  // Negative values clamp to 0. upper_bound finds the first entry above the bound, so k-1 is the
  // last entry not above it: for {0, 10, 25}, both 10 and 12 give 1 and 1e12 gives 2. Among equal
  // entries the last index wins.
  return k == 0 ? 0 : static_cast<uint64_t>(k - 1);
}

// A clamped read: an empty map gives 0, a negative index gives the first entry, and an index past
// the end gives the last entry.
double EntryAt(const std::vector<double>& map, int64_t index) {
  if (map.empty() || index < 0) return map.empty() ? 0 : map.front();
  return map[std::min<uint64_t>(static_cast<uint64_t>(index), map.size() - 1)];
}

}  // namespace

float KRVPolyline2D::length() const {
  // call_once fills the cache once, even when threads ask together; fewer than two vertices sum to
  // 0.
  std::call_once(length_once_, [this] {
    float total = 0;
    for (uint64_t i = 0; i + 1 < vertices_.size(); ++i) total += segmentLengthAtIndex(i);
    cached_length_ = total;
  });
  return cached_length_;
}

Rectangle2D KRVPolyline2D::bound2D() const {
  std::call_once(bound_once_, [this] { cached_bound_ = Rectangle2D(vertices_); });
  return cached_bound_;
}

Point2D KRVPolyline2D::interpolate(float t) const {
  if (vertices_.empty()) return {};
  if (t <= 0) return vertices_.front();
  if (t >= 1) return vertices_.back();
  // Target arc length: on {0,0},{3,4},{3,10} (length 11), t = 0.75 gives 8.25, leaving 3.25 after
  // the first segment, so the second segment yields (3, 4 + trunc(6 * 3.25 / 6)) = (3, 7).
  float remaining = length() * t;
  for (uint64_t i = 0; i + 1 < vertices_.size(); ++i) {
    const float d = segmentLengthAtIndex(i);
    if (d >= remaining) {
      // A zero-length segment reached with nothing left gives its start, not a division by 0.
      if (d == 0) return vertices_[i];
      const Point2D a = vertices_[i], b = vertices_[i + 1];
      return a + Point2D{TruncateToInt32(static_cast<float>(WrapSub(b.x, a.x)) * remaining / d),
                         TruncateToInt32(static_cast<float>(WrapSub(b.y, a.y)) * remaining / d)};
    }
    remaining -= d;
  }
  // Reached when float rounding leaves remaining above the last segment's length.
  return vertices_.back();
}

float KRVPolyline2D::distanceFromPoint(Point2D p) const {
  // The float maximum is returned unchanged when there is no segment.
  float best = std::numeric_limits<float>::max();
  for (uint64_t i = 0; i + 1 < vertices_.size(); ++i) {
    best = std::min(best, p.distanceToLineSegment(vertices_[i], vertices_[i + 1]));
  }
  return best;
}

KRVPolyline2D::Ptr KRVPolyline2D::simplifyWithMaxError(float maxError) const {
  // weak_from_this is empty when no shared_ptr owns this object; the unchanged cases then return a
  // copy instead.
  Ptr self = std::const_pointer_cast<KRVPolyline2D>(weak_from_this().lock());
  if (vertices_.size() <= 2) return self ? self : copy();
  std::vector<uint8_t> flags(vertices_.size(), 0);
  flags.front() = flags.back() = 1;
  SelectVertices(vertices_, 0, vertices_.size() - 1, maxError * maxError, 1, &flags);
  // When nothing is dropped, the same object is returned, so callers can compare pointers.
  if (std::all_of(flags.begin(), flags.end(), [](uint8_t f) { return f != 0; })) {
    return self ? self : copy();
  }
  std::vector<Point2D> kept;
  for (size_t i = 0; i < vertices_.size(); ++i) {
    if (flags[i]) kept.push_back(vertices_[i]);
  }
  return std::make_shared<KRVPolyline2D>(std::move(kept));
}

void KRVPolyline2D::verticesForSimplificationWithMaxError(float maxError, int samplingFrequency,
                                                          std::vector<uint8_t>* selected) const {
  selected->assign(vertices_.size(), 0);
  if (vertices_.size() <= 2) {
    std::fill(selected->begin(), selected->end(), 1);
    return;
  }
  selected->front() = selected->back() = 1;
  // A step of 0 would examine the same candidate for ever.
  const uint64_t step = static_cast<uint64_t>(std::max(samplingFrequency, 1));
  SelectVertices(vertices_, 0, vertices_.size() - 1, maxError * maxError, step, selected);
}

void KRVPolyline2D::ensureVertexIndexToDistanceMaps() const {
  std::call_once(maps_once_, [this] {
    // Prefix sums in double, one entry per vertex with entry 0 at 0; each segment's metres use the
    // scale at the latitude of its end vertex, as bound2DForPolylineSpanStartingAt does.
    std::vector<double> distance(vertices_.size(), 0.0), meters(vertices_.size(), 0.0);
    for (size_t i = 1; i < vertices_.size(); ++i) {
      const double d = vertices_[i - 1].distanceToPoint(vertices_[i]);
      distance[i] = distance[i - 1] + d;
      meters[i] =
          meters[i - 1] + d / Point2D::worldUnitsPerMeterAtLatitude(vertices_[i].latitude());
    }
    vertex_index_to_distance_ = std::move(distance);
    vertex_index_to_meters_ = std::move(meters);
  });
}

const std::vector<double>& KRVPolyline2D::distanceMap() const {
  ensureVertexIndexToDistanceMaps();
  return vertex_index_to_distance_;
}

const std::vector<double>& KRVPolyline2D::metersMap() const {
  ensureVertexIndexToDistanceMaps();
  return vertex_index_to_meters_;
}

double KRVPolyline2D::distanceAlongPolylineToVertexIndex(int64_t index) const {
  return EntryAt(distanceMap(), index);
}

double KRVPolyline2D::metersAlongPolylineToVertexIndex(int64_t index) const {
  return EntryAt(metersMap(), index);
}

uint64_t KRVPolyline2D::vertexIndexNotExceedingDistance(double distance) const {
  return IndexNotExceeding(distanceMap(), distance);
}

uint64_t KRVPolyline2D::vertexIndexNotExceedingMeters(double meters) const {
  return IndexNotExceeding(metersMap(), meters);
}

uint64_t KRVPolyline2D::vertexIndexNotExceedingMeters(double meters, uint64_t startIndex) const {
  const std::vector<double>& map = metersMap();
  uint64_t i = startIndex;
  while (i + 1 < map.size() && meters >= map[i + 1]) ++i;
  return i;
}

std::vector<double> KRVPolyline2D::distanceArray() const { return distanceMap(); }

std::vector<double> KRVPolyline2D::metersArray() const { return metersMap(); }

Rectangle2D KRVPolyline2D::bound2DForPolylineSpanStartingAt(double startMeters,
                                                            double lengthMeters) const {
  // Bounds start inverted, so a span that covers no segment returns lo at the int32 maximum and hi
  // at the minimum.
  Point2D lo{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()};
  Point2D hi{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()};
  const auto add = [&](Point2D p) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
  };
  const double end = startMeters + lengthMeters;
  double acc = 0;
  for (size_t i = 1; i < vertices_.size(); ++i) {
    const Point2D a = vertices_[i - 1], b = vertices_[i];
    const double m = a.distanceToPoint(b) / Point2D::worldUnitsPerMeterAtLatitude(b.latitude());
    // The span ends in this segment: add its end point and, if the span also starts here, its
    // start point, then stop; e.g. on (0,0)-(1000,0), a start of 200 and a length of 300 world
    // units in metres give (500,0) and (200,0).
    if (acc + m > end) {
      add(PointAlong(a, b, static_cast<float>((end - acc) / m)));
      if (startMeters >= acc) add(PointAlong(a, b, static_cast<float>((startMeters - acc) / m)));
      break;
    }
    // The segment passes the start: add the start point if it lies inside, then the segment end;
    // later whole segments only add their ends.
    if (acc + m > startMeters) {
      if (startMeters >= acc) add(PointAlong(a, b, static_cast<float>((startMeters - acc) / m)));
      add(b);
    }
    acc += m;
  }
  return Rectangle2D(lo, hi);
}
