/*
 * Checks CalloutPolylineSpans in three areas: the index lists of routes beside the primary route,
 * the split of a route into primary and secondary stretches on three routes that share pieces, and
 * the cutting out of excluded stretches. A stretch's distance to a route is measured at one sample
 * point of the stretch.
 */
#include "labels/callout_polyline_spans.h"

#include <doctest/doctest.h>

#include <vector>

namespace {

using krvcore::base::MakeReffed;
using krvcore::model::Point2D;
using krvcore::model::Polyline2D;
using namespace krvcore::vector;

TEST_CASE("The index lists of a route beside the primary route") {
  struct Case {
    int count, index, primary;
    std::vector<int32_t> a, b, c;
  };
  // Case three has index 0 and primary 2, giving A {2} with nothing before index 0, and B {1}
  // without the primary. Case four has no later routes, so B is empty and no secondary stretches
  // would be computed.
  const Case cases[] = {
      {3, 1, 0, {0}, {2}, {0, 2}},
      {4, 2, 1, {0, 1}, {3}, {0, 1, 3}},
      {3, 0, 2, {2}, {1}, {1, 2}},
      {2, 1, 0, {0}, {}, {0}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.index);
    const auto lists = CalloutPolylineSpans::IndexListsForPolyline(c.count, c.index, c.primary);
    CHECK(lists.a == c.a);
    CHECK(lists.b == c.b);
    CHECK(lists.c == c.c);
  }
}

// Route 0 runs east; route 1 leaves it halfway, turns north, then east again along route 2.
// Stretches are found vertex by vertex, so the stretch of its own has vertices inside.
struct ThreeRoutes {
  ThreeRoutes()
      : calculator(MakeReffed<PolylineSpanCalculator>(std::vector<Polyline2D>{
            Polyline2D({{0, 0}, {50000, 0}, {100000, 0}}),
            Polyline2D({{0, 0},
                        {50000, 0},
                        {50000, 10000},
                        {50000, 25000},
                        {50000, 40000},
                        {50000, 50000},
                        {100000, 50000}}),
            Polyline2D({{50000, 50000}, {100000, 50000}, {100000, 100000}})})) {}

  // The distance is taken from the single point the piece gives for Interpolate(0.5f).
  static float DistanceTo(const krvcore::model::PolylineSpan2D& route, const Polyline2D& piece) {
    return route.Distance(piece.Interpolate(0.5f));
  }

  krvcore::base::reffed_ptr<PolylineSpanCalculator> calculator;
};

// The index equals the primary index, so the route comes back whole. The without-excluded result
// is empty because SetExcludedSpans was never called.
TEST_CASE_FIXTURE(ThreeRoutes, "The primary route is one primary piece from 0") {
  const auto spans = CalloutPolylineSpans::SpansForPolylineAtIndex(calculator, 0, 0);
  REQUIRE(spans->primary().stretches.size() == 1);
  CHECK(spans->primary().stretches[0].points() ==
        std::vector<Point2D>{{0, 0}, {50000, 0}, {100000, 0}});
  CHECK(spans->primary().startDistances == std::vector<float>{0.0f});
  CHECK(spans->secondary().stretches.empty());
  CHECK(spans->primary_without_excluded().stretches.empty());
}

// Route 1 with primary 0 has its northward leg as primary and its final eastward leg, shared with
// route 2, as secondary.
TEST_CASE_FIXTURE(ThreeRoutes,
                  "A route's own stretches are primary, those shared later secondary") {
  const auto spans = CalloutPolylineSpans::SpansForPolylineAtIndex(calculator, 1, 0);
  const auto& routes = calculator->spans();
  REQUIRE_FALSE(spans->primary().stretches.empty());
  for (const Polyline2D& piece : spans->primary().stretches) {
    CHECK(DistanceTo(routes[0], piece) >= 500);
    CHECK(DistanceTo(routes[2], piece) >= 500);
  }
  REQUIRE_FALSE(spans->secondary().stretches.empty());
  for (const Polyline2D& piece : spans->secondary().stretches) {
    CHECK(DistanceTo(routes[0], piece) >= 500);
    CHECK(DistanceTo(routes[2], piece) < 500);
  }
  // Route 1's final leg begins 100000 along it. The bound of 90000 leaves room for stretches that
  // are found vertex by vertex.
  CHECK(spans->secondary().startDistances.front() >= 90000.0f);
}

TEST_CASE("Excluded stretches are cut out, start distances kept along the route") {
  const auto spans = CalloutPolylineSpans::SpansForPolyline(
      Polyline2D({{0, 0}, {25000, 0}, {50000, 0}, {60000, 0}, {80000, 0}, {100000, 0}}), 1000);
  // Stretches are told apart by the vertices they share.
  const Polyline2D excluded({{0, 0}, {25000, 0}, {50000, 0}});
  // The excluded route covers the first 50000. The next vertex is at 60000, so the remaining
  // stretch must start between 50000 and 60000 beyond the offset of 1000.
  spans->SetExcludedSpans({excluded});
  const auto& rest = spans->primary_without_excluded();
  REQUIRE(rest.stretches.size() == 1);
  CHECK(rest.stretches[0].points().back() == Point2D{100000, 0});
  CHECK(rest.startDistances[0] >= 1000.0f + 50000.0f);
  CHECK(rest.startDistances[0] <= 1000.0f + 60000.0f);
  CHECK(spans->secondary_without_excluded().stretches.empty());

  // An empty exclusion clears the earlier results instead of keeping them.
  spans->SetExcludedSpans({});
  CHECK(spans->primary_without_excluded().stretches.empty());
}

}  // namespace
