/*
 * Tests markers end to end: rotation and longitude wrapping, a new marker's defaults and its copy,
 * the tinted default image checked against a reference colour blend, positions and animations
 * flowing through the marker layer to the map, tap hit slop, usage counters with panorama updates,
 * and depth ordering. The map tests use StickerMapFixture, a shown map under manual time whose
 * MarkerDrawingHandler records every hand-over with the coordinate the layer presented. They clear
 * handOvers after setup, so each check sees only the hand-overs caused by the step under test.
 */
#include "overlays/marker.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "overlays/marker_test_support.h"
#include "platform/animation/transaction.h"
#include "platform/graphics/bitmap_context.h"

namespace {

// For each updateMarker call, records whether the marker's panorama view was this object at that
// moment.
struct Panorama : KRVPanoramaMarkerView {
  void updateMarker(const std::shared_ptr<KRVMarker>& marker) override {
    seen.push_back(marker->panoramaView().get() == this);
  }
  std::vector<bool> seen;
};

// Reads the presentation layer rather than the model, so mid-animation checks see what is drawn.
double Presented(const KRVMarker& marker, const char* key) {
  return marker.layer()->presentationLayer()->valueForKey(key).doubleValue();
}

}  // namespace

TEST_CASE("Marker layer reads rotations and longitudes back in range") {
  struct Case {
    double rotation, rotationRead, longitude, longitudeRead;
  };
  // Traced through the wrap functions: -90 becomes 270 and 725 becomes 5. 190 becomes -170 and
  // -190 becomes 170. 540 gives fmod(720, 360) = 0, which becomes -180. 180 also becomes -180,
  // because the range excludes 180.
  const Case cases[] = {{-90, 270, 190, -170},   {360, 0, -180, -180}, {725, 5, 180, -180},
                        {359.5, 359.5, 540, -180}, {0, 0, -190, 170}};
  auto marker = KRVMarker::create();
  for (const Case& c : cases) {
    CAPTURE(c.rotation);
    CAPTURE(c.longitude);
    marker->setRotation(c.rotation);
    // The longitude goes to the layer directly, bypassing the marker's setter; the cases expect
    // position() to read it back wrapped.
    marker->layer()->setLongitude(c.longitude);
    CHECK(marker->rotation() == doctest::Approx(c.rotationRead));
    CHECK(marker->position().longitude == doctest::Approx(c.longitudeRead));
  }
}

TEST_CASE("A marker starts invalid and tappable, with its anchors and its tap ordering") {
  UseBuiltResourceBundle();
  auto marker = KRVMarker::create();
  CHECK_FALSE(platform::LocationCoordinate2DIsValid(marker->position()));
  CHECK(marker->isTappable());
  CHECK(marker->groundAnchor() == platform::Point{0.5, 1.0});
  CHECK(marker->infoWindowAnchor() == platform::Point{0.5, 0.0});
  CHECK(marker->tapOrdering().tapPriority == KRVEntityTapPriority{kKRVTapClassMarker, 2});
  CHECK(marker->tracksViewChanges());
  CHECK(marker->style()->icon() == KRVMarker::defaultMarker());
  CHECK(KRVMarker::markerImageWithColor(std::nullopt) == KRVMarker::defaultMarker());

  // A copy has its own layer at the same place, and the same tap ordering.
  marker->setPosition({10, 20});
  auto ordering = marker->tapOrdering();
  // A non-default value, so finding it on the copy shows that the ordering was carried over.
  ordering.zOrder.second = 77;
  marker->setTapOrdering(ordering);
  auto copy = std::dynamic_pointer_cast<KRVMarker>(marker->copy());
  REQUIRE(copy);
  CHECK(copy->layer() != marker->layer());
  CHECK(copy->position() == KRVCoordinate{10, 20});
  CHECK(copy->tapOrdering().zOrder.second == 77);
  CHECK(copy->map() == nullptr);
}

