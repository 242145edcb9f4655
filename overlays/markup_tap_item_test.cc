// Taps on markup items: polygons across the antimeridian, touches above the horizon, the centre
// line of a wide line, the turned footprint of a ground overlay, and a provider's item ids and
// tap reports.

#include "overlays/markup_tap_item.h"

#include <doctest/doctest.h>

#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "model/krv_polygon_2d.h"
#include "model/wrapped_frustum_2d.h"
#include "overlays/markup_polygon_instance.h"
#include "overlays/markup_provider.h"
#include "overlays/markup_test_support.h"
#include "renderer/render_target.h"
#include "renderer/vector_map_passes.h"
#include "vector/camera.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::model::Point2D;
using krvcore::model::WrappedFrustum2D;
using krvcore::vector::CameraPosition;

// The x the tests use as the antimeridian, half of the 1<<30 world width the hit test shifts by.
constexpr int32_t kHalfWorld = 1 << 29;

// A square tap box around a point.
WrappedFrustum2D Box(Point2D c, int32_t half) {
  // Corners go low-left, low-right, high-right, high-left; Box({5000, 0}, 100) spans 4900..5100 by
  // -100..100.
  return WrappedFrustum2D({c.x - half, c.y - half}, {c.x + half, c.y - half},
                          {c.x + half, c.y + half}, {c.x - half, c.y + half});
}

// Zoom 12 with no tilt or bearing, over a 320 by 480 target at scale 1.
krvcore::base::reffed_ptr<krvcore::vector::Camera> FlatCamera(Point2D target) {
  return MakeReffed<krvcore::vector::Camera>(
      MakeReffed<krvcore::renderer::RenderTarget>(320, 480, 1),
      CameraPosition(target, 12, 0, 0, 0));
}

// A polygon from 20,000 units west of the antimeridian to 20,000 east of it.
std::shared_ptr<KRVPolygon2D> StraddlingPolygon(int32_t halfWidth = 20000) {
  // With the default half width the polygon spans x kHalfWorld-20000 to kHalfWorld+20000 and y 0
  // to 10000.
  return KRVPolygon2D::polygonForPoints({{kHalfWorld - halfWidth, 0},
                                         {kHalfWorld + halfWidth, 0},
                                         {kHalfWorld + halfWidth, 10000},
                                         {kHalfWorld - halfWidth, 10000}});
}

class RecordingTapHandler : public KRVMarkupTapHandler {
 public:
  void markupProviderItemTapped(KRVMarkupProvider&, uint64_t itemID) override {
    tapped.push_back(itemID);
  }
  std::vector<uint64_t> tapped;
};

TEST_CASE("A polygon across the antimeridian is hit on either side, never above the horizon") {
  const auto polygon = StraddlingPolygon();
  // With no provider the item takes the default tap priority, and a tap on it reports nothing.
  const KRVMarkupPolygonTapItem item(polygon, 1, nullptr);
  const auto camera = FlatCamera({kHalfWorld - 100, 5000});
  const platform::Point onScreen{160, 240};
  CHECK(item.isHitByTap(Box({kHalfWorld - 1000, 5000}, 100), onScreen, *camera));
  // West of the antimeridian, where the eastern half of the polygon lies wrapped.
  CHECK(item.isHitByTap(Box({-kHalfWorld + 1000, 5000}, 100), onScreen, *camera));
  // Shifted east by 1<<30 this box sits at kHalfWorld+30000, past the polygon's east edge at
  // +20000, so it misses.
  CHECK_FALSE(item.isHitByTap(Box({-kHalfWorld + 30000, 5000}, 100), onScreen, *camera));
  // y 20000 lies above the polygon's 0..10000.
  CHECK_FALSE(item.isHitByTap(Box({kHalfWorld - 1000, 20000}, 100), onScreen, *camera));

  SUBCASE("a touch above the horizon never hits, even with a box over the polygon") {
    // An 80 degree tilt puts the top of the screen above the horizon.
    const auto tilted = MakeReffed<krvcore::vector::Camera>(
        MakeReffed<krvcore::renderer::RenderTarget>(320, 480, 1),
        CameraPosition({kHalfWorld - 100, 5000}, 12, 80 * std::numbers::pi / 180, 0, 0));
    bool valid = true;
    tilted->GetGroundPlaneCoordinatesPt({160, 0}, &valid);
    // Confirms the touch has no ground point, so the check below tests the horizon rule and not
    // the box.
    REQUIRE_FALSE(valid);
    CHECK_FALSE(item.isHitByTap(Box({kHalfWorld - 1000, 5000}, 100), {160, 0}, *tilted));
    // The same box with a touch near the bottom hits, so the refusal above comes from the touch
    // alone.
    CHECK(item.isHitByTap(Box({kHalfWorld - 1000, 5000}, 100), {160, 470}, *tilted));
  }
}

