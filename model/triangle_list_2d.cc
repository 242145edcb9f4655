/*
 * Builds flat triangle lists from point triples or from an indexed list, and gives both kinds
 * bounding rectangles and debug texts. Any index outside the vertices reads as the origin through
 * VertexForIndex, both in boxes and in built triangles.
 */
#include "model/triangle_list_2d.h"

#include "base/string_printf.h"

namespace krvcore::model {

using utils::krvutils::KRVx_StringPrintf;

namespace {

// "[a, b, c]": the list form of the geometry debug texts.
std::string CommaDelimited(const std::vector<std::string>& items) {
  std::string text = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += ", ";
    text += items[i];
  }
  return text + "]";
}

Rectangle2D BoundsOf(const std::vector<Point2D>& points) {
  // With no points the box is the default rectangle and is never built from an empty list.
  return points.empty() ? Rectangle2D() : Rectangle2D(points);
}

}  // namespace

Point2D IndexedTriangleList2D::VertexForIndex(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= vertices_.size()) return {};
  return vertices_[static_cast<size_t>(index)];
}

Rectangle2D IndexedTriangleList2D::BoundingRectangle() const {
  std::vector<Point2D> used;
  used.reserve(indices_.size());
  // Walks the indices, not the vertices, so a vertex that no triangle uses stays out of the box.
  for (int i : indices_) used.push_back(VertexForIndex(i));
  return BoundsOf(used);
}

Rectangle2D IndexedTriangleList2D::VertexBoundingRectangle() const { return BoundsOf(vertices_); }

std::string IndexedTriangleList2D::StringValue() const {
  return KRVx_StringPrintf("IndexedTriangleList2D %p: %zu vertices, %zu triangles",
                           static_cast<const void*>(this), vertices_.size(), indices_.size() / 3);
}

TriangleList2D::TriangleList2D(const Point2D* points, size_t count) {
  triangles_.reserve(count / 3);
  // Written as i + 2 < count so the unsigned bound cannot wrap: with count = 1, count - 2 would be
  // huge and points would be read past the end.
  for (size_t i = 0; i + 2 < count; i += 3) {
    triangles_.emplace_back(points[i], points[i + 1], points[i + 2]);
  }
}

TriangleList2D::TriangleList2D(const IndexedTriangleList2D& indexed) {
  const std::vector<int>& idx = indexed.indices();
  triangles_.reserve(idx.size() / 3);
  // The same triple loop runs over the indices, and each index goes through VertexForIndex's range
  // check.
  for (size_t i = 0; i + 2 < idx.size(); i += 3) {
    triangles_.emplace_back(indexed.VertexForIndex(idx[i]), indexed.VertexForIndex(idx[i + 1]),
                            indexed.VertexForIndex(idx[i + 2]));
  }
}

Rectangle2D TriangleList2D::BoundingRectangle() const {
  std::vector<Point2D> points;
  points.reserve(triangles_.size() * 3);
  for (const Triangle2D& t : triangles_) {
    points.push_back(t.a());
    points.push_back(t.b());
    points.push_back(t.c());
  }
  return BoundsOf(points);
}

void TriangleList2D::AddToCollidableSet(CollidableSet2D* set) const {
  for (const Triangle2D& t : triangles_) set->Add(new Triangle2D(t));
}

std::string TriangleList2D::StringValue() const {
  std::vector<std::string> items;
  items.reserve(triangles_.size());
  for (const Triangle2D& t : triangles_) items.push_back(t.StringValue());
  return KRVx_StringPrintf("TriangleList2D %p: %zu:%s", static_cast<const void*>(this),
                           triangles_.size(), CommaDelimited(items).c_str());
}

}  // namespace krvcore::model
