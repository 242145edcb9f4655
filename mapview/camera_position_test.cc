/*
 * Tests every path that clamps a camera against one table of out-of-range fields, covering both
 * the constructors and the mutable camera's setters. Further cases cover NaN passthrough, equality
 * and hashing across classes, copy and mutable copy, the description text, conversion to and from
 * the render side's camera, and zoomAtCoordinate.
 */
#include "mapview/camera_position.h"

#include <doctest/doctest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "mapview/mutable_camera_position.h"
#include "mapview/zoom_limits.h"
#include "model/point_2d.h"

namespace {

using Coordinate = KRVCameraPosition::Coordinate;

constexpr double kNaNd = std::numeric_limits<double>::quiet_NaN();

// One table row: the values given and the values each creation path must store.
struct ClampCase {
  const char* name;
  Coordinate target;
  float zoom;
  double bearing;
  double viewingAngle;
  Coordinate expectedTarget;
  float expectedZoom;
  double expectedBearing;
  double expectedViewingAngle;
};

// Each row puts one or two fields out of range; the others show that values in range stay.
const ClampCase kClampCases[] = {
    {"latitude above 90", {95, 10}, 10, 0, 0, {90, 10}, 10, 0, 0},
    {"latitude below -90", {-95, 10}, 10, 0, 0, {-90, 10}, 10, 0, 0},
    {"longitude 180", {0, 180}, 10, 0, 0, {0, -180}, 10, 0, 0},
    {"longitude 190", {0, 190}, 10, 0, 0, {0, -170}, 10, 0, 0},
    {"longitude -190", {0, -190}, 10, 0, 0, {0, 170}, 10, 0, 0},
    {"longitude many turns", {0, 1090}, 10, 0, 0, {0, 10}, 10, 0, 0},
    {"longitude just in range", {0, 179.9999999}, 10, 0, 0, {0, 179.9999999}, 10, 0, 0},
    {"longitude -180 kept", {0, -180}, 10, 0, 0, {0, -180}, 10, 0, 0},
    {"bearing -90", {0, 0}, 10, -90, 0, {0, 0}, 10, 270, 0},
    {"bearing -10", {0, 0}, 10, -10, 0, {0, 0}, 10, 350, 0},
    {"bearing 720", {0, 0}, 10, 720, 0, {0, 0}, 10, 0, 0},
    {"bearing 360", {0, 0}, 10, 360, 0, {0, 0}, 10, 0, 0},
    {"bearing just under a turn", {0, 0}, 10, 359.5, 0, {0, 0}, 10, 359.5, 0},
    {"zoom 25", {0, 0}, 25, 0, 0, {0, 0}, 21, 0, 0},
    {"zoom 0", {0, 0}, 0, 0, 0, {0, 0}, 2, 0, 0},
    {"zoom at both limits", {0, 0}, 21, 0, 0, {0, 0}, 21, 0, 0},
    {"viewing angle 100", {0, 0}, 10, 0, 100, {0, 0}, 10, 0, 90},
    {"viewing angle -5", {0, 0}, 10, 0, -5, {0, 0}, 10, 0, 0},
    {"viewing angle 90 kept", {0, 0}, 10, 0, 90, {0, 0}, 10, 0, 90},
};

void CheckCamera(const KRVCameraPosition& camera, const ClampCase& c) {
  CHECK(camera.target().latitude == c.expectedTarget.latitude);
  // Longitude is compared within a relative 1e-12, since wrapped values come from fmod arithmetic.
  // The other fields are compared exactly.
  CHECK(camera.target().longitude == doctest::Approx(c.expectedTarget.longitude).epsilon(1e-12));
  CHECK(camera.zoom() == c.expectedZoom);
  CHECK(camera.bearing() == c.expectedBearing);
  CHECK(camera.viewingAngle() == c.expectedViewingAngle);
}

TEST_CASE("every way of making a camera brings its fields into range") {
  // doctest runs the test case once per subcase. Each run walks all rows and enters one of the two
  // subcases.
  for (const ClampCase& c : kClampCases) {
    CAPTURE(c.name);
    SUBCASE("constructor and class constructors") {
      CheckCamera(KRVCameraPosition(c.target, c.zoom, c.bearing, c.viewingAngle), c);
      CheckCamera(*KRVCameraPosition::cameraWithTarget(c.target, c.zoom, c.bearing, c.viewingAngle),
                  c);
      CheckCamera(*KRVCameraPosition::cameraWithLatitude(c.target.latitude, c.target.longitude,
                                                         c.zoom, c.bearing, c.viewingAngle),
                  c);
    }
    SUBCASE("the setters of the mutable camera") {
      // Starts from the default camera, so each setter alone must bring its field into range.
      KRVMutableCameraPosition camera;
      camera.setTarget(c.target);
      camera.setZoom(c.zoom);
      camera.setBearing(c.bearing);
      camera.setViewingAngle(c.viewingAngle);
      CheckCamera(camera, c);
    }
  }
}

TEST_CASE("short class constructors and the default camera") {
  const auto byTarget = KRVCameraPosition::cameraWithTarget({1, 2}, 7);
  const auto byLatitude = KRVCameraPosition::cameraWithLatitude(1, 2, 7);
  // The same values through either factory give equal cameras.
  CHECK(*byTarget == *byLatitude);
  CHECK(byTarget->bearing() == 0);
  CHECK(byTarget->viewingAngle() == 0);

  const KRVCameraPosition initial;
  CHECK(initial.target() == Coordinate{0, 0});
  CHECK(initial.zoom() == kKRVMaxZoomLevel);
  CHECK(initial.bearing() == 0);
  CHECK(initial.viewingAngle() == 0);
}

TEST_CASE("NaN fields pass through the clamps") {
  // The zoom is a float, so it gets its own NaN from `nanf`.
  const KRVCameraPosition camera({kNaNd, kNaNd}, std::nanf(""), kNaNd, kNaNd);
  CHECK(std::isnan(camera.target().latitude));
  CHECK(std::isnan(camera.target().longitude));
  CHECK(std::isnan(camera.zoom()));
  CHECK(std::isnan(camera.bearing()));
  CHECK(std::isnan(camera.viewingAngle()));
  // A NaN is never equal, not even to the same camera's values.
  CHECK_FALSE(camera == KRVCameraPosition(camera.target(), camera.zoom(), camera.bearing(),
                                          camera.viewingAngle()));
  // True despite the NaN fields, because isEqual returns early when both sides are the same
  // object.
  CHECK(camera == camera);
}

// Two classes beside each other, each with an identity of its own.
class NorthCamera : public KRVCameraPosition {
 public:
  using KRVCameraPosition::KRVCameraPosition;

