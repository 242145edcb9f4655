/*
 * Drives the points provider through a real map view and checks its behaviour, its entities and
 * the pixels of the presented frame. The fixture adds a white sprite sheet to the map's shared
 * sprites, shows the view and parks the camera at 0°, 0°, zoom 17. Each test hands over points,
 * moves the camera with At, which also runs frames, and then reads the behaviour's entities or
 * counts white pixels. Type 1 draws the 64-pixel blank square and type 3 the 32 x 8 bar, as the
 * tests below expect.
 */
#include "mapview/points_entity_provider.h"

#include <doctest/doctest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "labels/sprite_sheet_test_support.h"
#include "mapview/my_location_entity_provider.h"
#include "mapview/vector_map_view_test_support.h"
#include "renderer/gl_context_pool.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::vector::ColoredPoint;

// The blank sprite is a 64-pixel square and "a" a 32 x 8 bar, so sizes and turns show in the
// frame; the sheet is white throughout.
const KRVTextureAtlasItem kPointItems[] = {
    {"KRVSpritesMeasle_blank", "sheet", 0, 0, 64, 64},
    {"KRVSpritesMeasle_dot", "sheet", 64, 0, 16, 16},
    {"KRVSpritesMeasle_a", "sheet", 64, 16, 32, 8},
    {"KRVSpritesMeasle_b", "sheet", 96, 16, 16, 16},
    {"KRVSpritesMeasle_c", "sheet", 64, 32, 16, 16},
    {"KRVSpritesMeasle_d", "sheet", 80, 32, 16, 16},
    {"KRVSpritesMeasle_e", "sheet", 96, 32, 16, 16},
    {"KRVSpritesMeasle_f", "sheet", 112, 32, 16, 16},
    {"KRVSpritesMeasle_g", "sheet", 64, 48, 16, 16},
    {"KRVSpritesMeasle_h", "sheet", 80, 48, 16, 16},
    {"KRVSpritesMeasle_i", "sheet", 96, 48, 16, 16},
    {"KRVSpritesMeasle_j", "sheet", 112, 48, 16, 16},
};
// The sheet is 128 x 128 like the fixture's folder, and lists all twelve items above.
const KRVTextureAtlas kPointSheet = {128, 128, 12, kPointItems};

// A map of 256 x 256 points at 0°, 0° with the point sprites in its icon atlas.
struct PointsFixture : MapViewFixture {
  sprite_sheet_test::SheetFolder folder{128, 128};
  sprite_sheet_test::FolderFinder finder = folder.finder();

  PointsFixture() : MapViewFixture({0, 0, 256, 256}) {
    {
      // The generated atlas is built while a pooled GL context is current.
      krvcore::renderer::GLScopedContextFromPool gl;
      delegate->sharedCache->sprites.push_back(
          MakeReffed<krvcore::vector::KRVGeneratedTextureAtlas>("sheet", &kPointSheet, &finder));
    }
    Show();
    // Zoom 17 is where the size factor first reaches 1, so sprites show at their full pixel size.
    At(0, 0, 17);
  }

  KRVPointsEntityProvider& provider() { return *view->pointsEntityProvider(); }
  void Give(std::vector<ColoredPoint> points) { provider().setPoints(std::move(points)); }
  void At(double lat, double lng, float zoom, double bearing = 0) {
    Now([&] {
      view->setCameraLatitude(lat);
      view->setCameraLongitude(lng);
      view->setCameraZoomLevel(zoom);
      view->setCameraBearing(bearing);
    });
    // Several frames let a camera change reach the behaviour and the presented frame.
    Frames();
  }
  void Frames(int count = 3) {
    for (int i = 0; i < count; ++i) Frame();
  }
  std::vector<reffed_ptr<PointEntity>> Entities() {
    auto behavior = provider().pointsBehavior();
    return behavior ? behavior->entities() : std::vector<reffed_ptr<PointEntity>>{};
  }
  // The run of white pixels through the frame's centre, across and down.
  std::pair<int, int> WhiteExtent() {
    auto frame = view->drawable()->lastPresentedFrame();
    REQUIRE(frame != nullptr);
    // Shifting out the low byte drops alpha and keeps red, green and blue, so only opaque-looking
    // white counts.
    auto white = [&](int x, int y) { return (frame->rgbaAt(x, y) >> 8) == 0xffffff; };
    int across = 0, down = 0;
    // Every white pixel on the centre row and column counts, so one centred sprite gives its width
    // and height.
    for (int x = 0; x < frame->width(); ++x) across += white(x, frame->height() / 2) ? 1 : 0;
    for (int y = 0; y < frame->height(); ++y) down += white(frame->width() / 2, y) ? 1 : 0;
    return {across, down};
  }
};

