/*
 * Polygon2D's Region2D queries over its stored vertex list: bounds, containment by crossing
 * parity, text form, deep clone and bounded vertex lookup.
 */
#include "model/polygon_2d.h"

#include "base/comma_delimited.h"
#include "model/point_util_2d.h"

namespace krvcore::model {

Rectangle2D Polygon2D::BoundingBox() const { return Rectangle2D(points_); }

bool Polygon2D::ContainsPoint(const Point2D& p) const {
  // The bounding box rejects distant points before the per-edge loop runs.
  if (points_.empty() || !BoundingBox().ContainsPoint(p)) return false;
  bool inside = false;
  // Starting from the last vertex makes the first pair the closing edge, so each edge of the loop
  // is tested once.
  Point2D previous = points_.back();
  for (const Point2D& current : points_) {
    if (PointUtil2D::CrossesAbove(previous, current, p)) inside = !inside;
    previous = current;
  }
  return inside;
}

std::string Polygon2D::StringValue() const {
  std::vector<std::string> items;
  items.reserve(points_.size());
  for (const Point2D& p : points_) items.push_back(p.StringValue());
  return "[" + krvcore::utils::krvutils::CommaDelimitedStringValues(items) + "]";
}

std::unique_ptr<Region2D> Polygon2D::Clone() const {
  return std::make_unique<Polygon2D>(std::vector<Point2D>(points_));
}

Point2D Polygon2D::VertexAtIndex(uint64_t index) const {
  return index < points_.size() ? points_[index] : Point2D{0, 0};
}

}  // namespace krvcore::model
