/*
 * Feeds each input point through a chain of stages, one per region edge. Each stage keeps in
 * last_points_ the last point it saw and passes on inside points and edge crossings. Points
 * leaving the last stage are appended to the output pieces. SetClippingRegion must size the chain
 * before any point is fed, and TakeResult gathers the pieces and calls Clear so the clipper can be
 * reused.
 */
#include "model/clipper_2d.h"

#include "model/point_util_2d.h"

namespace krvcore::model {

void Clipper2D::Clear() const {
  region_ = nullptr;
  number_of_stages_ = 0;
  number_of_pieces_ = 0;
  last_points_.clear();
  output_points_.clear();
  output_indices_.clear();
}

void Clipper2D::SetClippingRegion(const Region2D& region) const {
  region_ = &region;
  number_of_stages_ = static_cast<int>(region.NumberOfVertices());
  last_points_.assign(static_cast<size_t>(number_of_stages_), Point2D{0, 0});
}

void Clipper2D::HandlePolylineForStage(int stage, Point2D point, int previousIndex, int index,
                                       bool startsPiece) const {
  if (stage >= number_of_stages_) {
    OutputWithPoint(point, index, startsPiece);
    return;
  }
  // Stage k clips against the edge from vertex k - 1 to vertex k, vertex -1 being the last.
  const Point2D edgeStart =
      stage == 0 ? region_->LastVertex() : region_->VertexAtIndex(static_cast<uint64_t>(stage - 1));
  const Point2D edgeEnd = region_->VertexAtIndex(static_cast<uint64_t>(stage));
  Point2D& previous = last_points_[static_cast<size_t>(stage)];
  const int side = PointUtil2D::Sign(edgeStart, edgeEnd, point);
  // previous is read before the recursive calls and overwritten only at the end, so it is still
  // the point this stage saw before this one.
  const bool previousInside = PointUtil2D::Sign(edgeStart, edgeEnd, previous) >= 0;
  if (side >= 0) {
    // Entering: the crossing opens a new piece ahead of the point and carries previousIndex, the
    // start of the crossed segment. For a point lying on the edge (side 0) the crossing falls on
    // the point and takes its index instead. With indices {7, 8, 9} at x 0, 30, 100 and an edge at
    // x = 10, the crossing (10, 0) records 7.
    if (!startsPiece && !previousInside) {
      Point2D crossing = point;
      PointUtil2D::LineAndSegmentIntersect(edgeStart, edgeEnd, point, previous, &crossing);
      HandlePolylineForStage(stage + 1, crossing, previousIndex, side > 0 ? previousIndex : index,
                             true);
    }
    HandlePolylineForStage(stage + 1, point, previousIndex, index, startsPiece);
  } else if (!startsPiece && previousInside) {
    Point2D crossing = point;
    PointUtil2D::LineAndSegmentIntersect(edgeStart, edgeEnd, point, previous, &crossing);
    HandlePolylineForStage(stage + 1, crossing, previousIndex, previousIndex, false);
  }
  // The recursion above never touches this stage again, so the reference is still valid.
  previous = point;
}

void Clipper2D::OutputWithPoint(Point2D point, int index, bool startsPiece) const {
  if (startsPiece || output_points_.empty()) {
    output_points_.emplace_back();
    output_indices_.emplace_back();
    ++number_of_pieces_;
  }
  std::vector<Point2D>& piece = output_points_.back();
  // A repeated point is skipped together with its index, as when a point on an edge arrives first
  // as a crossing and then as itself.
  if (!piece.empty() && piece.back() == point) return;
  piece.push_back(point);
  output_indices_.back().push_back(index);
}

Clipper2D::ClipResult Clipper2D::TakeResult() const {
  ClipResult result;
  for (size_t i = 0; i < output_points_.size(); ++i) {
    if (output_points_[i].size() < 2) continue;
    result.polylines.emplace_back(std::move(output_points_[i]));
    result.indices.push_back(std::move(output_indices_[i]));
  }
  // Clear runs after the moves, so the result keeps the data and the next clip starts empty.
  Clear();
  return result;
}

Clipper2D::ClipResult Clipper2D::ClipPolylineInternal(const Region2D& region,
                                                      const PolylineSpan2D& span,
                                                      const std::vector<int>* indices) const {
  SetClippingRegion(region);
  const size_t n = span.size();
  auto indexOf = [&](size_t i) {
    // Missing or short caller indices fall back to the position: indices {7} over three points
    // record 7, 1, 2.
    return indices && i < indices->size() ? (*indices)[i] : static_cast<int>(i);
  };
  const Rectangle2D bounds = span.Bounds();
  if (!region.IntersectsRegion2D(bounds)) {
    Clear();
    return {};
  }
  if (region.ContainsRegion2D(bounds)) {
    ClipResult result;
    result.polylines.emplace_back(span.begin(), span.end());
    std::vector<int> all;
    all.reserve(n);
    for (size_t i = 0; i < n; ++i) all.push_back(indexOf(i));
    result.indices.push_back(std::move(all));
    Clear();
    return result;
  }
  for (size_t i = 0; i < n; ++i) {
    const int previousIndex = indexOf(i == 0 ? 0 : i - 1);
    HandlePolylineForStage(0, span[i], previousIndex, indexOf(i), i == 0);
  }
  return TakeResult();
}

Clipper2D::ClipResult Clipper2D::ClipLineSegmentsForPolyline(const Region2D& region,
                                                             const PolylineSpan2D& span) const {
  SetClippingRegion(region);
  const size_t n = span.size();
  // The n >= 2 test keeps n - 1 from wrapping around for an empty span; five points give segments
  // 0-1 and 2-3.
  for (size_t j = 0; n >= 2 && 2 * j < n - 1; ++j) {
    const int first = static_cast<int>(2 * j);
    HandlePolylineForStage(0, span[2 * j], first - 1, first, true);
    HandlePolylineForStage(0, span[2 * j + 1], first, first + 1, false);
  }
  return TakeResult();
}

std::vector<float> Clipper2D::ClipResult::LengthOffsetsAlongPolyline(
    const PolylineSpan2D& input) const {
  std::vector<float> offsets;
  offsets.reserve(polylines.size());
  const size_t n = input.size();
  float running = 0;
  size_t reached = 0;
  for (size_t k = 0; k < polylines.size(); ++k) {
    if (n == 0 || polylines[k].empty() || k >= indices.size() || indices[k].empty()) {
      offsets.push_back(running);
      continue;
    }
    // Indices outside the input are held to its ends; the walk only moves forward.
    const int first = indices[k].front();
    // The piece starts on the segment from vertex first to first + 1, so its offset is the path
    // length to that vertex plus the straight step to its first point; in the footprint test,
    // index 3 gives 500 + 400 + 200 + 200 = 1300.
    const size_t vertex = first < 0 ? 0 : std::min(static_cast<size_t>(first), n - 1);
    for (; reached < vertex; ++reached)
      running += input[reached].distanceToPoint(input[reached + 1]);
    offsets.push_back(running + input[vertex].distanceToPoint(*polylines[k].begin()));
  }
  return offsets;
}

}  // namespace krvcore::model
