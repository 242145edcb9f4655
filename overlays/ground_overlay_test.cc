/*
 * Checks ground overlays against values worked out independently: bearing normalisation, moving
 * the box across the antimeridian, the anchor's effect on the position, the box built from a zoom
 * level, the stored style values and the turning of the accessibility frame. Map-bound tests use
 * OverlayMapFixture. Its handler collects the calls an overlay makes to the map, and Take hands
 * them back, so a move can be checked to send one update and a repeated position none.
 */
#include "overlays/ground_overlay.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "overlays/overlay_test_support.h"

namespace {

// A grey square image of zeroed pixels; only its point size matters to these tests.
std::shared_ptr<platform::Image> Square(int points) {
  return platform::Image::withPixels(points, points, platform::PixelFormat::Gray8,
                                     std::vector<uint8_t>(static_cast<size_t>(points * points)));
}

// Arguments run south, west, north, east, and become the south-west and north-east corners.
std::shared_ptr<KRVCoordinateBounds> Box(double south, double west, double north, double east) {
  return std::make_shared<KRVCoordinateBounds>(KRVCoordinate{south, west},
                                               KRVCoordinate{north, east});
}

// Web-Mercator: the longitude span of an image of that many points at zoom z on the equator.
double LongitudeSpan(double points, int zoom) { return points / (256 * std::exp2(zoom)) * 360; }

}  // namespace

TEST_CASE("Ground overlay bearings are kept in one turn") {
  KRVGroundOverlay overlay;
  // 725 wraps to 5, -720 to 0, 360 to 0, and NaN is stored as 0.
  const std::pair<double, double> cases[] = {{-30, 330}, {725, 5}, {360, 0}, {0, 0},
                                             {-720, 0},  {359.5, 359.5}, {NAN, 0}};
  for (auto [given, stored] : cases) {
    CAPTURE(given);
    overlay.setBearing(given);
    CHECK(overlay.bearing() == doctest::Approx(stored));
    // Guards against a result rounding up to exactly 360.
    CHECK(overlay.bearing() < 360);
  }
  overlay.setBearing(90);
  // The style carries the bearing in radians: 90° is π/2.
  CHECK(overlay.style()->bearing() == doctest::Approx(M_PI / 2));
}

TEST_CASE_FIXTURE(OverlayMapFixture, "Moving a ground overlay moves its box across the antimeridian") {
  // A 2-degree box centred on 179.5, moved by one degree either way; east of 180 may be named
  // in either form.
  struct Case {
    const char* name;
    double longitude;
    double west, east;
  };
  // The box runs from 178.5 to -179.5, across the antimeridian, with its centre at 179.5. A
  // one-degree move east gives west 179.5 and east 180.5, which is stored as -178.5.
  const Case cases[] = {
      {"east by 1, named past 180", 180.5, 179.5, -178.5},
      {"east by 1, named from -180", -179.5, 179.5, -178.5},
      {"west by 1", 178.5, 177.5, 179.5},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    auto overlay = KRVGroundOverlay::groundOverlayWithBounds(Box(-1, 178.5, 1, -179.5), Square(8));
    overlay->setMap(map);
    // Drops the calls made by setMap, so the count below sees only the move.
    handler->Take();
    const KRVCoordinate centre = overlay->position();
    CHECK(centre.latitude == doctest::Approx(0).epsilon(1e-6));
    // remainder accepts the centre named as 179.5 or as -180.5.
    CHECK(std::remainder(centre.longitude - 179.5, 360) == doctest::Approx(0).epsilon(1e-6));
    overlay->setPosition({centre.latitude, c.longitude});
    CHECK(overlay->bounds()->southWest().longitude == doctest::Approx(c.west));
    CHECK(std::remainder(overlay->bounds()->northEast().longitude - c.east, 360) ==
          doctest::Approx(0).epsilon(1e-6));
    CHECK(overlay->bounds()->northEast().longitude >= -180);
    CHECK(overlay->bounds()->northEast().longitude < 180);
    // One move gives exactly one call to the map; setting the same position again gives none.
    CHECK(handler->Take().size() == 1);
    overlay->setPosition(overlay->position());
    CHECK(handler->calls.empty());
  }
}

