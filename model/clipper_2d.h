#pragma once

#include <vector>

#include "model/polyline_span_2d.h"
#include "model/region_2d.h"

namespace krvcore::model {

// Clips polylines, or lists of separate segments, against a convex region whose vertices run
// counter-clockwise (a rectangle, or a camera's ground quadrilateral): a Sutherland-Hodgman
// pipeline run point by point, one stage per edge of the region. Points on an edge are inside.
// One clipper serves many clips; its working state is reset after each.
class Clipper2D {
 public:
  struct ClipResult {
    std::vector<Polyline2D> polylines;
    // Parallel to polylines: for each output point, the input vertex it is or, for a point where
    // the line crosses the boundary, the vertex at the start of the crossed segment.
    std::vector<std::vector<int>> indices;

    // For each clipped polyline, the distance along the unclipped input at which it starts.
    std::vector<float> LengthOffsetsAlongPolyline(const PolylineSpan2D& input) const;
  };

  Clipper2D() = default;

  void Clear() const;
  void SetClippingRegion(const Region2D& region) const;

  // Clips a connected polyline. indices, when given, are the vertex indices to record for the
  // span's points (entry i for point i; missing entries record i).
  ClipResult ClipPolylineInternal(const Region2D& region, const PolylineSpan2D& span,
                                  const std::vector<int>* indices) const;
  // Clips the span read as separate segments 0-1, 2-3, ...; a final unpaired point is ignored.
  ClipResult ClipLineSegmentsForPolyline(const Region2D& region, const PolylineSpan2D& span) const;

  void HandlePolylineForStage(int stage, Point2D point, int previousIndex, int index,
                              bool startsPiece) const;
  void OutputWithPoint(Point2D point, int index, bool startsPiece) const;

 private:
  ClipResult TakeResult() const;

  mutable int number_of_stages_ = 0;
  mutable int number_of_pieces_ = 0;
  mutable const Region2D* region_ = nullptr;
  mutable std::vector<Point2D> last_points_;
  mutable std::vector<std::vector<Point2D>> output_points_;
  mutable std::vector<std::vector<int>> output_indices_;
};

}  // namespace krvcore::model
