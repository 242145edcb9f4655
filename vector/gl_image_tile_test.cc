// Image and overlay image tiles on Mesa: drawing order in the raster and markup passes, the
// overdraw mask, opacity and the fade-in under manual time, and the image tile provider that
// makes them, a corrupt tile included.

#include "vector/gl_image_tile.h"

#include <doctest/doctest.h>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "renderer/block_based_behavior.h"
#include "renderer/entity_renderer.h"
#include "renderer/gl_render_test_support.h"
#include "renderer/krvx_time.h"
#include "renderer/proxy_sorted_render_bin.h"
#include "renderer/render_target.h"
#include "renderer/sorted_render_bin.h"
#include "renderer/vector_map_passes.h"
#include "vector/camera.h"
#include "vector/gl_image_tile_provider.h"
#include "vector/gl_overlay_image_tile.h"
#include "vector/gl_tile_provider_test_support.h"
#include "vector/tile_transform_test_support.h"
#include "vector/vector_map_entity.h"
#include "vector/vector_map_resources.h"
#include "vector/vector_map_test_resources.h"

namespace gl_image_tile_cases {

using namespace gl_tile_provider_test;
using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::model::Point2D;
using renderer_gl_test::Pixel;
using renderer_gl_test::ScopedKRVContext;
using renderer_gl_test::ScopedRenderFramebuffer;
namespace passes = krvcore::renderer::KRVVectorMap;

namespace {

// kSize / 4 = 8 and kSize * 3 / 4 = 24 are the sample points inside each quarter.
constexpr int kSize = 32;

// A raster bin and a markup bin drawn by a map camera looking straight down at the centre of a
// zoom-10 tile, which then fills the view; its north-west child covers the upper-left quarter.
struct ImageScene {
  platform::ManualTimeScope time{1.0e6, 1};
  ScopedKRVContext context;
  ScopedRenderFramebuffer framebuffer{context.state(), kSize, kSize};
  krvcore::renderer::ios::KRVx_Time clock;
  krvcore::renderer::MapProxySortedRenderBin* markup =
      new krvcore::renderer::MapProxySortedRenderBin(passes::kPassIDMarkup);
  // The raster bin sorts with KRVVectorMapEntity::Compare, which puts the coarse tile before the
  // fine one whatever the add order.
  krvcore::renderer::EntityRenderer renderer{
      &clock, false,
      {new krvcore::renderer::SortedRenderBin(passes::kPassIDRaster,
                                              krvcore::vector::KRVVectorMapEntity::Compare),
       markup}};
  std::shared_ptr<KRVGLTileResources> resources = std::make_shared<KRVGLTileResources>(
      std::make_shared<KRVVectorMapSharedResources>(vector_test::CoreBundleFinder()),
      std::make_shared<KRVVectorMapResources>(context.context(), platform::RunLoop::main()));
  reffed_ptr<krvcore::vector::Camera> camera;
  // The child's coordinates are twice the parent's (600 = 2 × 300, 800 = 2 × 400) one zoom
  // further, making it the parent's north-west child.
  Coords parent = C(10, 300, 400);
  Coords child = C(11, 600, 800);

  ImageScene() {
    auto target = MakeReffed<krvcore::renderer::RenderTarget>(kSize, kSize, 1.0f);
    // No culling and no depth test, so draw order alone decides which tile's colour ends up in a
    // pixel.
    target->set_culling_mode(krvcore::renderer::RenderTarget::kCullNone);
    target->set_depth_test_enabled(false);
    // The camera sits at zoom 10 on the parent's centre, so the parent fills all 32 pixels and the
    // child a 16-pixel quarter.
    camera = MakeReffed<krvcore::vector::Camera>(
        target, krvcore::vector::CameraPosition(parent->center2D(), 10, 0, 0, 0),
        std::vector<krvcore::renderer::PassID>{passes::kPassIDRaster, passes::kPassIDMarkup});
    renderer.AddCamera(camera);
  }

