/*
 * Exercises KRVPolyline2D from construction to output. It covers building from coordinates,
 * compact arrays, rectangles, sub-ranges and float vectors, and reading vertices and segments,
 * including their out-of-range behavior. It then covers measures, simplification, the distance
 * maps (also filled from several threads at once), the metre-measured stretch bounds, archiving,
 * and equality, hashing and text. Expected values are small hand-worked numbers, so a change in
 * rounding or clamping shows up directly.
 */
#include "model/polyline_2d.h"

#include <doctest/doctest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "model/test_printers.h"
#include "platform/foundation/exception.h"

using krvcore::math::Vector2f;
using krvcore::model::Point2D;
using krvcore::model::Rectangle2D;
using krvcore::model::TileCoords;

namespace {

// Gives the polyline a shared owner, which simplifyWithMaxError needs in order to return the same
// object instead of a copy.
std::shared_ptr<KRVPolyline2D> Make(std::vector<Point2D> points) {
  return std::make_shared<KRVPolyline2D>(std::move(points));
}

}  // namespace

TEST_CASE("polylines from coordinates keep consecutive vertices apart") {
  const KRVCoordinate c{10, 20};
  const Point2D p = Point2D::MakeWithCoordinate(c);
  // Three equal coordinates: the middle vertex is pushed 8 units along x so neighbors differ,
  // while the third equals the first again because it already differs from the second.
  const auto three = KRVPolyline2D::polylineWithCoordinates({c, c, c});
  CHECK(three->vertices() == std::vector<Point2D>{p, p + Point2D{8, 0}, p});

  // A repeated point steps 8 units toward a far next point, here straight north.
  const Point2D n = p + Point2D{0, 1000};
  // With a distinct next point north of p, the repeated point moves toward it instead of along x.
  const auto toward = KRVPolyline2D::polylineWithCoordinates({c, c, n.coordinate()});
  REQUIRE(toward->numberOfVertices() == 3);
  // 8 units along the way, truncated: 7 or 8 depending on how the far point rounds.
  CHECK(toward->vertexAtIndex(1).x == p.x);
  CHECK(toward->vertexAtIndex(1).y - p.y >= 7);
  CHECK(toward->vertexAtIndex(1).y - p.y <= 8);
  // No two consecutive vertices may be equal.
  for (uint64_t i = 0; i + 1 < toward->numberOfVertices(); ++i) {
    CHECK(toward->vertexAtIndex(i) != toward->vertexAtIndex(i + 1));
  }
}

TEST_CASE("compact polyline arrays decode with the fold and encode back") {
  // 100 and 1,799,999,990 in E7 units are 1e-5 and 179.999999 degrees; adding 5 and 20 gives
  // vertex 1, whose longitude passes 180 and folds.
  const auto line = KRVPolyline2D::polylineWithLatE7DiffArray({100, 5}, {1799999990, 20});
  REQUIRE(line);
  REQUIRE(line->numberOfVertices() == 2);
  CHECK(line->vertexAtIndex(0) == Point2D::MakeWithLatLong(1e-5, 179.999999));
  CHECK(line->vertexAtIndex(1) == Point2D::MakeWithLatLong(1.05e-5, -179.999999));
  // Empty or unequal-length arrays give no line, and an empty polyline gives no arrays.
  CHECK_FALSE(KRVPolyline2D::polylineWithLatE7DiffArray({}, {}));
  CHECK_FALSE(KRVPolyline2D::polylineWithLatE7DiffArray({1, 2}, {3}));
  CHECK_FALSE(KRVPolyline2D().compactPolylineArrays());

  const auto original = KRVPolyline2D::polylineWithCoordinates(
      {{48.85837, 2.29448}, {48.85837, 2.294481}, {48.86, 2.3}, {-33.86785, 151.20732}});
  const auto arrays = original->compactPolylineArrays();
  REQUIRE(arrays);
  // The second vertex matches the first at 10^-5 degrees and is dropped.
  CHECK(arrays->latitudeE7DiffArray.size() == 3);
  const auto decoded = KRVPolyline2D::polylineWithLatE7DiffArray(arrays->latitudeE7DiffArray,
                                                                 arrays->longitudeE7DiffArray);
  REQUIRE(decoded);
  REQUIRE(decoded->numberOfVertices() == 3);
  const uint64_t kept[] = {0, 2, 3};
  for (uint64_t i = 0; i < 3; ++i) {
    const Point2D v = original->vertexAtIndex(kept[i]);
    // Expected vertices are the originals rounded to whole E5 units and rebuilt from degrees.
    const Point2D q = Point2D::MakeWithLatLong(v.latitudeE5() * 1e-5, v.longitudeE5() * 1e-5);
    CHECK(decoded->vertexAtIndex(i) == q);
  }
}