TEST_CASE("The tinted default marker is the colour blend cut to the marker's shape") {
  UseBuiltResourceBundle();
  const auto marker = KRVMarker::defaultMarker();
  REQUIRE(marker);
  const platform::Color tint{0.1, 0.8, 0.3, 1};
  const auto tinted = KRVMarker::markerImageWithColor(tint);
  REQUIRE(tinted);
  CHECK(tinted->size() == marker->size());
  // The default marker as drawn at the tinted image's scale is the backdrop.
  auto context = platform::BitmapContext::createRGB(tinted->pixelWidth(), tinted->pixelHeight());
  // Drawing the default marker at the tinted image's pixel size lines the two bitmaps up pixel for
  // pixel.
  context->drawImage(*marker, platform::Rect(0, 0, tinted->pixelWidth(), tinted->pixelHeight()));
  const auto backdrop = context->makeImage(tinted->scale());
  int compared = 0;
  // Every third pixel in each direction is sampled.
  for (int y = 0; y < tinted->pixelHeight(); y += 3) {
    for (int x = 0; x < tinted->pixelWidth(); x += 3) {
      const uint32_t b = backdrop->rgbaAt(x, y);
      // The low byte is alpha (0xRRGGBBAA, as TintedMarkerColor reads it).
      const double alpha = (b & 0xFF) / 255.0;
      const uint32_t t = tinted->rgbaAt(x, y);
      // Alpha must match within 1 at every sampled pixel, including transparent ones.
      CHECK(std::abs(static_cast<int>(t & 0xFF) - static_cast<int>(b & 0xFF)) <= 1);
      // Colours are compared only where the marker is at least half opaque.
      if (alpha < 0.5) continue;
      const Rgb want = TintedMarkerColor(b, tint);
      const double channels[3] = {want.r, want.g, want.b};
      for (int i = 0; i < 3; ++i) {
        // Channel i sits at bit 24 - 8i: red at 24, green at 16, blue at 8.
        const int got = static_cast<int>((t >> (24 - 8 * i)) & 0xFF);
        CHECK(std::abs(got - channels[i] * 255) <= 4);
      }
      ++compared;
    }
  }
  // Guards against a pass in which almost every pixel was skipped.
  CHECK(compared > 10);
}

TEST_CASE_FIXTURE(StickerMapFixture, "Marker positions reach the map through the layer") {
  Show();
  Settle();
  auto marker = KRVMarker::create();
  marker->setMap(map);
  handler->handOvers.clear();

  // The first placement does not animate, even inside an animating transaction.
  {
    // Duration 1 s, but the layer has no superlayer until the handler adds it, so actionForKey
    // returns no animation.
    platform::TransactionScope scope;
    platform::Transaction::setAnimationDuration(1);
    marker->setPosition({10, 20});
  }
  Frame();
  REQUIRE_FALSE(handler->handOvers.empty());
  CHECK(handler->handOvers.back().presented == KRVCoordinate{10, 20});
  CHECK(marker->layer()->animationForKey(kKRVMarkerLayerLatitudeKey) == nullptr);

  // A later one animates over the transaction's duration, one hand-over a frame.
  handler->handOvers.clear();
  {
    platform::TransactionScope scope;
    platform::Transaction::setAnimationDuration(0.5);
    marker->setPosition({20, 40});
  }
  // One display of the layer per animation step: one hand-over each, at the presented place.
  int steps = 0;
  // 40 frames of 1/60 s (about 0.67 s) cover the 0.5 s animation, which is about 30 frames, with
  // slack.
  for (int i = 0; i < 40; ++i) {
    const size_t before = handler->handOvers.size();
    // The animator's display link fires once as the clock passes a frame.
    time.advanceMillis(1000.0 / 60);
    platform::RunLoop::main()->runUntilIdle();
    const size_t added = handler->handOvers.size() - before;
    // The first 29 frames must each give exactly one hand-over; the frames around the end are
    // allowed to vary.
    if (i < 29) CHECK(added == 1);
    steps += static_cast<int>(added);
  }
  const auto& seen = handler->handOvers;
  CHECK(steps <= 31);
  CHECK(seen.back().presented.latitude == doctest::Approx(20));
  int between = 0;
  for (size_t i = 1; i < seen.size(); ++i) {
    CHECK(seen[i].presented.latitude >= seen[i - 1].presented.latitude);
    // Latitude goes from 10 to 20 while longitude goes from 20 to 40 over the same time, so at
    // every step longitude is twice latitude.
    CHECK(seen[i].presented.longitude == doctest::Approx(2 * seen[i].presented.latitude));
    if (seen[i].presented.latitude > 10 && seen[i].presented.latitude < 20) ++between;
  }
  // Checks that the movement was spread over many frames rather than jumping.
  CHECK(between >= 25);
}