TEST_CASE_FIXTURE(PointsFixture, "Points keep their pixel size from zoom 17 and shrink below it") {
  Give({{0, 0, 1}});
  struct Case {
    float zoom;
    double factor;
  };
  // The factor stays 1 from zoom 17 up and bottoms out at 0.67 by zoom 16.5; zoom 12 checks that
  // floor.
  const Case cases[] = {{18, 1.0}, {17, 1.0}, {16.9f, 0.868}, {16.5f, 0.67}, {12, 0.67}};
  for (const Case& c : cases) {
    CAPTURE(c.zoom);
    At(0, 0, c.zoom);
    CHECK(KRVPointSizeFactorForZoom(c.zoom) == doctest::Approx(c.factor).epsilon(1e-4));
    const auto [across, down] = WhiteExtent();
    // At zoom 16.9 the square spans 64 × 0.868 ≈ 55.6 pixels, so 55 or 56 passes within one pixel.
    CHECK(std::abs(across - 64 * c.factor) < 1.0);
    CHECK(std::abs(down - 64 * c.factor) < 1.0);
  }
}

TEST_CASE_FIXTURE(PointsFixture, "Points lie turned against the bearing, upright on screen") {
  Give({{0, 0, 3}});  // the 32 x 8 bar
  At(0, 0, 18, 0);
  CHECK(WhiteExtent() == std::pair<int, int>{32, 8});
  const auto values = view->behaviorCamera()->GetSpriteCameraValues();
  // The scale the transform's axis columns carry once ground units are turned into sprite pixels.
  const double k =
      values.distance / (values.distance_factor * values.render_height_px) / values.eye_height;

  // At bearing 90 the quad's x axis points south on the ground, which is the screen's right.
  At(0, 0, 18, 90);
  const auto entities = Entities();
  REQUIRE(entities.size() == 1);
  const krvcore::math::Matrix4f m = entities[0]->Transform();
  CHECK(m.at(0, 0) == doctest::Approx(0).epsilon(1e-6));
  // The quad's x axis maps onto negative y with length k and nothing along x, z or w.
  CHECK(m.at(1, 0) == doctest::Approx(-k).epsilon(1e-4));
  CHECK(m.at(2, 0) == 0);
  CHECK(m.at(3, 0) == 0);
  CHECK(m.at(0, 1) == doctest::Approx(k).epsilon(1e-4));
  CHECK(WhiteExtent() == std::pair<int, int>{32, 8});
  // Half way round as well: never slanted on screen.
  At(0, 0, 18, 45);
  CHECK(WhiteExtent() == std::pair<int, int>{32, 8});
}

TEST_CASE_FIXTURE(PointsFixture, "Points are rebuilt on a zoom change and only moved by a pan") {
  std::vector<ColoredPoint> points = {
      {0, 0, 0}, {0, 0, 1}, {0.001, 0, 2}, {0, 0, 13}, {0, 0.001, 12}};
  provider().setPoints(std::move(points));
  CHECK(points.empty());  // NOLINT: the provider leaves the moved-from vector empty
  CHECK(provider().points().size() == 5);
  Frames();
  // Types 0 and 13 have no sprite.
  const auto built = Entities();
  // Five points give three entities since two of them have no sprite.
  REQUIRE(built.size() == 3);

  At(0.0005, 0.0005, 17);
  const auto panned = Entities();
  REQUIRE(panned.size() == 3);
  for (size_t i = 0; i < panned.size(); ++i) {
    // A pan keeps the very same entity objects and changes only their transforms.
    CHECK(panned[i] == built[i]);
  }
  // The point at the old target moved down and left on screen: half a thousandth of a degree.
  const auto values = view->behaviorCamera()->GetSpriteCameraValues();
  // The translation's x term follows the camera target, measured in eye heights.
  CHECK(panned[0]->Transform().at(0, 3) ==
        doctest::Approx(-(values.target.x) / values.eye_height).epsilon(1e-3));

  At(0.0005, 0.0005, 18);
  const auto zoomed = Entities();
  REQUIRE(zoomed.size() == 3);
  // A zoom change builds new entities in place of the old ones.
  CHECK(zoomed[0] != built[0]);
  Frames();
  At(0, 0, 18);
  // Panning back at the new zoom keeps the zoomed entities.
  CHECK(Entities() == zoomed);
}

