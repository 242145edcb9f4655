/*
 * Checks that vertex sets drop duplicate vertices and that subtract, intersect, union, both filter
 * actions and combining a set with itself give the expected vertices.
 */
#include "vector/polyline_vertex_set.h"

#include <doctest/doctest.h>

#include <vector>

using krvcore::model::Point2D;
using krvcore::model::PolylineSpan2D;
using krvcore::vector::PolylineVertexSet;

TEST_CASE("polyline vertex sets combine the distinct vertices of spans") {
  const Point2D a{1, 2}, b{3, 4}, c{5, 6};
  const std::vector<Point2D> aba{a, b, a}, justA{a}, ac{a, c}, bc{b, c};
  // {a, b, a} holds two distinct vertices.
  const PolylineVertexSet base{PolylineSpan2D(aba)};
  CHECK(base.size() == 2);

  struct Case {
    const char* name;
    void (PolylineVertexSet::*operation)(const PolylineVertexSet&);
    const std::vector<Point2D>* other;
    std::vector<Point2D> result;
  };
  // From {a, b}: subtracting {a} leaves {b}, intersecting with {a, c} leaves {a}, and uniting with
  // {b, c} gives {a, b, c}.
  const Case cases[] = {
      {"subtract", &PolylineVertexSet::Subtract, &justA, {b}},
      {"intersect", &PolylineVertexSet::IntersectWith, &ac, {a}},
      {"union", &PolylineVertexSet::UnionWith, &bc, {a, b, c}},
  };
  for (const Case& k : cases) {
    CAPTURE(k.name);
    // Each case works on a copy, so base stays {a, b}.
    PolylineVertexSet set = base;
    (set.*k.operation)(PolylineVertexSet(PolylineSpan2D(*k.other)));
    CHECK(set.size() == k.result.size());
    for (const Point2D& p : k.result) CHECK(set.Contains(p));
  }

  // Filtering by inclusion: action 1 drops what the other holds, action 0 what it lacks.
  PolylineVertexSet dropped = base, kept = base;
  dropped.FilterByInclusion(PolylineVertexSet(PolylineSpan2D(bc)), 1);
  kept.FilterByInclusion(PolylineVertexSet(PolylineSpan2D(bc)), 0);
  CHECK(dropped.vertices() == PolylineVertexSet::Set{a});
  CHECK(kept.vertices() == PolylineVertexSet::Set{b});

  // A set combined with itself.
  PolylineVertexSet self = base;
  // Union and intersection with itself keep both vertices; subtracting itself empties the set.
  self.UnionWith(self);
  self.IntersectWith(self);
  CHECK(self.size() == 2);
  self.Subtract(self);
  CHECK(self.size() == 0);
  // An empty span gives an empty set.
  CHECK(PolylineVertexSet(PolylineSpan2D()).size() == 0);
}