 protected:
  bool isKindOfMyClass(const KRVCameraPosition& other) const override {
    // Accepts only NorthCamera and its subclasses, so no other class can call it equal.
    return dynamic_cast<const NorthCamera*>(&other) != nullptr;
  }
};

class SouthCamera : public KRVCameraPosition {
 public:
  using KRVCameraPosition::KRVCameraPosition;

 protected:
  bool isKindOfMyClass(const KRVCameraPosition& other) const override {
    return dynamic_cast<const SouthCamera*>(&other) != nullptr;
  }
};

TEST_CASE("equal cameras are equal and hash equally") {
  const KRVCameraPosition a({12.5, -45.25}, 13.5f, 30, 40);
  const KRVCameraPosition b({12.5, -45.25}, 13.5f, 30, 40);
  KRVMutableCameraPosition mutableB({12.5, -45.25}, 13.5f, 30, 40);

  CHECK(a == b);
  CHECK(a.hash() == b.hash());
  CHECK(std::hash<KRVCameraPosition>()(a) == std::hash<KRVCameraPosition>()(b));
  // A mutable camera derives from the base class. The base's check accepts it, so equality holds
  // in both directions.
  CHECK(a == mutableB);
  CHECK(mutableB == a);
  CHECK(a.hash() == mutableB.hash());

  SUBCASE("each field tells cameras apart") {
    const KRVCameraPosition others[] = {
        {{12.6, -45.25}, 13.5f, 30, 40}, {{12.5, -45.3}, 13.5f, 30, 40},
        {{12.5, -45.25}, 13.6f, 30, 40}, {{12.5, -45.25}, 13.5f, 31, 40},
        {{12.5, -45.25}, 13.5f, 30, 41},
    };
    for (const KRVCameraPosition& other : others) {
      CHECK_FALSE(a == other);
      // These particular values hash differently; a different hash is not guaranteed in general.
      CHECK(a.hash() != other.hash());
    }
  }

  SUBCASE("a changed mutable camera is no longer equal") {
    mutableB.setBearing(31);
    CHECK_FALSE(a == mutableB);
  }

  SUBCASE("a negative zero equals zero and hashes like it") {
    const KRVCameraPosition zero({0, 0}, 5, 0, 0);
    // -0.0 is already in range (0 <= -0.0 holds), so each field keeps it. The REQUIRE confirms the
    // bearing kept its sign bit.
    const KRVCameraPosition negativeZero({-0.0, -0.0}, 5, -0.0, -0.0);
    REQUIRE(std::signbit(negativeZero.bearing()));
    CHECK(zero == negativeZero);
    CHECK(zero.hash() == negativeZero.hash());
  }

  SUBCASE("classes beside each other are never equal") {
    const NorthCamera north({12.5, -45.25}, 13.5f, 30, 40);
    const SouthCamera south({12.5, -45.25}, 13.5f, 30, 40);
    // `a`'s base-class check accepts `north`, in either operand order.
    CHECK(north == a);
    CHECK(a == north);
    // Neither subclass accepts the other, so they differ although their values match.
    CHECK_FALSE(north == south);
    CHECK_FALSE(south == north);
  }
}

TEST_CASE("copies of immutable and mutable cameras") {
  const auto camera = KRVCameraPosition::cameraWithLatitude(10, 20, 8, 45, 15);
  // An immutable camera held by a shared pointer returns that very pointer.
  CHECK(camera->copy() == camera);

  const std::shared_ptr<KRVMutableCameraPosition> changeable = camera->mutableCopy();
  REQUIRE(changeable != nullptr);
  CHECK(*changeable == *camera);
  changeable->setZoom(9);
  // The mutable copy is separate, so changing it leaves the original at zoom 8.
  CHECK(camera->zoom() == 8);

  const std::shared_ptr<KRVCameraPosition> frozen = changeable->copy();
  // Copying a mutable camera makes a new, immutable camera that later setter calls do not reach.
  CHECK(frozen.get() != changeable.get());
  CHECK(dynamic_cast<const KRVMutableCameraPosition*>(frozen.get()) == nullptr);
  CHECK(frozen->zoom() == 9);
  changeable->setZoom(11);
  CHECK(frozen->zoom() == 9);
  // A camera that no shared pointer holds still copies.
  const KRVCameraPosition loose({1, 2}, 3, 4, 5);
  // `loose` is not held by a shared pointer, so `copy` builds a new camera with equal values.
  CHECK(*loose.copy() == loose);
}

TEST_CASE("description names the class and rounds the values") {
  const KRVCameraPosition camera({1.23456, -2}, 5.5f, 10, 30);
  const std::string text = camera.description();
  // `rfind(..., 0) == 0` checks that the text starts with the class name.
  CHECK(text.rfind("KRVCameraPosition 0x", 0) == 0);
  CHECK(text.find(": target:(1.235, -2.000) bearing:10.000 zoomLevel:5.500 viewingAngle:30.000") !=
        std::string::npos);
  CHECK(KRVMutableCameraPosition().description().rfind("KRVMutableCameraPosition 0x", 0) == 0);
}

TEST_CASE("conversion to and from the render side's camera") {
  const KRVCameraPosition camera({37.5, -122.25}, 14.25f, 90, 45);
  const krvcore::vector::CameraPosition position = camera.cameraPosition();
  CHECK(position.target() == krvcore::model::Point2D::MakeWithLatLong(37.5, -122.25));
  CHECK(position.zoom() == 14.25f);
  // 90 degrees of bearing is π/2 radians, and a 45 degree viewing angle is π/4.
  CHECK(position.bearing_radians() == doctest::Approx(M_PI / 2));
  CHECK(position.viewing_angle_radians() == doctest::Approx(M_PI / 4));
  CHECK(position.look_ahead() == 0);

  const KRVCameraPosition back(position);
  // One world unit is well under a millionth of a degree.
  CHECK(back.target().latitude == doctest::Approx(37.5).epsilon(1e-8));
  CHECK(back.target().longitude == doctest::Approx(-122.25).epsilon(1e-8));
  CHECK(back.zoom() == 14.25f);
  CHECK(back.bearing() == doctest::Approx(90).epsilon(1e-12));
  CHECK(back.viewingAngle() == doctest::Approx(45).epsilon(1e-12));

  SUBCASE("render-side angles out of range are clamped on the way in") {
    // Arguments in order: target, zoom 10, viewing angle -0.5 radians, bearing 3π radians,
    // look-ahead 0. The negative angle clamps to 0. 3π radians is 540 degrees and wraps to 180.
    const krvcore::vector::CameraPosition wound({0, 0}, 10, -0.5, 3 * M_PI, 0);
    const KRVCameraPosition clamped(wound);
    CHECK(clamped.viewingAngle() == 0);
    CHECK(clamped.bearing() == doctest::Approx(180).epsilon(1e-12));
  }
}

TEST_CASE("zoom for a distance at a coordinate") {
  constexpr double kCircumference = 2 * M_PI * 6371009;
  // The file's circumference constant is 2π times the sphere's radius of 6371009 m.
  CHECK(kCircumference == doctest::Approx(40030230.14070891).epsilon(1e-15));
  CHECK(KRVCameraPosition::zoomAtCoordinate({0, 0}, kCircumference, 256) ==
        doctest::Approx(0).epsilon(1e-6));
  // The longitude of 77 does not enter the formula.
  CHECK(KRVCameraPosition::zoomAtCoordinate({0, 77}, kCircumference, 512) ==
        doctest::Approx(1).epsilon(1e-6));
  // At 60 degrees a parallel is half the equator: the same span needs one zoom less.
  CHECK(KRVCameraPosition::zoomAtCoordinate({60, 0}, kCircumference, 512) ==
        doctest::Approx(0).epsilon(1e-6));
  // 1000 m over 100 points at the equator: 256 * 2^z points span the circumference.
  const float z = KRVCameraPosition::zoomAtCoordinate({0, 0}, 1000, 100);
  // Inverts the formula: at zoom z the world is 256 * 2^z points wide. Scaling by meters per point
  // must give back the circumference.
  CHECK(256 * std::exp2(z) * 1000 / 100 == doctest::Approx(kCircumference).epsilon(1e-6));
}

}  // namespace