TEST_CASE("polylines from rectangles regions ranges and vectors") {
  // The rectangle outline starts at its low corner, goes next to (high.x, low.y), and closes back
  // on the start, five vertices in all.
  const auto box = KRVPolyline2D::polylineWithRectangle2D(Rectangle2D(1, 2, 5, 7));
  CHECK(box->vertices() == std::vector<Point2D>{{1, 2}, {5, 2}, {5, 7}, {1, 7}, {1, 2}});
  CHECK(box->isLoop());
  const auto region = KRVPolyline2D::polylineWithRegion2D(Rectangle2D(0, 0, 4, 4));
  // A region outline starts at (high.x, low.y) instead and is also closed.
  CHECK(region->vertices() == std::vector<Point2D>{{4, 0}, {4, 4}, {0, 4}, {0, 0}, {4, 0}});

  CHECK_FALSE(KRVPolyline2D::polylineWithPolyline(nullptr, 0, 1));
  // The range is half-open: indices 1 and 2 of the box.
  CHECK(KRVPolyline2D::polylineWithPolyline(box, 1, 3)->vertices() ==
        std::vector<Point2D>{{5, 2}, {5, 7}});
  // An end past the vertex count is clamped, leaving indices 3 and 4; a start past it gives an
  // empty line rather than null.
  CHECK(KRVPolyline2D::polylineWithPolyline(box, 3, 99)->numberOfVertices() == 2);
  CHECK(KRVPolyline2D::polylineWithPolyline(box, 9, 99)->numberOfVertices() == 0);

  // Floats are truncated toward zero (1.9 to 1, -1.9 to -1), and values beyond int32 clamp to its
  // limits.
  const auto vectors = KRVPolyline2D::polylineWithVectors({{1.9f, -1.9f}, {3e12f, -3e12f}});
  CHECK(vectors->vertices() ==
        std::vector<Point2D>{
            {1, -1}, {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}});

  const TileCoords tile(10, 3, 5);
  const Rectangle2D bound = tile.Bound2D();
  // With a tile, vector coordinates are fractions of its bounds: 0 maps to the low corner, 1 to
  // the high corner, 0.5 to the middle.
  const auto inTile = KRVPolyline2D::polylineWithVectors({{0, 0}, {1, 1}, {0.5f, 0.25f}}, &tile);
  CHECK(inTile->vertexAtIndex(0) == bound.low());
  CHECK(inTile->vertexAtIndex(1) == bound.high());
  CHECK(inTile->vertexAtIndex(2).x == bound.low().x + bound.width() / 2);
  // Without a tile, a fractional vector gives a default point.
  CHECK(KRVPolyline2D::polylineWithVectors({{0.5f, 0.5f}}, nullptr)->vertexAtIndex(0) == Point2D{});

  std::vector<Point2D> given{{1, 1}, {2, 2}};
  // The vector constructor takes the points by move, leaving the caller's vector empty.
  const KRVPolyline2D taken(std::move(given));
  CHECK(given.empty());
  CHECK(taken.numberOfVertices() == 2);
}

