#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/polyline_2d.h"

// An immutable view of the vertex range [start, end) of one polyline, which it keeps alive.
class KRVSubPolyline2D {
 public:
  using Point2D = krvcore::model::Point2D;
  using Rectangle2D = krvcore::model::Rectangle2D;

  // Raise "NSRangeException" when start > end or end exceeds the polyline's vertex count (a
  // null polyline counts as empty). start == end is allowed.
  KRVSubPolyline2D(std::shared_ptr<KRVPolyline2D> polyline, uint64_t start, uint64_t end);
  // Up to the polyline's last vertex.
  KRVSubPolyline2D(std::shared_ptr<KRVPolyline2D> polyline, uint64_t start);
  // [sub.start + start, sub.start + end) of sub's polyline.
  KRVSubPolyline2D(const KRVSubPolyline2D& sub, uint64_t start, uint64_t end);
  KRVSubPolyline2D(const KRVSubPolyline2D&) = default;
  KRVSubPolyline2D& operator=(const KRVSubPolyline2D&) = delete;

  const std::shared_ptr<KRVPolyline2D>& polyline() const { return polyline_; }
  uint64_t start() const { return start_; }
  uint64_t end() const { return end_; }

  uint64_t numberOfVertices() const { return end_ - start_; }
  // (0, 0) for a null polyline or past the polyline's end.
  Point2D vertexAtIndex(uint64_t index) const;
  std::shared_ptr<KRVPolyline2D> polylineValue() const;
  // The zero rectangle for an empty range.
  Rectangle2D bound2D() const;

  // Immutable: a copy is the view itself.
  static std::shared_ptr<KRVSubPolyline2D> copy(const std::shared_ptr<KRVSubPolyline2D>& self) {
    return self;
  }
  bool operator==(const KRVSubPolyline2D& other) const;
  uint64_t hash() const;
  std::string description() const;

 private:
  std::shared_ptr<KRVPolyline2D> polyline_;
  uint64_t start_ = 0;
  uint64_t end_ = 0;
};
