/*
 * Exercises construction checks and reads on a five-vertex polyline. It covers the exact exception
 * name and message for an inverted range, the limits at the vertex count and with a null polyline,
 * and nested views whose offsets add to the outer start. It also checks equality, hashing, bounds
 * and the description of a view over vertices 1..3.
 */
#include "model/sub_polyline_2d.h"

#include <doctest/doctest.h>

#include <vector>

#include "model/test_printers.h"
#include "platform/foundation/exception.h"

using krvcore::model::Point2D;
using krvcore::model::Rectangle2D;

TEST_CASE("sub polyline ranges are checked when made") {
  const auto line = std::make_shared<KRVPolyline2D>(
      std::vector<Point2D>{{0, 0}, {10, 5}, {20, -5}, {30, 40}, {40, 0}});
  try {
    KRVSubPolyline2D(line, 3, 2);
    FAIL("no exception");
  } catch (const platform::Exception& e) {
    CHECK(e.name() == platform::kRangeException);
    // The message prints low, then high, so start 3 with end 2 reads "index (3) out of range (2)".
    CHECK(e.reason() == "index (3) out of range (2)");
  }
  // End 6 passes the start check but exceeds the 5 vertices.
  CHECK_THROWS_AS(KRVSubPolyline2D(line, 0, 6), platform::Exception);
  CHECK_NOTHROW(KRVSubPolyline2D(line, 2, 5));
  CHECK_NOTHROW(KRVSubPolyline2D(line, 5, 5));
  CHECK(KRVSubPolyline2D(line, 1).end() == 5);
  CHECK_NOTHROW(KRVSubPolyline2D(nullptr, 0, 0));
  CHECK_THROWS_AS(KRVSubPolyline2D(nullptr, 0, 1), platform::Exception);

  const KRVSubPolyline2D outer(line, 1, 4);
  // Offsets 1..3 inside outer's start of 1 give the absolute range 2..4.
  const KRVSubPolyline2D inner(outer, 1, 3);
  CHECK(inner.start() == 2);
  CHECK(inner.end() == 4);
  // outer has 4 vertices left after its start of 1, so end offset 5 is refused.
  CHECK_THROWS_AS(KRVSubPolyline2D(outer, 0, 5), platform::Exception);
  // Offsets that would wrap the 64-bit sums are refused, not folded back into range.
  CHECK_THROWS_AS(KRVSubPolyline2D(outer, ~uint64_t{0}, 1), platform::Exception);
}

TEST_CASE("sub polyline reads equality and hash") {
  const auto line = std::make_shared<KRVPolyline2D>(
      std::vector<Point2D>{{0, 0}, {10, 5}, {20, -5}, {30, 40}, {40, 0}});
  const KRVSubPolyline2D sub(line, 1, 4);
  CHECK(sub.numberOfVertices() == 3);
  CHECK(sub.vertexAtIndex(0) == Point2D{10, 5});
  CHECK(sub.vertexAtIndex(2) == Point2D{30, 40});
  CHECK(sub.polylineValue()->vertices() == std::vector<Point2D>{{10, 5}, {20, -5}, {30, 40}});
  // Vertices (10, 5), (20, -5) and (30, 40) span x 10..30 and y -5..40.
  CHECK(sub.bound2D() == Rectangle2D(10, -5, 30, 40));
  CHECK(KRVSubPolyline2D(line, 2, 2).bound2D() == Rectangle2D());
  CHECK(KRVSubPolyline2D(nullptr, 0, 0).vertexAtIndex(0) == Point2D{});

  const KRVSubPolyline2D same(line->copy(), 1, 4);
  CHECK(sub == same);
  CHECK(sub.hash() == same.hash());
  // With start 1 and end 4: (1 * 31 + 4) * 31 = 1085, plus the polyline hash and the constant.
  CHECK(sub.hash() == (1 * 31 + 4) * 31 + line->hash() + 29791);
  CHECK_FALSE(sub == KRVSubPolyline2D(line, 1, 3));
  CHECK(KRVSubPolyline2D(nullptr, 0, 0) == KRVSubPolyline2D(nullptr, 0, 0));
  // The inverted polyline differs, so equal ranges alone do not make two views equal.
  CHECK_FALSE(sub == KRVSubPolyline2D(line->invert(), 1, 4));
  const auto shared = std::make_shared<KRVSubPolyline2D>(sub);
  CHECK(KRVSubPolyline2D::copy(shared) == shared);
  CHECK(sub.description().find("1..4/5:[(0, 0), ") != std::string::npos);
}