TEST_CASE("vertex and segment reads") {
  const auto line = Make({{0, 0}, {3, 4}, {3, 10}});
  // Out-of-range vertex and segment reads give a default point rather than throwing.
  CHECK(line->vertexAtIndex(3) == Point2D{});
  CHECK(line->lastVertex() == Point2D{3, 10});
  // relativeVertex subtracts the given point: (3, 4) minus (1, 1).
  CHECK(line->relativeVertex(1, {1, 1}) == Point2D{2, 3});
  CHECK(line->numberOfSegments() == 2);
  // A segment is its end minus its start: (3, 10) - (3, 4).
  CHECK(line->segmentAtIndex(1) == Point2D{0, 6});
  CHECK(line->segmentAtIndex(2) == Point2D{});
  CHECK(line->lastSegment() == Point2D{0, 6});
  CHECK(line->segmentLengthAtIndex(0) == doctest::Approx(5));
  // A segment straight along +y has bearing 0.
  CHECK(line->bearingForSegment(1) == doctest::Approx(0));
  // segmentLengthAtIndex and bearingForSegment throw a range exception instead, and its reason
  // text is checked word for word.
  try {
    line->segmentLengthAtIndex(2);
    FAIL("no exception");
  } catch (const platform::Exception& e) {
    CHECK(e.name() == platform::kRangeException);
    CHECK(e.reason() == "index (3) out of range (2)");
  }
  CHECK_THROWS_AS(line->bearingForSegment(5), platform::Exception);
  CHECK_THROWS_AS(KRVPolyline2D().segmentLengthAtIndex(0), platform::Exception);
  CHECK(KRVPolyline2D().numberOfSegments() == 0);
  CHECK(Make({{1, 1}})->lastSegment() == Point2D{});
}

TEST_CASE("length bounds interpolation and distance") {
  const auto line = Make({{0, 0}, {3, 4}, {3, 10}});
  // Segment lengths 5 and 6 sum to 11.
  CHECK(line->length() == doctest::Approx(11));
  CHECK(line->bound2D() == Rectangle2D(0, 0, 3, 10));
  CHECK(KRVPolyline2D().length() == 0);
  CHECK(KRVPolyline2D().bound2D() == Rectangle2D());

  const auto ten = Make({{0, 0}, {10, 0}});
  // 2.5 units along truncates to 2.
  CHECK(ten->interpolate(0.25f) == Point2D{2, 0});
  CHECK(ten->interpolate(-1) == Point2D{0, 0});
  CHECK(ten->interpolate(2) == Point2D{10, 0});
  // 0.5 units into the second segment truncates to its start.
  CHECK(line->interpolate(0.5f) == Point2D{3, 4});
  CHECK(line->interpolate(0.75f) == Point2D{3, 7});
  CHECK(KRVPolyline2D().interpolate(0.5f) == Point2D{});
  // A zero-length line returns its start instead of dividing by zero.
  CHECK(Make({{7, 7}, {7, 7}})->interpolate(0.5f) == Point2D{7, 7});

  CHECK(ten->distanceFromPoint({5, 5}) == doctest::Approx(5));
  // (6, 8) is 3 units from the vertical segment at x = 3.
  CHECK(line->distanceFromPoint({6, 8}) == doctest::Approx(3));
  // With no segment there is nothing to measure, so the float maximum comes back.
  CHECK(Make({{1, 1}})->distanceFromPoint({0, 0}) == std::numeric_limits<float>::max());

  // offsetWithPoint adds the point to every vertex; invert reverses their order.
  CHECK(line->offsetWithPoint({1, -1})->vertices() ==
        std::vector<Point2D>{{1, -1}, {4, 3}, {4, 9}});
  CHECK(line->invert()->vertices() == std::vector<Point2D>{{3, 10}, {3, 4}, {0, 0}});
}

TEST_CASE("simplification keeps vertices beyond the maximum error") {
  const auto straight = Make({{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}});
  // Collinear interior vertices all fall within the error and are dropped.
  CHECK(straight->simplifyWithMaxError(1)->vertices() == std::vector<Point2D>{{0, 0}, {40, 0}});

  const auto bent = Make({{0, 0}, {10, 0}, {20, 10}, {30, 0}, {40, 0}});
  // (20, 10) lies 10 units from the chord, so it is kept at error 9 and dropped at 11.
  CHECK(bent->simplifyWithMaxError(9)->vertices() ==
        std::vector<Point2D>{{0, 0}, {20, 10}, {40, 0}});
  CHECK(bent->simplifyWithMaxError(11)->numberOfVertices() == 2);
  const auto zigzag = Make({{0, 0}, {10, 50}, {20, 0}});
  // When nothing is dropped the same object is returned, so the pointers compare equal.
  CHECK(zigzag->simplifyWithMaxError(1) == zigzag);
  const auto two = Make({{0, 0}, {1, 1}});
  CHECK(two->simplifyWithMaxError(100) == two);

  std::vector<uint8_t> flags;
  bent->verticesForSimplificationWithMaxError(9, 1, &flags);
  // The flags variant marks exactly the vertices that simplifyWithMaxError keeps.
  CHECK(flags == std::vector<uint8_t>{1, 0, 1, 0, 1});
  // Step 2 examines only vertex 2; a step of 0 is taken as 1 rather than looping.
  const auto sampled = Make({{0, 0}, {10, 20}, {20, 0}, {30, 20}, {40, 0}});
  // With step 2 only vertex 2 is tested, and it lies on the chord, so nothing is selected.
  sampled->verticesForSimplificationWithMaxError(1, 2, &flags);
  CHECK(flags == std::vector<uint8_t>{1, 0, 0, 0, 1});
  // Step 0 acts as 1: vertex 1 is taken first (its 400 ties with vertex 3 and the first wins),
  // then each remaining range takes a vertex beyond tolerance until every flag is set.
  sampled->verticesForSimplificationWithMaxError(1, 0, &flags);
  CHECK(flags == std::vector<uint8_t>{1, 1, 1, 1, 1});
  two->verticesForSimplificationWithMaxError(1, 1, &flags);
  // Two vertices are always kept.
  CHECK(flags == std::vector<uint8_t>{1, 1});
}