  template <class Tile>
  std::shared_ptr<Tile> Built(std::shared_ptr<Tile> tile) {
    // Building creates the entities, mask and shader the checks read; it must happen before a
    // frame adds the tile.
    tile->buildEntitiesWithTileResources(resources);
    return tile;
  }
  // One frame whose commit adds (or removes) the tiles, transformed.
  void Frame(const std::vector<std::shared_ptr<KRVGLTile>>& tiles, bool add = true) {
    // Tiles are added or removed inside a behaviour that runs during Draw, with the transform
    // applied each time, so a re-added tile lands in place again.
    renderer.AddBehavior(MakeReffed<krvcore::renderer::ios::BlockBasedBehavior>(
        "tiles", [this, tiles, add](krvcore::renderer::EntityRenderer* r) {
          for (const auto& tile : tiles) {
            tile->applyTransform(
                vector_tile_test::TileUnitsTransform(*tile->coords(), *camera), camera);
            if (add) {
              tile->addToRenderer(r, r->current_behavior(), false);
            } else {
              tile->removeFromRenderer(r, r->current_behavior(), false);
            }
          }
          return true;
        }));
    renderer.Draw(true);
  }
  // The colour at the north-west quarter (inside the child) and the south-east one (parent only).
  std::array<uint8_t, 4> NorthWest() const { return Pixel(kSize / 4, kSize * 3 / 4); }
  std::array<uint8_t, 4> SouthEast() const { return Pixel(kSize * 3 / 4, kSize / 4); }
};

std::shared_ptr<KRVImageTile> Solid(const Coords& coords, uint8_t r, uint8_t g, uint8_t b) {
  return ImageTile(coords, SolidPNG(r, g, b));
}

// Eight steps of slack absorb rounding in blending: half of 255 may read as 127 or 128.
bool Near(uint8_t value, int expected) { return std::abs(value - expected) <= 8; }

}  // namespace

TEST_CASE("Image tiles draw in the raster pass coarse to fine, whatever the order of adding") {
  ImageScene scene;
  // The fine tile is made and passed first, so green in the north-west shows sorting, not add
  // order, decided the result.
  auto fine = scene.Built(KRVGLImageTile::imageTileWithImageTile(Solid(scene.child, 0, 255, 0)));
  auto coarse =
      scene.Built(KRVGLImageTile::imageTileWithImageTile(Solid(scene.parent, 255, 0, 0)));
  REQUIRE(fine->imageEntity());
  CHECK(fine->imageEntity()->GetPasses() ==
        std::vector<krvcore::renderer::PassID>{passes::kPassIDRaster});
  // A tile counts as displayed only once a frame has drawn it.
  CHECK_FALSE(fine->hasBeenDisplayed());
  scene.Frame({fine, coarse});
  CHECK(fine->hasBeenDisplayed());
  CHECK(scene.NorthWest() == std::array<uint8_t, 4>{0, 255, 0, 255});
  CHECK(scene.SouthEast() == std::array<uint8_t, 4>{255, 0, 0, 255});
}

TEST_CASE("Overlay tiles order by layer key before zoom; the overdraw mask keeps translucent "
          "zooms from blending") {
  ImageScene scene;
  // The child tile has priority 1 and the parent priority 2 in the same layer 7; red over the
  // child's quarter shows priority orders before zoom.
  SUBCASE("a higher priority draws later even when coarser") {
    auto low = scene.Built(KRVGLOverlayImageTile::imageTileWithOverlayImageTile(
        Solid(scene.child, 0, 255, 0), 1, 7, false, false));
    auto high = scene.Built(KRVGLOverlayImageTile::imageTileWithOverlayImageTile(
        Solid(scene.parent, 255, 0, 0), 2, 7, false, false));
    scene.Frame({high, low});
    CHECK(scene.NorthWest() == std::array<uint8_t, 4>{255, 0, 0, 255});
  }
  SUBCASE("within a layer the finer tile wins") {
    // Both settings run in one subcase; each round removes its tiles at the end so the next starts
    // with none.
    for (bool protectedTiles : {false, true}) {
      CAPTURE(protectedTiles);
      auto coarse = scene.Built(KRVGLOverlayImageTile::imageTileWithOverlayImageTile(
          Solid(scene.parent, 255, 0, 0), 1, 9, protectedTiles, false));
      auto fine = scene.Built(KRVGLOverlayImageTile::imageTileWithOverlayImageTile(
          Solid(scene.child, 0, 255, 0), 1, 9, protectedTiles, false));
      // A mask entity exists only when the tile is overdraw protected.
      CHECK((fine->maskEntity() != nullptr) == protectedTiles);
      // Set before the first add: the add applies it.
      coarse->setAlpha(0.5f);
      fine->setAlpha(0.5f);
      // Clears stencil as well as colour so nothing left by the previous round affects this one.
      scene.context.state()->Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
      scene.Frame({fine, coarse});
      const auto nw = scene.NorthWest();
      // Premultiplied: half green alone, or half green over half red.
      CHECK(Near(nw[1], 128));
      // Unprotected, half green is drawn over half red: 128 × (1 − 0.5) = 64 red remains;
      // protected, the coarse tile is kept out of the child's quarter, leaving 0.
      CHECK(Near(nw[0], protectedTiles ? 0 : 64));
      // Only the coarse tile covers the south-east, giving half red, 128.
      CHECK(Near(scene.SouthEast()[0], 128));
      scene.Frame({fine, coarse}, false);
    }
  }
}

TEST_CASE("An overlay tile without overdraw protection fades in over a quarter second, once") {
  ImageScene scene;
  auto tile = scene.Built(KRVGLOverlayImageTile::imageTileWithOverlayImageTile(
      Solid(scene.parent, 255, 0, 0), 1, 3, false, true));
  // The fade runs as an extra behaviour; the count must return to this baseline once it ends.
  const size_t behaviors = scene.renderer.behavior_count();
  scene.Frame({tile});
  REQUIRE(tile->shader());
  CHECK(tile->shader()->tint().w == 0.0f);
  scene.renderer.Draw(true);  // the fade starts with the frame after the add
  CHECK(tile->shader()->tint().w == 0.0f);
  // An eighth of a second is half the quarter-second fade: t = 0.5 gives 0.5 × (2 − 0.5) = 0.75.
  platform::TimeSource::advanceSeconds(0.125);
  scene.renderer.Draw(true);
  // The colour component of the tint follows its alpha.
  CHECK(tile->shader()->tint().x == doctest::Approx(0.75f));  // t (2 - t) at one half
  CHECK(tile->shader()->tint().w == doctest::Approx(0.75f));
  platform::TimeSource::advanceSeconds(0.125);
  scene.renderer.Draw(true);
  // At a quarter second the fade is complete and the alpha is exactly 1.
  CHECK(tile->shader()->tint().w == 1.0f);
  // One more frame lets the finished fade behaviour leave the renderer.
  scene.renderer.Draw(true);
  CHECK(scene.renderer.behavior_count() == behaviors);

  // Added again after a removal: no second fade.
  scene.Frame({tile}, false);
  // The tile already faded once, so adding it again shows it at full alpha straight away.
  scene.Frame({tile});
  CHECK(tile->shader()->tint().w == 1.0f);
  scene.renderer.Draw(true);
  CHECK(scene.renderer.behavior_count() == behaviors);

  // With overdraw protection there is no fade at all.
  auto masked = scene.Built(KRVGLOverlayImageTile::imageTileWithOverlayImageTile(
      Solid(scene.child, 0, 255, 0), 1, 3, true, true));
  // Fade-in is requested, yet the protected tile is at full alpha by the frame after its add and
  // adds no behaviour.
  scene.Frame({masked});
  scene.renderer.Draw(true);
  CHECK(masked->shader()->tint().w == 1.0f);
  CHECK(scene.renderer.behavior_count() == behaviors);
}

TEST_CASE("A corrupt image tile fails its build, is tombstoned and is fetched again once the "
          "tombstone has run out") {
  ImageScene scene;
  // The scripted service answers a request only when the test calls answer.
  auto service = std::make_shared<ScriptedTileService>(KRVTileTypeSatellite());
  auto provider = KRVGLTileProvider::imageTileProviderWithTileService(
      service, KRVGLTileCoordsGenerator::generatorForOneToOneZoomLevels(),
      KRVTileRequestCoordinator::create(16));
  auto consumer = std::make_shared<KRVGLTileProviderConsumer>();
  provider->bindConsumer(consumer);
  // Attaching the renderer hands the provider the tile resources its builds need.
  provider->didCreateRenderer(&scene.renderer, scene.resources);
  BlockCamera camera;
  camera.show(10, 300, 400, 300, 400);
  // Returns the tiles for the camera and the coords still missing, which the provider requests.
  auto frame = [&] {
    KRVTileCoords::Array missing;
    auto tiles = provider->tilesForCamera(camera, false, missing);
    return std::make_pair(*tiles, missing);
  };

  // Exactly one coords is missing: the parent.
  CHECK(frame().second.size() == 1);
  service->answer(ScriptedTileService::Road::kCached, scene.parent, Status::kTile,
                  ImageTile(scene.parent, platform::Data::fromString("not an image")));
  // Running the foreground queue lets the failed build's result land before the checks.
  provider->glForegroundDispatchQueue()->empty();
  CHECK(provider->allTiles().empty());
  REQUIRE(service->removed.size() == 1);
  // The service is asked to drop its copy of the corrupt parent tile.
  CHECK(service->removed.front()->isEqual(scene.parent.get()));
  CHECK(frame().second.empty());  // dead, not asked again
  CHECK(service->requests.empty());

  // Moving the manual clock on 1201 seconds outlasts the tombstone, so the parent counts as
  // missing again.
  platform::TimeSource::advanceSeconds(1201);
  CHECK(frame().second.size() == 1);
  service->answer(ScriptedTileService::Road::kCached, scene.parent, Status::kTile,
                  Solid(scene.parent, 0, 0, 255));
  provider->glForegroundDispatchQueue()->empty();
  auto [tiles, missing] = frame();
  REQUIRE(tiles.size() == 1);
  CHECK(missing.empty());
  scene.Frame({tiles.front()});
  // Blue in the south-east shows the refetched tile is the one drawn.
  CHECK(scene.SouthEast() == std::array<uint8_t, 4>{0, 0, 255, 255});
  // Detaches the renderer before unbinding, the reverse of the setup order.
  provider->willDestroyRenderer(&scene.renderer);
  provider->unbind();
}

TEST_CASE("Image providers: layer ids, opacity only in overlay mode, values reach the render "
          "side with a renderer") {
  ImageScene scene;
  auto generator = KRVGLTileCoordsGenerator::generatorForOneToOneZoomLevels();
  auto coordinator = KRVTileRequestCoordinator::create(16);
  auto service = std::make_shared<ScriptedTileService>(KRVTileTypeSatellite());
  // Both factories make KRVGLImageTileProvider, which makes these casts valid.
  auto base = std::static_pointer_cast<KRVGLImageTileProvider>(
      KRVGLTileProvider::imageTileProviderWithTileService(service, generator, coordinator));
  auto overlay = std::static_pointer_cast<KRVGLImageTileProvider>(
      KRVGLTileProvider::overlayImageTileProviderWithTileService(service, generator, coordinator,
                                                                 5, false));
  // Consecutive ids, because the two providers were made one after the other from the same
  // counter.
  CHECK(overlay->layerID() == base->layerID() + 1);
  CHECK(overlay->name() == "overlayImage");
  CHECK(overlay->priority() == 5);

  base->setAlpha(0.3f);
  // The base provider ignored the alpha.
  CHECK(base->alpha() == 1.0f);
  overlay->setAlpha(0.3f);
  overlay->setFadeIn(false);
  base->setFadeIn(false);
  CHECK(overlay->alpha() == doctest::Approx(0.3f));
  // Without a renderer nothing crossed yet.
  CHECK(overlay->rendererAlpha() == 1.0f);
  CHECK(overlay->rendererFadeIn());

  base->didCreateRenderer(&scene.renderer, scene.resources);
  // The overlay posts both values here; the draw below carries them across.
  overlay->didCreateRenderer(&scene.renderer, scene.resources);
  scene.renderer.Draw(true);
  CHECK(overlay->rendererAlpha() == doctest::Approx(0.3f));
  CHECK_FALSE(overlay->rendererFadeIn());
  // The base provider posts nothing when its renderer is created, so its render-side fade-in stays
  // true.
  CHECK(base->rendererFadeIn());

  // Tiles made now take the render-side values; later values cross at the next frame and reach
  // the tiles already made.
  auto consumer = std::make_shared<KRVGLTileProviderConsumer>();
  overlay->bindConsumer(consumer);
  BlockCamera camera;
  camera.show(10, 300, 400, 300, 400);
  KRVTileCoords::Array missing;
  // Asks for the parent, which the service then answers in red.
  overlay->tilesForCamera(camera, false, missing);
  service->answer(ScriptedTileService::Road::kCached, scene.parent, Status::kTile,
                  Solid(scene.parent, 255, 0, 0));
  overlay->glForegroundDispatchQueue()->empty();
  REQUIRE(overlay->allTiles().size() == 1);
  auto tile = std::static_pointer_cast<KRVGLOverlayImageTile>(overlay->allTiles().front());
  // The tile took the render-side values current when it was made, plus the provider's priority
  // and layer id.
  CHECK(tile->alpha() == doctest::Approx(0.3f));
  CHECK_FALSE(tile->fadeIn());
  CHECK(tile->priority() == 5);
  CHECK(tile->layerID() == overlay->layerID());
  overlay->setAlpha(0.6f);
  // The new alpha has been posted but not yet carried across.
  CHECK(overlay->rendererAlpha() == doctest::Approx(0.3f));
  scene.renderer.Draw(true);
  CHECK(overlay->rendererAlpha() == doctest::Approx(0.6f));
  // The crossing also updated the tile made earlier.
  CHECK(tile->alpha() == doctest::Approx(0.6f));
  // Unbinds and clears pending requests before detaching both providers from the renderer.
  overlay->unbind();
  service->clearRequests();
  base->willDestroyRenderer(&scene.renderer);
  overlay->willDestroyRenderer(&scene.renderer);
}

}  // namespace gl_image_tile_cases
