/*
 * Builds checked vertex-range views over a shared polyline and answers reads, bounds, equality and
 * hashing from that range plus the polyline. Each constructor validates its range through
 * CheckRange, which throws a range exception naming the two indices it compared. Reads then index
 * the underlying polyline offset by start_.
 */
#include "model/sub_polyline_2d.h"

#include <utility>
#include <vector>

#include "base/platform_utils.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/text.h"

using krvcore::model::Point2D;
using krvcore::model::Rectangle2D;

namespace {

// A null polyline counts as having no vertices, so only an empty range at 0 passes with it.
uint64_t VertexCount(const std::shared_ptr<KRVPolyline2D>& polyline) {
  return polyline ? polyline->numberOfVertices() : 0;
}

void CheckRange(uint64_t low, uint64_t high) {
  if (low > high) {
    throw platform::Exception(
        platform::kRangeException,
        platform::StringPrintf("index (%u) out of range (%u)", static_cast<unsigned>(low),
                               static_cast<unsigned>(high)));
  }
}

}  // namespace

KRVSubPolyline2D::KRVSubPolyline2D(std::shared_ptr<KRVPolyline2D> polyline, uint64_t start,
                                   uint64_t end)
    : polyline_(std::move(polyline)), start_(start), end_(end) {
  CheckRange(start_, end_);
  CheckRange(end_, VertexCount(polyline_));
}

KRVSubPolyline2D::KRVSubPolyline2D(std::shared_ptr<KRVPolyline2D> polyline, uint64_t start)
    : KRVSubPolyline2D(polyline, start, VertexCount(polyline)) {}

KRVSubPolyline2D::KRVSubPolyline2D(const KRVSubPolyline2D& sub, uint64_t start, uint64_t end)
    : polyline_(sub.polyline_), start_(sub.start_ + start), end_(sub.start_ + end) {
  // Offsets so large that the sums wrap are refused like any other range past the polyline.
  CheckRange(start, end);
  // Checked in offset space before the sums are trusted. Example: for outer [1, 4) of 5 vertices,
  // end offset 5 exceeds 5 - 1 = 4 and is refused.
  CheckRange(end, VertexCount(polyline_) - sub.start_);
  CheckRange(start_, end_);
  CheckRange(end_, VertexCount(polyline_));
}

Point2D KRVSubPolyline2D::vertexAtIndex(uint64_t index) const {
  // The index is offset by start_, so index 0 is the view's first vertex.
  return polyline_ ? polyline_->vertexAtIndex(start_ + index) : Point2D{};
}

std::shared_ptr<KRVPolyline2D> KRVSubPolyline2D::polylineValue() const {
  return KRVPolyline2D::polylineWithPolyline(polyline_, start_, end_);
}

Rectangle2D KRVSubPolyline2D::bound2D() const {
  // An empty view never builds a rectangle from no points.
  if (!polyline_ || start_ >= end_) return Rectangle2D();
  const auto& v = polyline_->vertices();
  return Rectangle2D(std::vector<Point2D>(v.begin() + static_cast<ptrdiff_t>(start_),
                                          v.begin() + static_cast<ptrdiff_t>(end_)));
}

// Ranges must match, and the polylines must both be null or compare equal; a copied polyline
// qualifies.
bool KRVSubPolyline2D::operator==(const KRVSubPolyline2D& other) const {
  return start_ == other.start_ && end_ == other.end_ &&
         KRVAreEqualOrBothNil(polyline_, other.polyline_);
}

uint64_t KRVSubPolyline2D::hash() const {
  const uint64_t polylineHash = polyline_ ? polyline_->hash() : 0;
  // Example: range 1..4 gives (1 * 31 + 4) * 31 = 1085, plus the polyline hash and the constant.
  return (start_ * 31 + end_) * 31 + polylineHash + 29791;
}

std::string KRVSubPolyline2D::description() const {
  // The pointer, the range, then the polyline's own text, or "(null)".
  return platform::StringPrintf("KRVSubPolyline2D %p: %u..%u/", static_cast<const void*>(this),
                                static_cast<unsigned>(start_), static_cast<unsigned>(end_)) +
         (polyline_ ? polyline_->stringValue() : std::string("(null)"));
}