TEST_CASE("distance maps and their queries") {
  const auto line = Make({{0, 0}, {0, 30000000}, {40000000, 30000000}, {40000000, 60000000}});
  // The expected maps are rebuilt independently, with hypot and the end-vertex latitude scale.
  std::vector<double> distance{0}, meters{0};
  for (uint64_t i = 1; i < line->numberOfVertices(); ++i) {
    const Point2D a = line->vertexAtIndex(i - 1), b = line->vertexAtIndex(i);
    const double d = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
    distance.push_back(distance.back() + d);
    meters.push_back(meters.back() + d / Point2D::worldUnitsPerMeterAtLatitude(b.latitude()));
  }
  const std::vector<double> gotDistance = line->distanceArray();
  const std::vector<double> gotMeters = line->metersArray();
  REQUIRE(gotDistance.size() == 4);
  REQUIRE(gotMeters.size() == 4);
  for (size_t i = 0; i < 4; ++i) {
    CHECK(gotDistance[i] == doctest::Approx(distance[i]).epsilon(1e-6));
    CHECK(gotMeters[i] == doctest::Approx(meters[i]).epsilon(1e-6));
  }
  // A negative index reads the first entry, 0; an index past the end reads the total.
  CHECK(line->distanceAlongPolylineToVertexIndex(-4) == 0);
  CHECK(line->distanceAlongPolylineToVertexIndex(99) == gotDistance[3]);
  CHECK(line->metersAlongPolylineToVertexIndex(2) == gotMeters[2]);
  CHECK(line->vertexIndexNotExceedingDistance(-5) == 0);
  // The bound is inclusive: exactly entry 1 gives index 1, and just below entry 2 still gives 1.
  CHECK(line->vertexIndexNotExceedingDistance(gotDistance[1]) == 1);
  CHECK(line->vertexIndexNotExceedingDistance(gotDistance[2] - 1) == 1);
  CHECK(line->vertexIndexNotExceedingDistance(1e12) == 3);
  CHECK(line->vertexIndexNotExceedingMeters(gotMeters[2] + 1) == 2);
  CHECK(line->vertexIndexNotExceedingMeters(gotMeters[2] + 1, 0) == 2);
  // The start-index form only scans forward, so a target below entry 2 stays at 2.
  CHECK(line->vertexIndexNotExceedingMeters(gotMeters[1] - 1, 2) == 2);
  const KRVPolyline2D empty;
  CHECK(empty.distanceAlongPolylineToVertexIndex(0) == 0);
  CHECK(empty.vertexIndexNotExceedingMeters(5) == 0);
  // On an empty map the start index is returned unchanged.
  CHECK(empty.vertexIndexNotExceedingMeters(5, 3) == 3);
}

