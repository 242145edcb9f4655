/*
 * Builds immutable KRVPolyline2D objects from point pairs, rectangles, regions, slices of another
 * polyline, tile-relative vectors, geographic coordinates and compact difference arrays, and
 * answers per-vertex and per-segment queries. The factories assemble a vertex vector and hand it
 * to the swapping constructor inside make_shared. Vertex and segment accessors return (0, 0) out
 * of range, while segment length and bearing raise a range exception instead. Offset and inverted
 * polylines get new vertex vectors and share nothing with the source.
 */
#include "model/polyline_2d.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/comma_delimited.h"
#include "model/int32_round.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/text.h"

using krvcore::math::TruncateToInt32;
using krvcore::math::Vector2f;
using krvcore::math::WrapSub;
using krvcore::model::Point2D;
using krvcore::model::Rectangle2D;

namespace {

// Consecutive equal coordinates are pushed this many world units apart.
constexpr float kMinimumVertexSeparation = 8;

// The message gives index + 1 against count - 1, so index 4 on five vertices (four segments) reads
// "index (5) out of range (4)".
[[noreturn]] void RaiseSegmentRange(uint64_t index, uint64_t count) {
  throw platform::Exception(
      platform::kRangeException,
      platform::StringPrintf("index (%u) out of range (%u)", static_cast<unsigned>(index + 1),
                             static_cast<unsigned>(count - 1)));
}

}  // namespace

KRVPolyline2D::KRVPolyline2D(std::vector<Point2D>&& vertices) {
  // A swap, not a move, so the caller's vector is empty rather than merely valid.
  vertices_.swap(vertices);
}

KRVPolyline2D::Ptr KRVPolyline2D::polylineWithPoint(Point2D p, Point2D q) {
  return std::make_shared<KRVPolyline2D>(std::vector<Point2D>{p, q});
}

KRVPolyline2D::Ptr KRVPolyline2D::polylineWithRectangle2D(const Rectangle2D& r) {
  const Point2D lo = r.low(), hi = r.high();
  return std::make_shared<KRVPolyline2D>(
      std::vector<Point2D>{lo, {hi.x, lo.y}, hi, {lo.x, hi.y}, lo});
}

KRVPolyline2D::Ptr KRVPolyline2D::polylineWithRegion2D(const krvcore::model::Region2D& region) {
  std::vector<Point2D> points;
  const uint64_t n = region.NumberOfVertices();
  points.reserve(n + 1);
  for (uint64_t i = 0; i < n; ++i) points.push_back(region.VertexAtIndex(i));
  // Vertex 0 is appended again to close the loop. A region with no vertices gives the empty
  // polyline, not a lone point.
  if (n > 0) points.push_back(points.front());
  return std::make_shared<KRVPolyline2D>(std::move(points));
}

KRVPolyline2D::Ptr KRVPolyline2D::polylineWithPolyline(const Ptr& polyline, uint64_t start,
                                                       uint64_t end) {
  if (!polyline) return nullptr;
  // Callers derive ranges from other measures; a range past the vertices is cut to them rather
  // than read beyond the vector.
  const uint64_t count = polyline->numberOfVertices();
  // With five vertices, [3, 9) becomes [3, 5) and [7, 2) becomes the empty [2, 2), so the iterator
  // range never leaves the vector.
  end = std::min(end, count);
  start = std::min(start, end);
  return std::make_shared<KRVPolyline2D>(
      std::vector<Point2D>(polyline->vertices_.begin() + static_cast<ptrdiff_t>(start),
                           polyline->vertices_.begin() + static_cast<ptrdiff_t>(end)));
}

KRVPolyline2D::Ptr KRVPolyline2D::polylineWithVectors(const std::vector<Vector2f>& vectors) {
  std::vector<Point2D> points;
  points.reserve(vectors.size());
  for (const Vector2f& v : vectors) points.push_back({TruncateToInt32(v.x), TruncateToInt32(v.y)});
  return std::make_shared<KRVPolyline2D>(std::move(points));
}

KRVPolyline2D::Ptr KRVPolyline2D::polylineWithVectors(
    const std::vector<Vector2f>& vectors, const krvcore::model::TileCoords* tileCoords) {
  Point2D sw, ne;
  if (tileCoords) {
    const Rectangle2D bound = tileCoords->Bound2D();
    sw = bound.low();
    ne = bound.high();
  }
  // The differences are taken in float to avoid 32-bit overflow. Bounds (1000, 2000)-(1256, 2256)
  // with v = (0.5, 0.25) give (1128, 2064). With no tile, width and height are 0 and every point
  // lands on sw.
  const float width = static_cast<float>(ne.x) - static_cast<float>(sw.x);
  const float height = static_cast<float>(ne.y) - static_cast<float>(sw.y);
  std::vector<Point2D> points;
  points.reserve(vectors.size());
  for (const Vector2f& v : vectors) {
    points.push_back({TruncateToInt32(v.x * width + static_cast<float>(sw.x)),
                      TruncateToInt32(v.y * height + static_cast<float>(sw.y))});
  }
  return std::make_shared<KRVPolyline2D>(std::move(points));
}