TEST_CASE_FIXTURE(StickerMapFixture, "Rotation and longitude animations take the shorter way") {
  Show();
  Settle();
  // Starts at longitude 170 with rotation 350; the targets 10 and -170 are each 20 degrees away
  // the short way.
  auto marker = KRVMarker::markerWithPosition({0, 170});
  marker->setMap(map);
  marker->setRotation(350);
  Frame();
  {
    platform::TransactionScope scope;
    platform::Transaction::setAnimationDuration(1);
    marker->setRotation(10);
    marker->setPosition({0, -170});
  }
  Frame();
  // 30 frames of a 1 s animation is about half way.
  for (int i = 0; i < 29; ++i) Frame();
  // Half way: through north and across the antimeridian.
  const double rotation = KRVMarkerWrapRotation(Presented(*marker, kKRVMarkerLayerRotationKey));
  // Half way along the short arc is near 0; the long way round would be near 180.
  CHECK((rotation > 355 || rotation < 5));
  const double longitude = Presented(*marker, kKRVMarkerLayerLongitudeKey);
  // The short way crosses the antimeridian, so the wrapped longitude is near ±180 rather than near
  // 0.
  CHECK(std::abs(KRVMarkerWrapLongitude(longitude)) > 175);
  for (int i = 0; i < 40; ++i) Frame();
  CHECK(marker->rotation() == doctest::Approx(10));
  CHECK(marker->position().longitude == doctest::Approx(-170));
}

TEST_CASE_FIXTURE(StickerMapFixture, "A very short animation never shows its end before it starts") {
  Show();
  Settle();
  auto marker = KRVMarker::markerWithPosition({0, 0});
  marker->setMap(map);
  Frame();
  handler->handOvers.clear();
  // A 0.01 s animation is shorter than the 0.05 s no-flick window.
  auto animation = platform::BasicAnimation::withKeyPath(kKRVMarkerLayerLatitudeKey);
  animation->setFromValue(platform::Value(0.0));
  animation->setToValue(platform::Value(30.0));
  animation->setDuration(0.01);
    {
    platform::TransactionScope scope;
    // Disabling actions keeps setLatitude from adding its own implicit animation, so only the
    // explicit one runs.
    platform::Transaction::setDisableActions(true);
    marker->layer()->setLatitude(30);
    marker->layer()->addAnimation(animation, kKRVMarkerLayerLatitudeKey);
  }
  // addAnimation pushed the window's start past now because the duration is under the window.
  CHECK(marker->layer()->noFlickCheckBefore() > platform::TimeSource::mediaTimeSeconds());
  platform::Transaction::flush();
  platform::RunLoop::main()->runUntilIdle();
  // Until the animation starts the layer shows its start, never the model's end value.
  for (const auto& handOver : handler->handOvers) CHECK(handOver.presented.latitude != 30);
  for (int i = 0; i < 10; ++i) Frame();
  REQUIRE_FALSE(handler->handOvers.empty());
  // Once the animation is over, the presented value equals the model value.
  CHECK(handler->handOvers.back().presented.latitude == 30);
}