TEST_CASE("caches fill once when threads ask together") {
  std::vector<Point2D> points;
  for (int i = 0; i < 2000; ++i) points.push_back({i * 1000, (i % 7) * 500});
  const auto line = Make(points);
  // A separate copy supplies the expected values, computed before any thread starts.
  const auto reference = KRVPolyline2D(*line);
  const double total = reference.distanceAlongPolylineToVertexIndex(1999);
  std::vector<std::thread> threads;
  std::vector<int> ok(8, 0);
  for (int t = 0; t < 8; ++t) {
    // Eight threads read the distance maps, length and bounds at once, and each must see the
    // finished values.
    threads.emplace_back([&, t] {
      ok[t] = line->distanceAlongPolylineToVertexIndex(1999) == total &&
              line->metersArray().size() == 2000 && line->length() == reference.length() &&
              line->bound2D() == reference.bound2D();
    });
  }
  for (auto& thread : threads) thread.join();
  CHECK(ok == std::vector<int>(8, 1));
}

TEST_CASE("bounds of a stretch measured in metres") {
  const auto line = Make({{0, 0}, {1000, 0}, {1000, 1000}});
  // Metres per world unit at latitude 0, so 200 * unit is 200 world units there.
  const double unit = 1 / Point2D::worldUnitsPerMeterAtLatitude(0);
  const Rectangle2D inOne = line->bound2DForPolylineSpanStartingAt(200 * unit, 300 * unit);
  CHECK(std::abs(inOne.low().x - 200) <= 1);
  // Truncation in PointAlong and the latitude scale allow one unit of error.
  CHECK(std::abs(inOne.high().x - 500) <= 1);
  CHECK(inOne.low().y == 0);
  CHECK(inOne.high().y == 0);
  // Across the corner: the corner vertex widens the bounds.
  const Rectangle2D across = line->bound2DForPolylineSpanStartingAt(500 * unit, 1000 * unit);
  CHECK(std::abs(across.low().x - 500) <= 1);
  CHECK(across.high().x == 1000);
  CHECK(across.low().y == 0);
  CHECK(std::abs(across.high().y - 500) <= 1);
  // One vertex means no segment, so the bounds stay inverted at the int32 limits.
  const Rectangle2D none = Make({{5, 5}})->bound2DForPolylineSpanStartingAt(0, 10);
  CHECK(none.low() ==
        Point2D{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()});
  CHECK(none.high() ==
        Point2D{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()});
}

TEST_CASE("archives keep whole vertices only") {
  const auto line = Make({{1, -2}, {2147483647, -2147483647 - 1}, {0, 7}});
  platform::Value coder;
  line->encodeWithCoder(coder);
  const platform::Data* data = coder[KRVPolyline2D::kPolylineDataKey].asData();
  REQUIRE(data);
  // Three vertices take 24 bytes, 8 per vertex, and the int32 extremes survive the round trip.
  CHECK(data->size() == 24);
  CHECK(*KRVPolyline2D::initWithCoder(coder) == *line);

  platform::Value cut;
  // 19 bytes hold two whole vertices plus 3 stray bytes, which are ignored.
  cut.set("polylineData", platform::Value(data->slice(0, 19)));
  CHECK(KRVPolyline2D::initWithCoder(cut)->vertices() ==
        std::vector<Point2D>{{1, -2}, {2147483647, -2147483647 - 1}});
  // A missing key or a non-data value decodes to an empty polyline, not null.
  CHECK(KRVPolyline2D::initWithCoder(platform::Value())->numberOfVertices() == 0);
  platform::Value wrongType;
  wrongType.set("polylineData", platform::Value("text"));
  CHECK(KRVPolyline2D::initWithCoder(wrongType)->numberOfVertices() == 0);
  CHECK(KRVPolyline2D::supportsSecureCoding());
}

TEST_CASE("equality hash and text") {
  const auto line = Make({{0, 0}, {10, 0}});
  // The text is the vertex count, then each vertex in parentheses.
  CHECK(line->stringValue() == "2:[(0, 0), (10, 0)]");
  CHECK(line->description().find("KRVPolyline2D 0x") == 0);
  const auto copy = line->copy();
  CHECK(copy != line);
  CHECK(*copy == *line);
  CHECK(copy->hash() == line->hash());
  // Vertex hashes fold as h * 31 + next in 64 bits, consistent with starting from 0; an empty line
  // hashes to 0.
  CHECK(line->hash() == uint64_t{Point2D{0, 0}.hash()} * 31 + Point2D{10, 0}.hash());
  // Equality depends on vertex order, so the reversed line differs.
  CHECK_FALSE(*line == *line->invert());
  CHECK(KRVPolyline2D().hash() == 0);
}
