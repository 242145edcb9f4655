/*
 * Checks KRVMyLocationPlace and KRVMyLocationChevronScale against one fixed camera and one fixed
 * position, so each expected matrix entry can be worked out by hand. The camera gives 4 world
 * units per pixel at the target and one model unit per 1000 world units. The position (3000,
 * -2000) therefore lands at model (3, -2). The tests cover the groups chosen for each mode, the
 * size of the dot and its position, when the accuracy circle shows, where the pointer sits, and
 * how the chevron and disc turn.
 */
#include "mapview/my_location_placement.h"

#include <doctest/doctest.h>

#include <cmath>

namespace {

using krvcore::math::Matrix4f;
using krvcore::model::Point2D;

// A camera looking at the origin from 1000 world units up, 2000 away, 500 pixels high with a
// focal factor of 1: 4 world units per pixel at the target.
krvcore::renderer::SpriteCameraValues PlacementCamera(float zoom = 14, double bearing = 0) {
  krvcore::renderer::SpriteCameraValues camera;
  camera.target = Point2D{0, 0};
  camera.zoom = zoom;
  camera.distance = 2000;
  camera.distance_factor = 1;
  camera.eye_height = 1000;
  camera.bearing = bearing;
  camera.render_height_px = 500;
  return camera;
}

// The reference sprite is 20 px, so 80 world units and 0.08 model units. The pointer is 9 px, so
// 36 world units and 0.036 model units.
KRVMyLocationInputs Inputs(uint64_t mode, double bearing = 0, double accuracy = 0) {
  KRVMyLocationInputs inputs;
  inputs.location = Point2D{3000, -2000};
  inputs.bearing = bearing;
  inputs.accuracy = accuracy;
  inputs.mode = mode;
  inputs.referenceWidthPx = 20;  // 80 world units
  inputs.pointerWidthPx = 9;     // 36 world units
  return inputs;
}

TEST_CASE("My-location groups follow the display mode") {
  struct Case {
    uint64_t mode;
    uint32_t groups;
  };
  const Case cases[] = {
      {kKRVMyLocationModeChevronDay, kKRVMyLocationGroupChevron},
      {kKRVMyLocationModeChevronNight, kKRVMyLocationGroupChevronNight},
      {kKRVMyLocationModeFollowing, kKRVMyLocationGroupDot | kKRVMyLocationGroupDirectionPointer},
      {kKRVMyLocationModeKnown, kKRVMyLocationGroupDot | kKRVMyLocationGroupDirectionPointer},
      {kKRVMyLocationModeStale, kKRVMyLocationGroupGreyDot},
  };
  // The heading is left out (bearingValid false) for every mode, so the groups here depend on the
  // mode alone.
  for (const Case& c : cases) {
    CAPTURE(c.mode);
    CHECK(KRVMyLocationPlace(Inputs(c.mode), PlacementCamera(), false).groups == c.groups);
  }
}

TEST_CASE("The dot keeps its size on screen at the position") {
  const KRVMyLocationPlacement placement =
      KRVMyLocationPlace(Inputs(kKRVMyLocationModeKnown), PlacementCamera(), false);
  // 20 pixels of 4 world units, one model unit per 1000 world units.
  CHECK(placement.dot.at(0, 0) == doctest::Approx(0.08));
  CHECK(placement.dot.at(1, 1) == doctest::Approx(0.08));
  CHECK(placement.dot.at(2, 2) == 1);
  // Column 3 holds the translation: 3000 / 1000 = 3 and -2000 / 1000 = -2.
  CHECK(placement.dot.at(0, 3) == doctest::Approx(3));
  CHECK(placement.dot.at(1, 3) == doctest::Approx(-2));

  // Twice the distance: twice the world size, the same pixels.
  auto farther = PlacementCamera();
  // Doubling the distance doubles the world units per pixel to 8, so 20 px become 160 world units,
  // or 0.16 model units.
  farther.distance *= 2;
  CHECK(KRVMyLocationPlace(Inputs(kKRVMyLocationModeKnown), farther, false).dot.at(0, 0) ==
        doctest::Approx(0.16));
}

TEST_CASE("The accuracy circle shows only beyond half the dot") {
  // The dot is 80 world units wide, so its half width is 40 world units. Converting that to metres
  // at the position's latitude gives the threshold for the accuracy circle.
  const double unitsPerMeter = Point2D::worldUnitsPerMeterAtLatitude(Point2D{3000, -2000}.latitude());
  const double halfDotMeters = 40 / unitsPerMeter;
  // A zero accuracy, a negative one and one just under half the dot all leave the circle out.
  for (double accuracy : {0.0, -5.0, halfDotMeters * 0.99}) {
    CAPTURE(accuracy);
    CHECK(
        (KRVMyLocationPlace(Inputs(kKRVMyLocationModeKnown, 0, accuracy), PlacementCamera(), false)
             .groups &
         kKRVMyLocationGroupAccuracyCircle) == 0);
  }
  // Stale mode still gets the circle. Its scale is the accuracy converted back to world units and
  // divided by the eye height of 1000.
  const double accuracy = halfDotMeters * 3;
  const KRVMyLocationPlacement placement =
      KRVMyLocationPlace(Inputs(kKRVMyLocationModeStale, 0, accuracy), PlacementCamera(), false);
  CHECK((placement.groups & kKRVMyLocationGroupAccuracyCircle) != 0);
  CHECK(placement.circle.at(0, 0) == doctest::Approx(accuracy * unitsPerMeter / 1000));
  CHECK(placement.circle.at(1, 1) == doctest::Approx(accuracy * unitsPerMeter / 1000));
  CHECK(placement.circle.at(0, 3) == doctest::Approx(3));
}

TEST_CASE("The pointer sits a third of the dot ahead in the heading") {
  SUBCASE("heading east") {
    const KRVMyLocationPlacement placement =
        KRVMyLocationPlace(Inputs(kKRVMyLocationModeKnown, 90), PlacementCamera(), true);
    // A heading of 90 moves the pointer east only. It moves by a third of the 80-unit dot (about
    // 26.7 world units), which is 0.0267 model units added to x = 3.
    CHECK(placement.pointer.at(0, 3) == doctest::Approx(3 + 80.0 / 3 / 1000));
    CHECK(placement.pointer.at(1, 3) == doctest::Approx(-2));
    // Its y axis points east, at the pointer's own size.
    CHECK(placement.pointer.at(0, 1) == doctest::Approx(0.036));
    CHECK(std::abs(placement.pointer.at(1, 1)) < 1e-6);
  }
  SUBCASE("no heading collapses it") {
    const KRVMyLocationPlacement placement =
        KRVMyLocationPlace(Inputs(kKRVMyLocationModeKnown), PlacementCamera(), false);
    // With no heading, the expected matrix is all zeros except the entry at (3, 3), which is 1.
    Matrix4f collapsed;
    for (int i = 0; i < 16; ++i) collapsed[i] = 0;
    collapsed.at(3, 3) = 1;
    CHECK(placement.pointer == collapsed);
  }
}

TEST_CASE("The chevron turns with the heading and grows with the zoom") {
  struct Case {
    float zoom, scale;
  };
  // The scale rises linearly from 0.5 at zoom 12 to 1 at zoom 16, so zoom 14 gives 0.75. Zooms
  // outside that range stay clamped.
  for (const Case& c : {Case{10, 0.5f}, Case{12, 0.5f}, Case{14, 0.75f}, Case{16, 1}, Case{19, 1}}) {
    CAPTURE(c.zoom);
    CHECK(KRVMyLocationChevronScale(c.zoom) == doctest::Approx(c.scale));
  }

  const KRVMyLocationPlacement east =
      KRVMyLocationPlace(Inputs(kKRVMyLocationModeChevronDay, 90), PlacementCamera(14), true);
  // Heading east: the chevron's y axis points east, three quarters of the reference size.
  CHECK(east.chevron.at(0, 1) == doctest::Approx(0.06));
  CHECK(std::abs(east.chevron.at(1, 1)) < 1e-6);
  // With no valid heading the chevron points north: its y axis has no x part.
  const KRVMyLocationPlacement none =
      KRVMyLocationPlace(Inputs(kKRVMyLocationModeChevronDay), PlacementCamera(14), false);
  CHECK(none.chevron.at(1, 1) == doctest::Approx(0.06));
  CHECK(none.chevron.at(0, 1) == 0);

  // The disc ignores the heading and turns with the map's bearing.
  const KRVMyLocationPlacement turned = KRVMyLocationPlace(Inputs(kKRVMyLocationModeChevronDay, 90),
                                                           PlacementCamera(14, M_PI / 2), true);
  CHECK(std::abs(turned.disc.at(0, 0)) < 1e-6);
  CHECK(turned.disc.at(1, 0) == doctest::Approx(-0.06));
  CHECK(turned.disc.at(0, 1) == doctest::Approx(0.06));
  CHECK(turned.disc.at(0, 3) == doctest::Approx(3));
}

}  // namespace
