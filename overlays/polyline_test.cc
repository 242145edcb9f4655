/*
 * Tests how a polyline turns its path and spans into world points and colour spans. This covers
 * whole and fractional spans, geodesic densification along great circles, lines crossing the
 * antimeridian and paths too short to draw. Cases on a map fixture check that each setter hands
 * the line over for redraw and records a usage event. They also check that stroke textures must be
 * one pixel high, that copies keep their settings but not their map, and that the accessibility
 * frame follows the path's box.
 */
#include "overlays/polyline.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "model/geometry_functions.h"
#include "overlays/coords_to_points.h"
#include "overlays/geodesy_test_support.h"
#include "overlays/overlay_test_support.h"
#include "platform/foundation/log_sink.h"

namespace {

using krvcore::model::Point2D;
using overlay_testing::FromWorld;
using overlay_testing::Haversine;
constexpr platform::Color kPolylineRed{1, 0, 0, 1};
constexpr platform::Color kBlue{0, 0, 1, 1};
constexpr double kPolylineRad = overlay_testing::kRadiansPerDegree;

std::shared_ptr<KRVPath> PolylinePathOf(std::vector<KRVCoordinate> coords) {
  return KRVPath::pathWithVector(std::move(coords));
}

std::shared_ptr<KRVPolyline> LineOf(std::vector<KRVCoordinate> coords) {
  return KRVPolyline::polylineWithPath(PolylinePathOf(std::move(coords)));
}

// Returns the segment count of each colour span, in order, for the span tests to compare.
std::vector<int32_t> Counts(KRVPolyline& line) {
  std::vector<int32_t> counts;
  for (const auto& span : line.colorSpans()) counts.push_back(span.count);
  return counts;
}

// Unit vector of a coordinate on the sphere.
std::array<double, 3> Unit(double lat, double lng) {
  // Gives cos(lat)·cos(lng), cos(lat)·sin(lng) and sin(lat): the point on the unit sphere, used to
  // find the great-circle plane.
  return {std::cos(lat * kPolylineRad) * std::cos(lng * kPolylineRad),
          std::cos(lat * kPolylineRad) * std::sin(lng * kPolylineRad),
          std::sin(lat * kPolylineRad)};
}

}  // namespace

