/*
 * Joins chosen triangle edges, or pairs of vertex indices, into polylines through one joiner, and
 * also copies indexed points into a float contour list. The joiner maps the two free end points of
 * each unfinished line to that line. Each new edge absorbs a line that ends where the edge starts
 * or starts where it ends; lines meeting tail to tail or head to head stay apart.
 */
#include "model/triangle_list_outlines.h"

#include <deque>
#include <map>
#include <set>
#include <utility>

namespace krvcore::model {

namespace {

struct PointLess {
  // Orders by x and then by y, which gives the strict ordering the ends_ map needs.
  bool operator()(const Point2D& p, const Point2D& q) const {
    return p.x != q.x ? p.x < q.x : p.y < q.y;
  }
};

using Line = std::deque<Point2D>;

// Joins edges into lines, keeping each unfinished line under its two free end points.
class OutlineJoiner {
 public:
  void AddEdge(Point2D a, Point2D b) {
    auto line = std::make_shared<Line>(Line{a, b});
    const std::shared_ptr<Line> atA = Find(a);
    // Example: with edges (1 to 2) and then (2 to 3), the second edge finds [1, 2] under 2,
    // prepends it to get [1, 2, 3], forgets ends 1 and 2, and then files the new line under 1 and
    // 3.
    if (atA) Absorb(*line, atA);
    const std::shared_ptr<Line> atB = Find(b);
    // Skips a second try on the line already found under a.
    if (atB && atB != atA) Absorb(*line, atB);
    // An end already taken by another line keeps that line.
    ends_.emplace(line->front(), line);
    ends_.emplace(line->back(), line);
  }

  std::vector<std::shared_ptr<KRVPolyline2D>> Lines() const {
    std::vector<std::shared_ptr<KRVPolyline2D>> result;
    std::set<const Line*> seen;
    for (const auto& [point, line] : ends_) {
      // Each line sits under both of its ends, and the set lets it out only once.
      if (!seen.insert(line.get()).second) continue;
      result.push_back(
          std::make_shared<KRVPolyline2D>(std::vector<Point2D>(line->begin(), line->end())));
    }
    return result;
  }

 private:
  std::shared_ptr<Line> Find(Point2D p) const {
    const auto it = ends_.find(p);
    return it == ends_.end() ? nullptr : it->second;
  }

  // Puts m in front of or behind line when they meet head to tail, and forgets m's ends.
  void Absorb(Line& line, const std::shared_ptr<Line>& m) {
    if (m->back() == line.front()) {
      // The shared point is copied once: m's last point here, or m's first in the branch below, is
      // dropped.
      line.insert(line.begin(), m->begin(), m->end() - 1);
    } else if (m->front() == line.back()) {
      line.insert(line.end(), m->begin() + 1, m->end());
    } else {
      return;
    }
    // Only m's own entries go: another line kept under the same point must not be lost.
    Forget(m->front(), m.get());
    Forget(m->back(), m.get());
  }

  void Forget(Point2D p, const Line* m) {
    const auto it = ends_.find(p);
    if (it != ends_.end() && it->second.get() == m) ends_.erase(it);
  }

  std::map<Point2D, std::shared_ptr<Line>, PointLess> ends_;
};

}  // namespace

std::vector<std::shared_ptr<KRVPolyline2D>> TriangleList2DToPolylines(const TriangleList2D& list,
                                                                      const platform::Data& flags) {
  const std::vector<Triangle2D>& triangles = list.triangles();
  // Flags give one byte per triangle, and a count mismatch yields no lines at all.
  if (flags.size() != triangles.size()) return {};
  OutlineJoiner joiner;
  for (size_t i = 0; i < triangles.size(); ++i) {
    const Triangle2D& t = triangles[i];
    const uint8_t f = flags.bytes()[i];
    // Bit 1 picks edge a-b, bit 2 picks b-c and bit 4 picks c-a; other bits are ignored.
    if (f & 1) joiner.AddEdge(t.a(), t.b());
    if (f & 2) joiner.AddEdge(t.b(), t.c());
    if (f & 4) joiner.AddEdge(t.c(), t.a());
  }
  return joiner.Lines();
}

std::vector<std::shared_ptr<KRVPolyline2D>> IndexedTriangleList2DToPolylines(
    const IndexedTriangleList2D& list, const std::vector<uint16_t>& edgeIndices) {
  const std::vector<Point2D>& vertices = list.vertices();
  OutlineJoiner joiner;
  // Indices come in pairs; a trailing odd index is ignored, and so is any pair naming a vertex
  // that does not exist.
  for (size_t k = 0; 2 * k + 1 < edgeIndices.size(); ++k) {
    const size_t i = edgeIndices[2 * k], j = edgeIndices[2 * k + 1];
    if (i >= vertices.size() || j >= vertices.size()) continue;
    joiner.AddEdge(vertices[i], vertices[j]);
  }
  return joiner.Lines();
}

ContourList IndexedTriangleList2DToContourList(const IndexedTriangleList2D& list,
                                               const std::vector<uint16_t>& indices) {
  const std::vector<Point2D>& vertices = list.vertices();
  ContourList contours;
  contours.indices_.push_back(0);
  contours.vertices_.reserve(indices.size());
  for (uint16_t index : indices) {
    if (index >= vertices.size()) continue;
    const Point2D& p = vertices[index];
    // Skipped indices leave no gap, and the coordinates become floats.
    contours.vertices_.push_back({static_cast<float>(p.x), static_cast<float>(p.y)});
  }
  return contours;
}

}  // namespace krvcore::model
