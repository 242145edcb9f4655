#include "vector/polyline_span_calculator.h"

#include <doctest/doctest.h>

#include <vector>

#include "base/reffed_ptr.h"

using krvcore::base::MakeReffed;
using krvcore::model::Point2D;
using krvcore::model::Polyline2D;
using krvcore::model::PolylineSpan2D;
namespace polyline_span_calculator_cases {

using namespace krvcore::vector;

namespace {

// Points (x0 + 1000 i, y) for i in [first, last].
Polyline2D Row(int first, int last, int32_t y = 0) {
  std::vector<Point2D> points;
  for (int i = first; i <= last; ++i) points.push_back({i * 1000, y});
  return Polyline2D(std::move(points));
}

std::vector<Point2D> Pts(const Polyline2D& p) { return p.points(); }

}  // namespace

TEST_CASE("the stretches of a route not shared with another are listed with their start distances") {
  // Route 0 runs along ten points; route 1 shares its points 3 to 6.
  auto calculator = MakeReffed<PolylineSpanCalculator>(
      std::initializer_list<Polyline2D>{Row(0, 9), Row(3, 6)});
  const PolylineSpan2D route = calculator->spans()[0];

  SUBCASE("whole vertex runs, each from the last shared vertex before it") {
    const PolylineSpanResult result = calculator->CalculateSpansForPolyline(route, {1}, {});
    REQUIRE(result.stretches.size() == 2);
    CHECK(Pts(result.stretches[0]) == Pts(Row(0, 3)));
    CHECK(Pts(result.stretches[1]) == Pts(Row(6, 9)));
    // A run's distance is the one of its first unshared point.
    CHECK(result.startDistances == std::vector<float>{0, 7000});
  }
  SUBCASE("interpolated ends stop where the other route comes within 500 units") {
    calculator->set_mode(PolylineSpanCalculator::kInterpolatedEnds);
    const PolylineSpanResult result = calculator->CalculateSpansForPolyline(route, {1}, {});
    REQUIRE(result.stretches.size() == 2);
    // (2500, 0) lies exactly 500 from the shared part, which is not close.
    CHECK(Pts(result.stretches[0]) ==
          std::vector<Point2D>{{0, 0}, {1000, 0}, {2000, 0}, {2500, 0}});
    CHECK(Pts(result.stretches[1]).front() == Point2D{6500, 0});
    CHECK(Pts(result.stretches[1]).back() == Point2D{9000, 0});
  }
  SUBCASE("following the other route keeps the shared run instead") {
    const PolylineSpanResult result = calculator->CalculateSpansForPolyline(route, {}, {1});
    REQUIRE(result.stretches.size() == 1);
    CHECK(Pts(result.stretches[0]) == Pts(Row(2, 7)));
    CHECK(result.startDistances == std::vector<float>{3000});
  }
}

TEST_CASE("routes that share everything or nothing") {
  auto same = MakeReffed<PolylineSpanCalculator>(
      std::initializer_list<Polyline2D>{Row(0, 5), Row(0, 5)});
  CHECK(same->CalculateSpansForPolyline(same->spans()[0], {1}, {}).stretches.empty());
  // Every polyline distant, itself included: nothing is left.
  CHECK(same->CalculateSpansForPolyline(same->spans()[0], same->DistantFromAllPolylinesPredicate())
            .stretches.empty());

  auto apart = MakeReffed<PolylineSpanCalculator>(
      std::initializer_list<Polyline2D>{Row(0, 5), Row(0, 5, 100000)});
  const PolylineSpanResult whole = apart->CalculateSpansForPolyline(apart->spans()[0], {1}, {});
  REQUIRE(whole.stretches.size() == 1);
  CHECK(Pts(whole.stretches[0]) == Pts(Row(0, 5)));
  CHECK(whole.startDistances == std::vector<float>{0});
}

TEST_CASE("runs of one percent of the points or fewer are dropped") {
  // 300 points; the other route takes every point but runs of 2 and 3 points.
  const Polyline2D route = Row(0, 299);
  std::vector<Point2D> shared;
  for (int i = 0; i < 300; ++i) {
    const bool unshared = (i >= 100 && i < 102) || (i >= 200 && i < 203);
    if (!unshared) shared.push_back(route.points()[static_cast<size_t>(i)]);
  }
  auto calculator = MakeReffed<PolylineSpanCalculator>(
      std::initializer_list<Polyline2D>{route, Polyline2D(std::move(shared))});
  const PolylineSpanResult result =
      calculator->CalculateSpansForPolyline(calculator->spans()[0], {1}, {});
  // Points 99..101 span only 3 steps and are dropped; 199..203 span 4.
  REQUIRE(result.stretches.size() == 1);
  CHECK(Pts(result.stretches[0]) == Pts(Row(199, 203)));
}

TEST_CASE("closeness is strict at 500 units and needs a segment") {
  const std::vector<Point2D> line0 = Row(0, 1).points();
  const std::vector<Point2D> dot = Row(5, 5).points();
  const std::vector<PolylineSpan2D> live{PolylineSpan2D(line0), PolylineSpan2D(dot)};
  struct Case {
    Point2D point;
    std::vector<int32_t> indices;
    bool close;
  } cases[] = {
      {{500, 499}, {0}, true},
      {{500, 500}, {0}, false},
      {{1300, 400}, {0}, false},
      {{5000, 0}, {1}, false},  // a span of one point has no segment
      {{500, 0}, {7, -1}, false},
  };
  for (const Case& c : cases) {
    CAPTURE(c.point.x);
    CAPTURE(c.point.y);
    CHECK(PointDistancePredicate::IsPointCloseToAnyPolylineAtIndices(c.point, live, c.indices) ==
          c.close);
  }
  // Sampling on a segment shorter than 500 tries only its start point.
  const std::vector<Point2D> shortThenLong{{0, 0}, {300, 0}, {3000, 0}};
  const PointDistancePredicate farFromLine0({0}, {});
  const auto found = InterpolatePointAlongPolyline(shortThenLong.data(),
                                                   shortThenLong.data() + 3, farFromLine0, live);
  // Points up to x = 1500 lie within 500 of line 0 (0..1000); the first sample beyond is 1800.
  CHECK(found.first == 2);
  CHECK(found.second.x >= 1799);
  CHECK(found.second.x <= 1800);
}

}  // namespace polyline_span_calculator_cases