TEST_CASE_FIXTURE(StickerMapFixture, "Taps hit within two points of a marker's frame") {
  Show();
  Settle();
  auto marker = KRVMarker::markerWithPosition(map->camera()->target());
  // A 20 x 30 point icon.
  marker->setIcon(SolidImage(20, 30, 0xFFFF0000));
  marker->setMap(map);
  const auto camera = map->mapView()->viewCameraCopy();
  const platform::Rect frame = marker->frameForCamera(*camera);
  CHECK(frame.size.width == doctest::Approx(20));
  CHECK(frame.size.height == doctest::Approx(30));
  // The icon stands above its coordinate, centred across it.
  const platform::Point at = camera->GetScreenCoordinatesPt(
      krvcore::model::Point2D::MakeWithLatLong(map->camera()->target().latitude,
                                               map->camera()->target().longitude));
  // Centred across the coordinate: minX plus half the width of 20. The bottom edge sits on the
  // coordinate's point.
  CHECK(std::abs(frame.minX() + 10 - at.x) <= 1);
  CHECK(std::abs(frame.maxY() - at.y) <= 1);
  struct Tap {
    double dx, dy;
    bool hits;
  };
  // Taps 1.5 points outside the frame hit and taps 3 points outside miss, which bounds the slop
  // between the two.
  const Tap taps[] = {{-1.5, 0, true}, {1.5, 0, true}, {0, -1.5, true}, {0, 1.5, true},
                      {-3, 0, false},  {3, 0, false},  {0, -3, false},  {0, 3, false}};
  for (const Tap& t : taps) {
    CAPTURE(t.dx);
    CAPTURE(t.dy);
    // A tap is offset outside the left or right edge by dx; otherwise it sits on the horizontal
    // centre (10). The same holds vertically, with 15 as the centre.
    const double x = t.dx < 0 ? frame.minX() + t.dx : t.dx > 0 ? frame.maxX() + t.dx : frame.minX() + 10;
    const double y = t.dy < 0 ? frame.minY() + t.dy : t.dy > 0 ? frame.maxY() + t.dy : frame.minY() + 15;
    CHECK(marker->isHitByTapAt({x, y}, *camera) == t.hits);
  }
  // Three times the larger screen dimension away: no frame and no hit.
  const double far = 3 * 480 / (256 * std::exp2(map->camera()->zoom())) * 360;
  {
    platform::TransactionScope scope;
    platform::Transaction::setDisableActions(true);
    marker->setPosition({map->camera()->target().latitude, map->camera()->target().longitude + far});
  }
  // A marker that far off screen has an empty frame.
  CHECK(marker->frameForCamera(*camera).size.width == 0);
  CHECK_FALSE(marker->isHitByTapAt({0, 0}, *camera));
}

TEST_CASE("Setters count their usage events and reach the panorama view") {
  UseBuiltResourceBundle();
  OverlayMapFixture fixture;
  auto marker = KRVMarker::create();
  marker->setRotation(10);
  marker->setOpacity(0.5);
  marker->setFlat(true);
  marker->setDraggable(true);
  // Each setter above adds exactly one to its own event code.
  for (const char* code : {"mR", "mo", "mF", "md"}) CHECK(fixture.events->Count(code) == 1);
  // setDraggable raises off the main thread; setPosition does not.
  CHECK(RaisedOffMainThread([&] { marker->setDraggable(false); }) == "KRVThreadException");
  CHECK(RaisedOffMainThread([&] { marker->setPosition({1, 1}); }) == std::nullopt);

  auto panorama = std::make_shared<Panorama>();
  marker->setPanoramaView(panorama);
  marker->setSnippet("here");
  marker->setPanoramaView(nullptr);
  // Set, snippet change, then clearing: by the third call the marker no longer points at this
  // view.
  CHECK(panorama->seen == std::vector<bool>{true, true, false});

  // The opacity is kept as given; only the style clamps it.
  marker->setOpacity(2);
  // The style's opacity is clamped to 1 while the marker keeps 2.
  CHECK(marker->opacity() == 2);
  CHECK(marker->style()->opacity() == 1);
}

TEST_CASE("Depths become integers that order as the depths do") {
  // Spans both extremes, large values, small values, zero and values next to zero, which must all
  // map to strictly increasing integers.
  const float depths[] = {-std::numeric_limits<float>::max(), -1e6f, -2, -1, -1e-30f, 0, 1e-30f,
                          1, 2, 1e6f, std::numeric_limits<float>::max()};
  for (size_t i = 1; i < std::size(depths); ++i) {
    CAPTURE(depths[i]);
    CHECK(KRVMarkerOrderedDepth(depths[i - 1]) < KRVMarkerOrderedDepth(depths[i]));
  }
}