TEST_CASE_FIXTURE(markup_testing::MarkupRenderer,
                  "A polygon wider than the view allows is drawn twice") {
  // A half width of kHalfWorld/2 makes the polygon half a world wide.
  auto polygon = StraddlingPolygon(kHalfWorld / 2);
  auto style = KRVPolygonDrawStyle::styleWithFillColor(KRVMakeColor({0, 0, 1, 1}), nullptr);
  auto instance = MakeReffed<krvcore::vector::KRVMarkupPolygonInstance>(
      polygon, style, krvcore::vector::kGeometryScaleModeFixed, 1, nullptr, 0x80000000u);
  // Zoom 3 gives the wide view in which the polygon is drawn twice.
  MoveTo({kHalfWorld - 100, 5000}, 3);
  behavior->AddInstance(instance);
  Frame();
  CHECK(instance->drawTwice());
  REQUIRE(instance->entities().size() == 2);
  // The copies sit one world width apart.
  const float dx = instance->entities()[1]->Transform().at(0, 3) -
                   instance->entities()[0]->Transform().at(0, 3);
  // The transform offset is scaled by the camera's eye height before comparing it with the 1<<30
  // world width.
  CHECK(std::abs(dx * camera->eye_height()) == doctest::Approx(1 << 30).epsilon(1e-6));

  // At zoom 10 the polygon is drawn once again.
  MoveTo({kHalfWorld - 100, 5000}, 10);
  Frame();
  CHECK_FALSE(instance->drawTwice());
  CHECK(instance->entities().size() == 1);
}

TEST_CASE("A line is hit on its centre line only") {
  const auto camera = FlatCamera({5000, 0});
  const KRVMarkupPolylineTapItem item(
      std::make_shared<KRVPolyline2D>(std::vector<Point2D>{{0, 0}, {10000, 0}, {10000, 8000}}), 1,
      nullptr);
  struct Case {
    const char* what;
    Point2D at;
    bool hit;
  };
  // With a box of half size 100, {5000, 300} spans y 200..400 and never reaches the line at y 0,
  // and {-5000, 0} lies outside the line's bounds 0..10000.
  const Case cases[] = {
      {"across a segment", {5000, 0}, true},
      {"on a vertex", {10000, 0}, true},
      {"on the last vertex", {10000, 8000}, true},
      {"beside the centre line, inside a wide stroke", {5000, 300}, false},
      {"off the line's bounds", {-5000, 0}, false},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    CHECK(item.isHitByTap(Box(c.at, 100), {0, 0}, *camera) == c.hit);
  }
  const KRVMarkupPolylineTapItem single(
      std::make_shared<KRVPolyline2D>(std::vector<Point2D>{{0, 0}}), 2, nullptr);
  // One vertex makes no segment, so even a box over it misses.
  CHECK_FALSE(single.isHitByTap(Box({0, 0}, 100), {0, 0}, *camera));
}

