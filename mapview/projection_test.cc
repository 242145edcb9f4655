/*
 * Checks the projection against the spherical Web-Mercator formulas and against itself. Cameras
 * are built for a view size and scale and wrapped with optional padding; WebMercator gives
 * expected screen positions straight down, in points at the camera's zoom. The tests cover round
 * trips for turned and tilted cameras, points per metre, half-open containment, coordinates behind
 * the eye, the padded visible region with sky, and which calls record usage events on the active
 * sink.
 */
#include "mapview/projection.h"

#include <doctest/doctest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "mapview/api_event_sink_test_support.h"
#include "mapview/camera_position.h"
#include "model/model_constants.h"
#include "model/point_2d.h"
#include "renderer/render_target.h"
#include "vector/camera_test_support.h"

namespace {

using Coordinate = platform::LocationCoordinate2D;
using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::vector::Camera;

constexpr double kPi = std::numbers::pi;

reffed_ptr<Camera> CameraFor(const KRVCameraPosition& camera, double widthPt, double heightPt,
                             float scale = 1) {
  // The render target is sized in pixels, points times scale, and keeps the scale to map back to
  // points.
  auto target = MakeReffed<krvcore::renderer::RenderTarget>(
      static_cast<int32_t>(widthPt * scale), static_cast<int32_t>(heightPt * scale), scale);
  return MakeReffed<Camera>(target, camera.cameraPosition());
}

KRVProjection ProjectionFor(const KRVCameraPosition& camera, double widthPt, double heightPt,
                            float scale = 1, platform::EdgeInsets padding = {}) {
  return KRVProjection(CameraFor(camera, widthPt, heightPt, scale), padding);
}

// The spherical Web-Mercator plane in points at a zoom, y growing southward.
struct WebMercator {
  double worldPoints;
  // The world spans 256 × 2^zoom points, so at zoom 2 it is 1024 points wide and longitude 0 lands
  // at 512.
  double x(double longitude) const { return (longitude + 180) / 360 * worldPoints; }
  double y(double latitude) const {
    const double phi = latitude * kPi / 180;
    return (1 - std::log(std::tan(kPi / 4 + phi / 2)) / kPi) / 2 * worldPoints;
  }
  double longitude(double x) const { return x / worldPoints * 360 - 180; }
  double latitude(double y) const {
    return (2 * std::atan(std::exp((1 - 2 * y / worldPoints) * kPi)) - kPi / 2) * 180 / kPi;
  }
  // The short way round the world.
  double wrapped(double dx) const { return dx - worldPoints * std::round(dx / worldPoints); }
};

double Distance(platform::Point a, platform::Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST_CASE("straight down, points and coordinates follow the Web-Mercator formulas") {
  struct Case {
    const char* name;
    Coordinate target;
    float zoom;
    double width;
    double height;
    float scale;
  };
  const Case cases[] = {
      {"whole world", {0, 0}, 2, 400, 300, 1},
      {"city", {51.5, -0.12}, 12, 375, 667, 2},
      {"close", {-33.9, 151.2}, 15.5f, 800, 600, 3},
      {"east of the antimeridian", {20, 179.995}, 9, 600, 600, 1},
      {"west of the antimeridian", {-10, -179.99}, 11.3f, 500, 700, 2},
      {"near the north pole", {84, 30}, 7, 700, 500, 1},
      {"near the south pole", {-84.5, -60}, 6, 400, 400, 2},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    const KRVProjection projection =
        ProjectionFor(KRVCameraPosition(c.target, c.zoom, 0, 0), c.width, c.height, c.scale);
    // The whole-world case gives 1024 points across a 400-point-wide view.
    const WebMercator mercator{256 * std::exp2(static_cast<double>(c.zoom))};
    const double centerX = mercator.x(c.target.longitude);
    const double centerY = mercator.y(c.target.latitude);
    for (double fx : {0.0, 0.1, 0.5, 0.77, 1.0}) {
      for (double fy : {0.0, 0.3, 0.5, 0.9, 1.0}) {
        const platform::Point point{fx * c.width, fy * c.height};
        CAPTURE(point.x);
        CAPTURE(point.y);
        // The expected coordinate is the point's offset from the view's centre applied to the
        // target's Mercator position.
        const Coordinate expected{mercator.latitude(centerY + point.y - c.height / 2),
                                  mercator.longitude(centerX + point.x - c.width / 2)};
        // Coordinate to point.
        const platform::Point shown = projection.pointForCoordinate(expected);
        CHECK(Distance(shown, point) < 0.02);
        // Point to coordinate, compared where it shows.
        const Coordinate found = projection.coordinateForPoint(point);
        REQUIRE(platform::LocationCoordinate2DIsValid(found));
        const platform::Point foundAt{
            c.width / 2 + mercator.wrapped(mercator.x(found.longitude) - centerX),
            c.height / 2 + mercator.y(found.latitude) - centerY};
        CHECK(Distance(foundAt, point) < 0.02);
      }
    }
  }
}

TEST_CASE("points and coordinates invert each other for turned and tilted cameras") {
  using krvcore::vector::testing::kCameraCases;
  for (const auto& c : kCameraCases) {
    CAPTURE(c.name);
    const KRVProjection projection(krvcore::vector::testing::MakeCamera(c), {});
    // The table gives sizes in pixels, so dividing by scale gives the view in points.
    const double width = c.width_px / c.scale;
    const double height = c.height_px / c.scale;
    // The lower part of the view lies on the ground for every camera of the table.
    for (double fy : {0.45, 0.6, 0.8, 1.0}) {
      for (double fx : {0.0, 0.3, 0.5, 1.0}) {
        const platform::Point point{fx * width, fy * height};
        CAPTURE(point.x);
        CAPTURE(point.y);
        const Coordinate coordinate = projection.coordinateForPoint(point);
        REQUIRE(platform::LocationCoordinate2DIsValid(coordinate));
        // The ground point is rounded to a world unit on the way.
        CHECK(Distance(projection.pointForCoordinate(coordinate), point) < 0.5 / c.scale);
      }
    }
    // The camera's target shows in the middle and lies under it.
    const Coordinate target = c.target.coordinate();
    const platform::Point middle{width / 2, height / 2};
    CHECK(Distance(projection.pointForCoordinate(target), middle) < 0.01);
    const krvcore::model::Point2D under =
        krvcore::model::Point2D::MakeWithLatLong(projection.coordinateForPoint(middle).latitude,
                                                 projection.coordinateForPoint(middle).longitude);
    const krvcore::model::Point2D offset = under - c.target;
    // A world unit or two, or a thousandth of a point's footprint where a point spans more than
    // the single-precision matrices resolve.
    const double tolerance = 2 + 1e-3 * std::exp2(22 - static_cast<double>(c.zoom));
    CHECK(std::abs(offset.x) <= tolerance);
    CHECK(std::abs(offset.y) <= tolerance);
  }
}

TEST_CASE("points per metre are the Web-Mercator scale at the coordinate asked about") {
  for (double latitude : {0.0, 30.0, 60.0, -75.0}) {
    for (float zoom : {2.0f, 10.5f, 17.0f, 21.0f}) {
      for (float scale : {1.0f, 3.0f}) {
        CAPTURE(latitude);
        CAPTURE(zoom);
        CAPTURE(scale);
        // Tilt, bearing and the camera's own latitude play no part.
        const KRVProjection projection =
            ProjectionFor(KRVCameraPosition({-20, 40}, zoom, 70, 50), 640, 480, scale);
        const double expected = 256 * std::exp2(static_cast<double>(zoom)) /
                                (2 * kPi * 6371009 * std::cos(latitude * kPi / 180));
        CHECK(projection.pointsForMeters(250, {latitude, 123}) ==
              doctest::Approx(250 * expected).epsilon(1e-5));
      }
    }
  }
}

TEST_CASE("containment covers the whole view, left and top edges included") {
  const double width = 512;
  const double height = 256;
  const KRVCameraPosition camera({0, 0}, 10, 0, 0);
  // Padding shrinks the visible region, never the view that containment asks about.
  const KRVProjection projection = ProjectionFor(
      camera, width, height, 2, {.top = 100, .left = 100, .bottom = 100, .right = 100});
  const WebMercator mercator{256 * std::exp2(10.0)};
  auto at = [&](double x, double y) {
    // Gives the coordinate that shows at a screen point when looking straight down on 0°, 0° at
    // zoom 10.
    return Coordinate{mercator.latitude(mercator.y(0) + y - height / 2),
                      mercator.longitude(mercator.x(0) + x - width / 2)};
  };
  struct Case {
    double x;
    double y;
    bool contained;
  };
  // Each edge is probed 0.05 points inside and outside; all the inside probes lie within the
  // padding band or on the edge.
  const Case cases[] = {
      {256, 128, true},           {10, 10, true},
      {0.05, 100, true},          {-0.05, 100, false},
      {100, 0.05, true},          {100, -0.05, false},
      {width - 0.05, 100, true},  {width + 0.05, 100, false},
      {100, height - 0.05, true}, {100, height + 0.05, false},
  };
  for (const Case& c : cases) {
    CAPTURE(c.x);
    CAPTURE(c.y);
    CHECK(projection.containsCoordinate(at(c.x, c.y)) == c.contained);
  }

  SUBCASE("the exact edges") {
    // Along the axes through the target the screen points come out exact.
    REQUIRE(projection.pointForCoordinate(at(0, 128)).x == 0);
    CHECK(projection.containsCoordinate(at(0, 128)));
    REQUIRE(projection.pointForCoordinate(at(256, 0)).y == 0);
    CHECK(projection.containsCoordinate(at(256, 0)));
    REQUIRE(projection.pointForCoordinate(at(width, 128)).x == width);
    CHECK_FALSE(projection.containsCoordinate(at(width, 128)));
    REQUIRE(projection.pointForCoordinate(at(256, height)).y == height);
    CHECK_FALSE(projection.containsCoordinate(at(256, height)));
  }

  SUBCASE("coordinates the location framework calls invalid") {
    // Latitude 91 and longitude 181 are outside the valid ranges.
    CHECK_FALSE(projection.containsCoordinate({91, 0}));
    CHECK_FALSE(projection.containsCoordinate({0, 181}));
    CHECK_FALSE(projection.containsCoordinate(platform::kLocationCoordinate2DInvalid));
  }
}

TEST_CASE("a coordinate behind the camera is not contained") {
  // A 60-degree tilt puts the eye south of the target, so far enough south lies behind it.
  const KRVProjection projection = ProjectionFor(KRVCameraPosition({0, 0}, 10, 0, 60), 400, 800);
  const float eyeDistance = projection.camera()->eye_distance();
  // Straight south of the eye, which sits south of the target.
  const Coordinate behind =
      krvcore::model::Point2D{0, static_cast<int32_t>(-3 * eyeDistance)}.coordinate();
  CHECK_FALSE(projection.containsCoordinate(behind));
  // Still projected, without a flag.
  const platform::Point point = projection.pointForCoordinate(behind);
  // The conversion has no in-front flag and still returns a finite point.
  CHECK(std::isfinite(point.x));
  // The same distance ahead is in view.
  const Coordinate ahead =
      krvcore::model::Point2D{0, static_cast<int32_t>(0.3 * eyeDistance)}.coordinate();
  CHECK(projection.containsCoordinate(ahead));
}

TEST_CASE("visible region") {
  // On a 400 x 600 view this padding leaves the rectangle from x 10 to 370 and y 40 to 540.
  const platform::EdgeInsets padding{.top = 40, .left = 10, .bottom = 60, .right = 30};
  const double width = 400;
  const double height = 600;

  SUBCASE("the corners of the padded view, the far ones lying further north") {
    const KRVProjection projection =
        ProjectionFor(KRVCameraPosition({45, 7}, 12, 0, 40), width, height, 2, padding);
    const KRVVisibleCorners region = projection.visibleRegion();
    CHECK(region.bottomLeft == KRVCoordinateForPoint({10, 540}, *projection.camera()));
    CHECK(region.bottomRight == KRVCoordinateForPoint({370, 540}, *projection.camera()));
    CHECK(region.topLeft == KRVCoordinateForPoint({10, 40}, *projection.camera()));
    CHECK(region.topRight == KRVCoordinateForPoint({370, 40}, *projection.camera()));
    CHECK(region.topLeft.latitude > region.bottomLeft.latitude);
    CHECK(region.topRight.longitude > region.topLeft.longitude);
    // The tilt widens the far edge.
    CHECK(region.topRight.longitude - region.topLeft.longitude >
          region.bottomRight.longitude - region.bottomLeft.longitude);
  }

  SUBCASE("the top of a steeply tilted view shows sky") {
    const KRVProjection projection =
        ProjectionFor(KRVCameraPosition({45, 7}, 12, 30, 85), width, height, 1, padding);
    const KRVVisibleCorners region = projection.visibleRegion();
    CHECK(region.topLeft == platform::kLocationCoordinate2DInvalid);
    CHECK(region.topRight == platform::kLocationCoordinate2DInvalid);
    CHECK(projection.coordinateForPoint({200, 40}) == platform::kLocationCoordinate2DInvalid);
    CHECK(platform::LocationCoordinate2DIsValid(region.bottomLeft));
    CHECK(platform::LocationCoordinate2DIsValid(region.bottomRight));
  }
}

TEST_CASE("the two conversions count their usage events on the live graph") {
  const KRVProjection projection = ProjectionFor(KRVCameraPosition({10, 10}, 8, 0, 0), 300, 300);
  auto sink = std::make_shared<RecordingAPIEventSink>();
  // The sink is installed globally; the test clears it again at the end.
  KRVAPIEventSink::setActive(sink);

  projection.pointForCoordinate({10, 10});
  projection.coordinateForPoint({150, 150});
  projection.pointForCoordinate({11, 10});
  // The other questions and the plain functions count nothing.
  projection.pointsForMeters(100, {10, 10});
  projection.containsCoordinate({10, 10});
  projection.visibleRegion();
  KRVPointForCoordinate({10, 10}, *projection.camera());
  KRVCoordinateForPoint({1, 1}, *projection.camera());

  CHECK(sink->codes == std::vector<std::string>{"ps", "pl", "ps"});
  CHECK(sink->numbers == std::vector<int>{1603, 1601, 1603});

  SUBCASE("a graph that is gone counts nothing") {
    std::weak_ptr<RecordingAPIEventSink> weak = sink;
    sink.reset();
    CHECK(weak.expired());
    // The active sink is held weakly, so once the test's reference goes it reads as null.
    CHECK(KRVAPIEventSink::active() == nullptr);
    // A conversion with no sink must simply record nothing.
    projection.pointForCoordinate({10, 10});
  }
  // Resets the global sink so later tests start without one.
  KRVAPIEventSink::setActive(nullptr);
}

}  // namespace