KRVPolyline2D::Ptr KRVPolyline2D::polylineWithCoordinates(
    const std::vector<KRVCoordinate>& coordinates) {
  std::vector<Point2D> points;
  points.reserve(coordinates.size());
  for (size_t i = 0; i < coordinates.size(); ++i) {
    Point2D p = Point2D::MakeWithCoordinate(coordinates[i]);
    // Only a point equal to the one just pushed, which may itself have been moved, is adjusted.
    if (!points.empty() && p == points.back()) {
      if (i + 1 < coordinates.size()) {
        // Step toward the next point so the line keeps its direction.
        const Point2D n = Point2D::MakeWithCoordinate(coordinates[i + 1]);
        const float d = p.distanceToPoint(n);
        // The offset toward n is scaled to length 8. From (100,100) toward (100,200), d = 100
        // gives (0, 8), so p becomes (100,108). When n is 8 units away or closer, p is left
        // unchanged.
        if (d > kMinimumVertexSeparation) {
          const float dx = static_cast<float>(WrapSub(n.x, p.x));
          const float dy = static_cast<float>(WrapSub(n.y, p.y));
          p = p + Point2D{TruncateToInt32(dx * kMinimumVertexSeparation / d),
                          TruncateToInt32(dy * kMinimumVertexSeparation / d)};
        }
      }
      // p is still equal when there is no next point or the next point is too close; it is then
      // pushed 8 units along +x.
      if (p == points.back()) p = points.back() + Point2D{8, 0};
    }
    points.push_back(p);
  }
  return std::make_shared<KRVPolyline2D>(std::move(points));
}

KRVPolyline2D::Ptr KRVPolyline2D::polylineWithLatE7DiffArray(
    const std::vector<int32_t>& latitudeE7Diffs, const std::vector<int32_t>& longitudeE7Diffs) {
  auto coordinates = krvcore::model::DecodeCompactPolyline(latitudeE7Diffs, longitudeE7Diffs);
  if (!coordinates) return nullptr;
  return polylineWithCoordinates(*coordinates);
}

std::optional<krvcore::model::CompactPolylineArrays> KRVPolyline2D::compactPolylineArrays() const {
  return krvcore::model::EncodeCompactPolyline(vertices_);
}

Point2D KRVPolyline2D::vertexAtIndex(uint64_t index) const {
  return index < vertices_.size() ? vertices_[index] : Point2D{};
}

Point2D KRVPolyline2D::lastVertex() const {
  return vertices_.empty() ? Point2D{} : vertices_.back();
}

Point2D KRVPolyline2D::relativeVertex(uint64_t index, Point2D origin) const {
  return vertexAtIndex(index) - origin;
}

Point2D KRVPolyline2D::segmentAtIndex(uint64_t index) const {
  // This check also keeps vertices_[index + 1] in range; an empty polyline has no segments.
  if (index >= numberOfSegments()) return {};
  return vertices_[index + 1] - vertices_[index];
}

Point2D KRVPolyline2D::lastSegment() const {
  if (vertices_.size() < 2) return {};
  return segmentAtIndex(vertices_.size() - 2);
}

float KRVPolyline2D::segmentLengthAtIndex(uint64_t index) const {
  if (index + 1 >= vertices_.size()) RaiseSegmentRange(index, vertices_.size());
  return vertices_[index].distanceToPoint(vertices_[index + 1]);
}

double KRVPolyline2D::bearingForSegment(uint64_t index) const {
  if (index + 1 >= vertices_.size()) RaiseSegmentRange(index, vertices_.size());
  return vertices_[index].bearingToPoint(vertices_[index + 1]);
}

KRVPolyline2D::Ptr KRVPolyline2D::offsetWithPoint(Point2D offset) const {
  std::vector<Point2D> points;
  points.reserve(vertices_.size());
  for (const Point2D& p : vertices_) points.push_back(p + offset);
  return std::make_shared<KRVPolyline2D>(std::move(points));
}

KRVPolyline2D::Ptr KRVPolyline2D::invert() const {
  return std::make_shared<KRVPolyline2D>(
      std::vector<Point2D>(vertices_.rbegin(), vertices_.rend()));
}

uint64_t KRVPolyline2D::hash() const {
  uint64_t h = 0;
  // An order-dependent polynomial over the vertex hashes, wrapping modulo 2^64. Vertices hashing
  // to 2 and 3 give 2*31 + 3 = 65, and the empty polyline hashes to 0.
  for (const Point2D& p : vertices_) h = h * 31 + p.hash();
  return h;
}

std::string KRVPolyline2D::stringValue() const {
  // The vertex count and a colon come first, so three vertices begin with "3:".
  return platform::StringPrintf("%u:", static_cast<unsigned>(vertices_.size())) +
         krvcore::utils::krvutils::CommaDelimitedStringValues(vertices_);
}

std::string KRVPolyline2D::description() const {
  // The object's address tells apart polylines with equal vertices.
  return platform::StringPrintf("KRVPolyline2D %p: ", static_cast<const void*>(this)) +
         stringValue();
}