TEST_CASE_FIXTURE(PointsFixture,
                  "A behaviour exists exactly while a renderer exists and there are points") {
  CHECK_FALSE(provider().pointsBehavior());
  Give({{0, 0, 1}});
  REQUIRE(provider().pointsBehavior());
  Frames();
  CHECK(WhiteExtent().first == 64);

  SUBCASE("an empty list removes it and the map shows again") {
    // An empty list removes the behaviour at once, before any frame runs.
    Give({});
    CHECK_FALSE(provider().pointsBehavior());
    Frames();
    CHECK(WhiteExtent().first == 0);
  }
  SUBCASE("a new renderer shows the points again") {
    view->removeFromSuperview();
    // Flushing the transaction lets the view's removal reach willDestroyRenderer.
    platform::Transaction::flush();
    CHECK_FALSE(provider().pointsBehavior());
    // The list outlives the renderer so that a new one can show it again.
    CHECK(provider().points().size() == 1);
    Show();
    At(0, 0, 17);
    REQUIRE(provider().pointsBehavior());
    CHECK(WhiteExtent().first == 64);
  }
  SUBCASE("a provider taken off the map takes its points with it") {
    // Removing the provider must remove its behaviour from a renderer that stays alive.
    view->removeEntityProvider(view->pointsEntityProvider());
    Frames();
    CHECK(WhiteExtent().first == 0);
  }
}

TEST_CASE_FIXTURE(PointsFixture, "A queued behaviour outlives its provider's list") {
  auto provider = std::make_shared<KRVPointsEntityProvider>();
  view->addEntityProvider(provider);
  provider->setPoints({{0, 0, 1}, {0, 0.001, 2}});
  // The behaviour is held here so it can be inspected after the provider is gone.
  reffed_ptr<PointsBehavior> first = provider->pointsBehavior();
  // New points, then the provider gone, before the first behaviour ever ran.
  provider->setPoints({{0, 0, 3}});
  reffed_ptr<PointsBehavior> second = provider->pointsBehavior();
  view->removeEntityProvider(provider);
  provider.reset();
  Frames();
  REQUIRE(first);
  REQUIRE(second);
  // Each behaviour is expected to keep the list it was built from, even after the provider is
  // replaced and reset.
  CHECK(first->points().size() == 2);
  CHECK(first->points()[1].type == 2);
  CHECK(second->points().size() == 1);
  // Neither behaviour draws once its provider has left the view.
  CHECK(WhiteExtent().first == 0);
}

TEST_CASE("The built-in providers keep their order whatever order they come in") {
  MapViewFixture fixture;
  auto& view = *fixture.view;
  const auto& providers = view.entityProviders();
  REQUIRE(providers.size() == 2);
  CHECK(providers[0] == view.labelsEntityProvider());
  CHECK(providers[1] == view.pointsEntityProvider());

  auto myLocation = KRVMyLocationEntityProvider::create();
  view.setMyLocationEntityProvider(myLocation);
  auto other = std::make_shared<KRVPointsEntityProvider>();
  view.addEntityProvider(other);
  // A replaced labels provider takes the first place again.
  view.setLabelsEntityProvider(view.labelsEntityProvider());
  REQUIRE(providers.size() == 4);
  CHECK(providers[0] == view.labelsEntityProvider());
  CHECK(providers[1] == myLocation);
  CHECK(providers[2] == view.pointsEntityProvider());
  CHECK(providers[3] == other);
  // Clearing the location provider leaves the shared view as the fixture expects.
  view.setMyLocationEntityProvider(nullptr);
}

}  // namespace