TEST_CASE("Span walks over a polyline's segments") {
  struct Case {
    const char* name;
    int vertices;
    std::vector<double> spans;
    std::vector<int32_t> counts;
  };
  // With n vertices there are n−1 segments. Five vertices with spans 1, 1 give the last span the
  // remaining three segments. Spans 3, 3 on two segments cut the first span to 2 and drop the
  // second.
  const Case cases[] = {
      {"no spans", 4, {}, {3}},
      {"the last span is extended", 5, {1, 1}, {1, 3}},
      {"a span crossing the end is cut, later ones dropped", 3, {3, 3}, {2}},
      {"a span of no segments is skipped", 4, {1, 0, 2}, {1, 2}},
      {"not a number is skipped", 4, {NAN, 3}, {3}},
      {"spans that cover nothing draw the stroke colour", 3, {0, 1e-11}, {2}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    std::vector<KRVCoordinate> coords;
    // Whole-degree steps along the equator keep every span boundary on an existing vertex, so the
    // point count never changes.
    for (int i = 0; i < c.vertices; ++i) coords.push_back({0, i * 1.0});
    auto line = LineOf(coords);
    KRVStyleSpanArray spans;
    for (double s : c.spans) spans.push_back(KRVStyleSpan::spanWithColor(kPolylineRed, s));
    line->setSpans(spans);
    CHECK(Counts(*line) == c.counts);
    CHECK(line->points().size() == static_cast<size_t>(c.vertices));
  }
}

TEST_CASE("Fractional spans add a vertex where they meet") {
  const KRVCoordinate a{0, 0}, b{10, 10}, c{40, 20};
  auto line = LineOf({a, b, c});
  // Span 1.5 ends halfway from B to C, so a vertex M is inserted there and the spans cover 2 and 1
  // of the three segments.
  line->setSpans(
      {KRVStyleSpan::spanWithColor(kPolylineRed, 1.5), KRVStyleSpan::spanWithColor(kBlue, 0.5)});
  const auto& points = line->points();
  REQUIRE(points.size() == 4);
  CHECK(points[0] == Point2D::MakeWithCoordinate(a));
  CHECK(points[1] == Point2D::MakeWithCoordinate(b));
  CHECK(points[3] == Point2D::MakeWithCoordinate(c));
  // M is halfway between B and C on the Mercator plane.
  const Point2D pb = points[1], pc = points[3], m = points[2];
  // The inserted vertex may be up to one world unit from the exact midpoint.
  CHECK(std::abs(m.x - (pb.x + pc.x) / 2.0) <= 1);
  CHECK(std::abs(m.y - (pb.y + pc.y) / 2.0) <= 1);
  CHECK(Counts(*line) == std::vector<int32_t>{2, 1});
  // A solid span holds its one colour at both ends of its pair.
  CHECK(line->colorSpans()[0].colors == GLColorPair{0xFF0000FFu, 0xFF0000FFu});
  CHECK(line->colorSpans()[1].colors == GLColorPair{0xFFFF0000u, 0xFFFF0000u});

  // A single gradient span of 2 covers both original segments and runs from its first colour to
  // its second.
  line->setSpans(
      {KRVStyleSpan::spanWithStyle(KRVStrokeStyle::gradientFromColor(kPolylineRed, kBlue), 2)});
  REQUIRE(line->colorSpans().size() == 1);
  CHECK(line->colorSpans()[0].colors == GLColorPair{0xFF0000FFu, 0xFFFF0000u});
}

TEST_CASE("A geodesic line follows its great circle, drawn within 100 m of it") {
  struct Case {
    const char* name;
    KRVCoordinate from, to;
  };
  const Case cases[] = {
      {"low latitudes", {10, 0}, {12, 3}},
      {"along a parallel far north", {60, 0}, {60, 90}},
      {"south-west to north-east", {-10, -20}, {45, 40}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    auto line = LineOf({c.from, c.to});
    line->setGeodesic(true);
    const auto& points = line->points();
    // More than two points shows that the segment was densified; both ends are kept exactly.
    REQUIRE(points.size() > 2);
    CHECK(points.front() == Point2D::MakeWithCoordinate(c.from));
    CHECK(points.back() == Point2D::MakeWithCoordinate(c.to));
    // The plane of the great circle through both ends.
    const auto u = Unit(c.from.latitude, c.from.longitude), v = Unit(c.to.latitude, c.to.longitude);
    // The cross product of the two end vectors is normal to their great circle.
    const std::array<double, 3> normal = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                          u[0] * v[1] - u[1] * v[0]};
    const double norm =
        std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    const auto offCircle = [&](KRVCoordinate c) {
      const auto p = Unit(c.latitude, c.longitude);
      // The angle between a point and the circle's plane is the asin of its component along the
      // unit normal; multiplied by the earth's radius it becomes a distance.
      return std::asin((p[0] * normal[0] + p[1] * normal[1] + p[2] * normal[2]) / norm);
    };
    // A world unit is about 4 cm: the points are checked to a few units.
    const double tolerance = 1e-9 + 4.0 / overlay_testing::kEarthRadius;
    double worstChord = 0;
    for (size_t i = 0; i < points.size(); ++i) {
      CHECK(std::abs(offCircle(FromWorld(points[i]))) <= tolerance);
      if (i + 1 == points.size()) continue;
      // Each step is drawn straight on the Mercator plane: its quarter, middle and three-quarter
      // points stay within the 100 m the densification allows.
      for (double f : {0.25, 0.5, 0.75}) {
        const Point2D a = points[i], b = points[i + 1];
        // Sample points are truncated to whole world units, as drawn coordinates are.
        const Point2D m{static_cast<int32_t>(a.x + (b.x - a.x) * f),
                        static_cast<int32_t>(a.y + (b.y - a.y) * f)};
        worstChord = std::max(worstChord,
                              std::abs(offCircle(FromWorld(m))) * overlay_testing::kEarthRadius);
      }
    }
    CHECK(worstChord <= 100);
    // With no spans set, one colour span covers every densified segment.
    CHECK(Counts(*line) == std::vector<int32_t>{static_cast<int32_t>(points.size() - 1)});

    // Turning geodesic off drops the densified points again.
    line->setGeodesic(false);
    CHECK(line->points().size() == 2);
    CHECK(Counts(*line) == std::vector<int32_t>{1});
  }
}

TEST_CASE("Span counts follow the densified segments") {
  // Three vertices over two long segments, spans of one segment each: each span covers exactly
  // the output segments its own segment became.
  auto line = LineOf({{0, 0}, {0, 20}, {30, 20}});
  line->setGeodesic(true);
  line->setSpans(
      {KRVStyleSpan::spanWithColor(kPolylineRed, 1), KRVStyleSpan::spanWithColor(kBlue, 1)});
  const auto& points = line->points();
  const auto counts = Counts(*line);
  REQUIRE(counts.size() == 2);
  CHECK(counts[0] > 1);
  CHECK(counts[1] > 1);
  // The two counts add up to all output segments, so no segment is lost or counted twice.
  CHECK(static_cast<size_t>(counts[0] + counts[1]) == points.size() - 1);
  // The red span ends on the middle vertex.
  CHECK(points[static_cast<size_t>(counts[0])] == Point2D::MakeWithLatLong(0, 20));
}

TEST_CASE("Lines across the antimeridian continue past the world's edge") {
  auto line = LineOf({{0, 179}, {0, -179}, {1, 179}});
  const auto& points = line->points();
  REQUIRE(points.size() == 3);
  // From longitude 179 to −179 the line runs east past the world's right edge instead of back
  // across the whole world, which the x beyond 2^29 shows.
  CHECK(points[1].x > (1 << 29));
  // The third point, back at longitude 179, is placed at its normal x again.
  CHECK(points[2].x == Point2D::MakeWithLatLong(1, 179).x);
  // Westward the other way round.
  auto west = krvsdk::CoordsToPoints({{0, -179}, {0, 179}}, false, false);
  CHECK(west[1].x < -(1 << 29));
  // An empty path gives no points.
  CHECK(krvsdk::CoordsToPoints({}, true, true).empty());
}

TEST_CASE("Short paths draw nothing") {
  // A line with no path, or with a one-point path, has no segment, so it has neither points nor
  // spans.
  KRVPolyline none;
  CHECK(none.points().empty());
  CHECK(none.colorSpans().empty());
  auto one = LineOf({{1, 1}});
  CHECK(one->points().empty());
  CHECK(one->colorSpans().empty());
}

TEST_CASE_FIXTURE(OverlayMapFixture, "Polyline setters redraw and count their use") {
  auto line = LineOf({{0, 0}, {1, 1}});
  line->setMap(map);
  // Clears the hand-over and events caused by setMap, so only the setters below are counted.
  handler->Take();
  events->codes.clear();
  events->numbers.clear();

  line->setStrokeWidth(3);
  line->setStrokeColor(kPolylineRed);
  line->setGeodesic(true);
  line->setPath(PolylinePathOf({{0, 0}, {2, 2}}));
  line->setSpans(
      {KRVStyleSpan::spanWithStyle(KRVStrokeStyle::gradientFromColor(kPolylineRed, kBlue), 0.5)});
  line->setSpans({});
  // Six setter calls give six hand-overs but seven event codes and numbers, recorded in call
  // order.
  CHECK(handler->Take().size() == 6);
  CHECK(events->codes == std::vector<std::string>{"lw", "lc", "lg", "lp", "ls", "lsG", "lsF"});
  CHECK(events->numbers == std::vector<int>{303, 304, 307, 302, 309, 310, 311});
  // The hand-over came after the geometry was dropped, so the map reads the new path.
  CHECK(line->points().back() == Point2D::MakeWithLatLong(2, 2));
  // A line that loses its geometry is still handed over, with nothing to draw.
  line->setPath(PolylinePathOf({{1, 1}}));
  CHECK(handler->Take().size() == 1);
  CHECK(line->points().empty());
}

TEST_CASE("Stroke textures must be one pixel high") {
  platform::ScopedLogCapture log;
  auto sink = std::make_shared<CountingEventSink>();
  // A counting sink is made active so the test can check which events the setter records.
  KRVAPIEventSink::setActive(sink);
  KRVPolyline line;
  line.setStrokeTexture(
      platform::Image::withPixels(4, 2, platform::PixelFormat::Gray8, std::vector<uint8_t>(8)));
  CHECK(line.strokeTexture() == nullptr);
  CHECK(log.contains("Polyline texture height is 2 pixels, but must be 1 pixel."));
  // A rejected texture is logged but records no usage event; the accepted texture records "lt".
  CHECK(sink->codes.empty());
  auto good =
      platform::Image::withPixels(4, 1, platform::PixelFormat::Gray8, std::vector<uint8_t>(4));
  line.setStrokeTexture(good);
  CHECK(line.strokeTexture() == good);
  CHECK(sink->codes == std::vector<std::string>{"lt"});
  // Clearing the active sink keeps later tests from writing into this test's sink.
  KRVAPIEventSink::setActive(nullptr);
}

TEST_CASE_FIXTURE(OverlayMapFixture, "Polyline copies keep texture and geodesic flag") {
  auto line = LineOf({{0, 0}, {1, 1}});
  auto texture =
      platform::Image::withPixels(2, 1, platform::PixelFormat::Gray8, std::vector<uint8_t>(2));
  line->setStrokeTexture(texture);
  line->setGeodesic(true);
  line->setStrokeWidth(4);
  line->setStrokeColor(kPolylineRed);
  line->setSpans({KRVStyleSpan::spanWithColor(kBlue)});
  line->setMap(map);
  auto copy = std::dynamic_pointer_cast<KRVPolyline>(line->copy());
  REQUIRE(copy);
  // A copy is on no map, but it keeps the texture, geodesic flag, width, colour, spans, path and
  // points.
  CHECK(copy->map() == nullptr);
  CHECK(copy->strokeTexture() == texture);
  CHECK(copy->geodesic());
  CHECK(copy->strokeWidth() == 4);
  CHECK(copy->strokeColor() == kPolylineRed);
  CHECK(copy->spans().size() == 1);
  CHECK(copy->path() == line->path());
  CHECK(copy->points() == line->points());
}

TEST_CASE("A polyline's accessibility frame is its path's box") {
  auto line = LineOf({{0, 0}, {10, 20}});
  // Without an accessibility container the frame is the empty rect.
  CHECK(line->accessibilityFrame() == platform::Rect{});
  auto container = std::make_shared<RecordingAccessibilityContainer>();
  line->setAccessibilityContainer(container);
  CHECK(line->accessibilityFrame().origin.x == 3);
  // The container receives the path's box, spanning from the first coordinate to the second in
  // world points.
  CHECK(container->rect.low() == Point2D::MakeWithLatLong(0, 0));
  CHECK(container->rect.high() == Point2D::MakeWithLatLong(10, 20));
}
