#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "model/rectangle_2d.h"

namespace krvcore::model {

class Polyline2D;

// A view of a range of a point array, with its length and bounds cached on first use. The span
// never owns its points; base is index 0 of the polyline it was cut from, so indices it reports
// are relative to that polyline.
class PolylineSpan2D {
 public:
  PolylineSpan2D() = default;
  PolylineSpan2D(const Point2D* base, const Point2D* begin, const Point2D* end)
      : base_(base), begin_(begin), end_(end) {}
  // The whole vector.
  explicit PolylineSpan2D(const std::vector<Point2D>& points)
      : PolylineSpan2D(points.data(), points.data(), points.data() + points.size()) {}

  const Point2D* base() const { return base_; }
  const Point2D* begin() const { return begin_; }
  const Point2D* end() const { return end_; }
  size_t size() const { return static_cast<size_t>(end_ - begin_); }
  bool empty() const { return begin_ == end_; }
  const Point2D& operator[](size_t i) const { return begin_[i]; }
  // Points first..last (inclusive) of this span, with the same base.
  PolylineSpan2D SubSpan(size_t first, size_t last) const {
    return PolylineSpan2D(base_, begin_ + first, begin_ + last + 1);
  }

  Rectangle2D Bounds() const;
  float Length() const;
  bool IsLoop() const { return !empty() && *begin_ == end_[-1]; }
  // The point a fraction t of the length along the line.
  Point2D Interpolate(float t) const;
  // The squared distance to the nearest segment; the largest float for an empty span.
  float DistanceSquared(const Point2D& p) const;
  float Distance(const Point2D& p) const;

  // Douglas-Peucker with candidates every step points: the points kept within maxError.
  Polyline2D Simplify(float maxError, int step) const;
  void SelectVertices(float squaredTolerance, int step, std::set<uint64_t>* selected) const;

  std::string StringValue() const;

 protected:
  void ResetCaches() {
    cached_length_ = 0;
    cached_bounds_ = Rectangle2D();
  }

  const Point2D* base_ = nullptr;
  const Point2D* begin_ = nullptr;
  const Point2D* end_ = nullptr;

 private:
  mutable float cached_length_ = 0;
  mutable Rectangle2D cached_bounds_;
};

// A span that owns its points; its span always covers the whole vector.
class Polyline2D : public PolylineSpan2D {
 public:
  Polyline2D() { Rebase(); }
  template <typename Iterator>
  Polyline2D(Iterator first, Iterator last) : points_(first, last) {
    Rebase();
  }
  explicit Polyline2D(std::vector<Point2D>&& points) : points_(std::move(points)) { Rebase(); }
  Polyline2D(const Polyline2D& other) : PolylineSpan2D(), points_(other.points_) { Rebase(); }
  Polyline2D(Polyline2D&& other) noexcept : PolylineSpan2D(), points_(std::move(other.points_)) {
    Rebase();
    other.Rebase();
  }
  Polyline2D& operator=(const Polyline2D& other);
  Polyline2D& operator=(Polyline2D&& other) noexcept;

  const std::vector<Point2D>& points() const { return points_; }

 private:
  void Rebase();

  std::vector<Point2D> points_;
};

}  // namespace krvcore::model