TEST_CASE("The anchor moves the position, not the box") {
  auto overlay = KRVGroundOverlay::groundOverlayWithBounds(Box(0, 0, 10, 10), nullptr);
  // On the Mercator plane the midpoint of 0–10° is not exactly latitude 5, hence the looser
  // tolerance.
  CHECK(overlay->position().latitude == doctest::Approx(5).epsilon(0.01));
  overlay->setAnchor({0, 0});
  // Anchor (0, 0) is the north-west corner.
  CHECK(overlay->position().latitude == doctest::Approx(10).epsilon(1e-5));
  CHECK(overlay->position().longitude == doctest::Approx(0).epsilon(1e-5));
  CHECK(overlay->bounds()->southWest().latitude == 0);
  CHECK(overlay->bounds()->northEast().longitude == 10);
  overlay->setAnchor({1, 1});
  // Anchor (1, 1) is the south-east corner.
  CHECK(overlay->position().latitude == doctest::Approx(0).epsilon(1e-5));
  CHECK(overlay->position().longitude == doctest::Approx(10).epsilon(1e-5));
  KRVGroundOverlay none;
  // A null box gives position (0, 0).
  none.setBounds(nullptr);
  CHECK(none.position().latitude == 0);
}

TEST_CASE("A ground overlay made from a zoom level covers its image's points") {
  for (int zoom : {1, 2, 5}) {
    CAPTURE(zoom);
    auto overlay = KRVGroundOverlay::groundOverlayWithPosition({0, 0}, Square(256), zoom);
    // A 256-point image spans 360 / 2^zoom degrees of longitude, so at zoom 1 the half-span is 90°
    // each side.
    const double half = LongitudeSpan(256, zoom) / 2;
    CHECK(overlay->bounds()->southWest().longitude == doctest::Approx(-half).epsilon(1e-6));
    CHECK(overlay->bounds()->northEast().longitude == doctest::Approx(half).epsilon(1e-6));
    // Square on the Mercator plane: the latitude of y = half the x extent.
    const double lat = std::atan(std::sinh(half / 180 * M_PI)) * 180 / M_PI;
    CHECK(overlay->bounds()->northEast().latitude == doctest::Approx(lat).epsilon(1e-4));
    CHECK(std::abs(overlay->position().latitude) < 1e-6);
    CHECK(std::abs(overlay->position().longitude) < 1e-6);

    auto copy = std::dynamic_pointer_cast<KRVGroundOverlay>(overlay->copy());
    REQUIRE(copy);
    // The copy keeps the box and the position.
    CHECK(*copy->bounds() == *overlay->bounds());
    CHECK(copy->position().longitude == overlay->position().longitude);
  }
}

TEST_CASE("Ground overlay style and stored values") {
  auto icon = Square(4);
  auto overlay = KRVGroundOverlay::groundOverlayWithBounds(Box(0, 0, 1, 1), icon);
  overlay->setOpacity(1.5f);
  overlay->setAnchor({0.25, 0.75});
  auto style = overlay->style();
  CHECK(style->icon() == icon);
  // An opacity above 1 reaches the style unchanged.
  CHECK(style->opacity() == 1.5f);
  CHECK(style->anchor() == platform::Point{0.25, 0.75});
  CHECK(overlay->type() == kKRVOverlayTypeGroundOverlay);
  CHECK(overlay->accessibilityTraits() == platform::kAccessibilityTraitButton);
}

TEST_CASE("A ground overlay's accessibility frame turns with its bearing") {
  auto overlay = KRVGroundOverlay::groundOverlayWithBounds(Box(0, 0, 10, 10), nullptr);
  // There is no container yet, so the frame is empty.
  CHECK(overlay->accessibilityFrame() == platform::Rect{});
  auto container = std::make_shared<RecordingAccessibilityContainer>();
  overlay->setAccessibilityContainer(container);
  const auto rect = overlay->bounds()->rectangle().unwrapped();
  const int64_t width = rect.high().x - rect.low().x, height = rect.high().y - rect.low().y;
  // Ten degrees of latitude are longer on the Mercator plane than ten of longitude, so the swap
  // checked below can be seen.
  REQUIRE(height > width);  // ten degrees of latitude are longer on the Mercator plane

  CHECK(overlay->accessibilityFrame().origin.x == 2);
  // The spread, in world units, of the points the container last received.
  auto extent = [&] {
    int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
    for (const auto& p : container->points) {
      minX = std::min<int64_t>(minX, p.x), maxX = std::max<int64_t>(maxX, p.x);
      minY = std::min<int64_t>(minY, p.y), maxY = std::max<int64_t>(maxY, p.y);
    }
    return std::pair{maxX - minX, maxY - minY};
  };
  // At bearing 0 the points span exactly the box.
  CHECK(extent() == std::pair{width, height});
  overlay->setBearing(90);
  overlay->accessibilityFrame();
  REQUIRE(container->points.size() == 4);
  const auto [w, h] = extent();
  // Turning by 90° swaps width and height, within 2 units of rounding.
  CHECK(std::abs(w - height) <= 2);
  CHECK(std::abs(h - width) <= 2);
  overlay->accessibilityElementDidBecomeFocused();
  // Focusing the overlay reports it to the container.
  CHECK(container->focused == overlay.get());
}