TEST_CASE("A ground overlay turned 90 degrees is hit in its turned footprint only") {
  const auto camera = FlatCamera({1000, 500});
  const krvcore::model::WrappedRectangle2D bounds(krvcore::model::Rectangle2D(0, 0, 2000, 1000));
  auto image = platform::Image::withPixels(2, 1, platform::PixelFormat::ARGB32Premultiplied,
                                           std::vector<uint8_t>(8, 255));
  // A quarter turn about the centre anchor.
  auto style = KRVIconDrawStyle::styleWithIcon(image, {0.5, 0.5}, std::numbers::pi / 2, 1);
  const KRVMarkupGroundOverlayTapItem item(bounds, 1, nullptr, style);
  struct Case {
    const char* what;
    Point2D at;
    bool hit;
  };
  // Turned about the centre (1000, 500): x 500..1500, y -500..1500.
  const Case cases[] = {
      {"the centre", {1000, 500}, true},
      {"north of the bounds, inside the turned image", {1000, 1300}, true},
      {"south of the bounds, inside the turned image", {1000, -300}, true},
      {"east in the bounds, uncovered by the turn", {1850, 500}, false},
      {"west in the bounds, uncovered by the turn", {150, 500}, false},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    CHECK(item.isHitByTap(Box(c.at, 50), {0, 0}, *camera) == c.hit);
  }
}

TEST_CASE("The provider's ids and tap reports") {
  // Built through the factory so that shared_from_this works in the setters.
  auto provider = KRVMarkupProvider::providerWithPassID(krvcore::renderer::KRVVectorMap::kPassIDMarkup);
  provider->setTapPriority(KRVMarkupProvider::kMapTapPriority);
  auto style = KRVPolygonDrawStyle::styleWithFillColor(KRVMakeColor({0, 0, 1, 1}), nullptr);
  // The counter is process-wide and other tests may have moved it, so only a nonzero first id is
  // checked.
  const uint64_t a = provider->setPolygon(StraddlingPolygon(), style, true,
                                          krvcore::vector::kGeometryScaleModeFixed, 0, 0);
  // No id is drawn between the calls, so the ids follow each other.
  const uint64_t b = provider->setPolyline({{0, 0}, {10, 10}}, {{{0xFF0000FFu, 0xFF0000FFu}, 1}},
                                           nullptr, 2, false, 0, 0);
  const uint64_t c = provider->setIcon(
      krvcore::model::WrappedRectangle2D(krvcore::model::Rectangle2D(0, 0, 10, 10)), nullptr, false,
      0, 0, "name");
  CHECK(a >= 1);
  CHECK(b == a + 1);
  CHECK(c == a + 2);
  // A nonzero id comes back as is and leaves the counter alone.
  CHECK(provider->setPolyline({{0, 0}}, {}, nullptr, 1, false, 0, 5) == 5);

  // Built after setTapPriority, so it takes the map's priority.
  const KRVMarkupPolygonTapItem item(StraddlingPolygon(), 7, provider);
  CHECK(item.tapOrdering().tapPriority.tapClass == 24000);
  CHECK(item.tapOrdering().tapPriority.relativePriority == 1);
  // The second part of the z order is the id's low 32 bits.
  CHECK(item.tapOrdering().zOrder.second == 7);

  auto handler = std::make_shared<RecordingTapHandler>();
  provider->setTapHandler(handler);
  // The report goes from the item through the provider to the handler.
  KRVMarkupPolygonTapItem(StraddlingPolygon(), 7, provider).wasTapped();
  CHECK(handler->tapped == std::vector<uint64_t>{7});
  // Once the handler is gone, taps go nowhere.
  std::weak_ptr<RecordingTapHandler> gone = handler;
  handler.reset();
  REQUIRE(gone.expired());
  // With the handler expired this must do nothing; reaching the next line is the check.
  provider->itemTapped(7);
  // A tap item that outlives its provider reports nothing.
  KRVMarkupPolygonTapItem orphan(StraddlingPolygon(), 8, provider);
  provider.reset();
  // The item holds its provider weakly, so after the reset the tap goes nowhere.
  orphan.wasTapped();
}

}  // namespace
