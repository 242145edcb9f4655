/*
 * Doctest cases for the point-range view and the owned polyline. They cover length, bounds,
 * interpolation by a fraction of the length, distance to the nearest segment, simplification and
 * vertex selection, and rebasing on copy and move. Expected values are worked by hand from small
 * point lists. The sub-span and tail cases check that reported indices count from the base
 * pointer, not from the span's begin.
 */
#include "model/polyline_span_2d.h"

#include <doctest/doctest.h>

#include <cmath>
#include <limits>

#include "model/test_printers.h"

using krvcore::model::Point2D;
using krvcore::model::Polyline2D;
using krvcore::model::PolylineSpan2D;
using krvcore::model::Rectangle2D;

TEST_CASE("span length bounds and interpolation") {
  // Segment lengths are 50, 60 and 40, so the total is 150. t = 0.2 is 30 along the first segment,
  // giving (18, 24). t = 0.5 is 75, which is 25 into the second segment, giving (30, 65).
  const std::vector<Point2D> points = {{0, 0}, {30, 40}, {30, 100}, {-10, 100}};
  const PolylineSpan2D span(points);
  CHECK(span.Length() == 150.0f);
  CHECK(span.Bounds() == Rectangle2D(-10, 0, 30, 100));
  CHECK(span.Interpolate(0) == Point2D{0, 0});
  CHECK(span.Interpolate(1) == Point2D{-10, 100});
  CHECK(span.Interpolate(0.2f) == Point2D{18, 24});
  CHECK(span.Interpolate(0.5f) == Point2D{30, 65});
  CHECK_FALSE(span.IsLoop());
  const std::vector<Point2D> loop = {{1, 1}, {2, 2}, {1, 1}};
  CHECK(PolylineSpan2D(loop).IsLoop());
  SUBCASE("sub-spans report indices from the base") {
    const PolylineSpan2D middle = span.SubSpan(1, 2);
    CHECK(middle.Length() == 60.0f);
    // The printed range is half-open and relative to base, so inclusive points 1..2 show as "[1,
    // 3)".
    CHECK(middle.StringValue() == "[1, 3) { {30, 40} {30, 100} }");
  }
  SUBCASE("degenerate spans") {
    const PolylineSpan2D empty;
    CHECK(empty.Length() == 0);
    CHECK(empty.Bounds() == Rectangle2D());
    // An empty span interpolates to the origin. A zero-length span of two equal points gives that
    // point.
    CHECK(empty.Interpolate(0.5f) == Point2D{0, 0});
    CHECK(empty.StringValue() == "[] {}");
    const std::vector<Point2D> same = {{4, 4}, {4, 4}};
    CHECK(PolylineSpan2D(same).Interpolate(0.5f) == Point2D{4, 4});
  }
}

TEST_CASE("distance to a span") {
  const std::vector<Point2D> points = {{0, 0}, {100, 0}, {100, 100}};
  const PolylineSpan2D span(points);
  // (50, 10) is 10 above the first segment, so the squared distance is 100. (110, 50) is 10 right
  // of the second segment. (-3, -4) is nearest the end point (0, 0), at distance 5.
  CHECK(span.DistanceSquared({50, 10}) == 100.0f);
  CHECK(span.Distance({110, 50}) == 10.0f);
  CHECK(span.Distance({-3, -4}) == 5.0f);
  const std::vector<Point2D> one = {{3, 4}};
  CHECK(PolylineSpan2D(one).DistanceSquared({0, 0}) == 25.0f);
  SUBCASE("an empty span is never the nearest") {
    const PolylineSpan2D empty;
    // The largest float keeps an empty span from winning a nearest search. Its root, about 1.8e19,
    // stays finite and is not NaN.
    CHECK(empty.DistanceSquared({0, 0}) == std::numeric_limits<float>::max());
    CHECK(empty.Distance({0, 0}) > 1e19f);
    CHECK_FALSE(std::isnan(empty.Distance({0, 0})));
  }
}

TEST_CASE("simplification keeps the vertices that matter") {
  std::vector<Point2D> straight;
  for (int i = 0; i <= 20; ++i) straight.push_back({i * 10, 0});
  // Every point lies on one line, so only the two ends survive.
  const Polyline2D simplified = PolylineSpan2D(straight).Simplify(1, 1);
  CHECK(simplified.points() == std::vector<Point2D>{{0, 0}, {200, 0}});

  const std::vector<Point2D> bend = {{0, 0}, {50, 1}, {100, 0}, {100, 50}, {101, 100}};
  // Tolerance 5 drops the near-collinear vertices (50, 1) and (100, 50), while tolerance 0.5 keeps
  // all five.
  CHECK(PolylineSpan2D(bend).Simplify(5, 1).points() ==
        std::vector<Point2D>{{0, 0}, {100, 0}, {101, 100}});
  CHECK(PolylineSpan2D(bend).Simplify(0.5f, 1).points() == bend);
  std::set<uint64_t> selected;
  // Step 10 is longer than the span, and here, as with step 0 below, the set stays empty.
  PolylineSpan2D(bend).SelectVertices(1, 10, &selected);
  CHECK(selected.empty());
  PolylineSpan2D(bend).SelectVertices(1, 0, &selected);
  CHECK(selected.empty());
  SUBCASE("indices are relative to the base") {
    std::vector<Point2D> longer = {{-5, -5}, {-1, -1}};
    longer.insert(longer.end(), bend.begin(), bend.end());
    // The tail starts two points into the vector. Its local vertex 2, (100, 0), is therefore
    // reported as index 4.
    const PolylineSpan2D tail(longer.data(), longer.data() + 2, longer.data() + longer.size());
    tail.SelectVertices(25, 1, &selected);
    CHECK(selected == std::set<uint64_t>{4});
  }
  SUBCASE("a long zig-zag does not nest deeply") {
    std::vector<Point2D> zigzag;
    // 200,000 alternating points make a long chain of splits. The test checks that the run
    // finishes and keeps over 1000 points.
    for (int i = 0; i < 200000; ++i) zigzag.push_back({i, (i % 2) * 1000 + i * i % 7});
    CHECK(PolylineSpan2D(zigzag).Simplify(1, 1).points().size() > 1000);
  }
}

TEST_CASE("owned polylines rebase on copy and move") {
  Polyline2D a(std::vector<Point2D>{{0, 0}, {3, 4}});
  Polyline2D b = a;
  // A copy gets its own vector, so its points live at a different address.
  CHECK(b.begin() != a.begin());
  CHECK(b.Length() == 5.0f);
  Polyline2D c = std::move(b);
  CHECK(c.Length() == 5.0f);
  // After a move, base and begin point into the new owner's vector.
  CHECK(c.base() == c.points().data());
  c = a;
  CHECK(c.size() == 2);
  const std::vector<Point2D> src = {{1, 1}, {2, 2}, {3, 3}};
  const Polyline2D d(src.begin() + 1, src.end());
  CHECK(d.points() == std::vector<Point2D>{{2, 2}, {3, 3}});
}
