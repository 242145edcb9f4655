/*
 * Tests tile layers: joining and leaving a map through its update calls, thread checks and usage
 * events on the property setters, pushing opacity and fade-in into an overlay image tile provider
 * built over a custom tile service, and a synchronous layer answering from a global queue. The
 * helper layers either never answer or compute a one-pixel grey tile. A receiver waits, with a
 * bound, for a single answer.
 */
#include "overlays/tile_layer.h"

#include <doctest/doctest.h>

#include <condition_variable>

#include "overlays/custom_tile_service.h"
#include "overlays/overlay_test_support.h"
#include "tiles/tile_coordinate_generator_multi_zoom.h"
#include "vector/gl_image_tile_provider.h"

namespace {

// Never answers, for tests that only need binding and properties.
class CountingLayer : public KRVTileLayer {
 public:
  void requestTileForX(uint32_t, uint32_t, uint32_t,
                       const std::shared_ptr<KRVTileReceiver>&) override {}
};

// Squares the coordinates into a grey level, or says there is no tile for odd x.
class SquaresLayer : public KRVSyncTileLayer {
 public:
  std::shared_ptr<platform::Image> tileForX(uint32_t x, uint32_t y, uint32_t) override {
    if (x % 2 == 1) return kKRVTileLayerNoTile;
    // The product is cut to 8 bits, so (2, 3) gives grey 6.
    return platform::Image::withPixels(1, 1, platform::PixelFormat::Gray8,
                                       {static_cast<uint8_t>(x * y)});
  }
};

// Waits (bounded) for one answer.
class OneAnswer : public KRVTileReceiver {
 public:
  void receiveTileWithX(uint32_t, uint32_t, uint32_t,
                        std::shared_ptr<platform::Image> image) override {
    std::lock_guard lock(mutex);
    answer = std::move(image);
    answered = true;
    done.notify_all();
  }
  std::shared_ptr<platform::Image> Wait() {
    std::unique_lock lock(mutex);
    // Fails the test rather than hanging if no answer comes within 10 seconds.
    REQUIRE(done.wait_for(lock, std::chrono::seconds(10), [&] { return answered; }));
    return answer;
  }
  std::mutex mutex;
  std::condition_variable done;
  bool answered = false;
  std::shared_ptr<platform::Image> answer;
};

}  // namespace

TEST_CASE_FIXTURE(OverlayMapFixture, "Tile layers join and leave their map") {
  auto layer = std::make_shared<CountingLayer>();
  CHECK(layer->tileSize() == 256);
  CHECK(layer->opacity() == 1.0f);
  CHECK(layer->fadeIn());
  layer->setMap(map);
  // Joining makes exactly one update call to the map.
  CHECK(handler->Take().size() == 1);
  layer->setMap(map);
  layer->setZIndex(0);
  layer->setTileSize(256);
  // Rebinding to the same map and setting unchanged values make no calls.
  CHECK(handler->calls.empty());

  // A new z-index or tile size re-binds: off the map, then on it again.
  layer->setZIndex(4);
  layer->setTileSize(512);
  // Two changes, each rebinding off and on: 2 * 2 = 4 calls.
  CHECK(handler->Take().size() == 4);
  CHECK(layer->map() == map);
  // The setter throws off the main thread before storing, so the z-index stays 4.
  CHECK(RaisedOffMainThread([&] { layer->setZIndex(1); }) == "KRVThreadException");
  CHECK(layer->zIndex() == 4);

  events->codes.clear();
  events->numbers.clear();
  layer->setOpacity(1.0f);
  layer->setFadeIn(true);
  layer->clearTileCache();
  // Events are recorded even though each value is unchanged.
  CHECK(events->codes == std::vector<std::string>{"tv", "tf", "tc"});
  CHECK(events->numbers == std::vector<int>{704, 705, 701});
  layer->setMap(nullptr);
  CHECK(handler->Take().size() == 1);
}

TEST_CASE("A tile layer pushes its opacity and fade-in into its provider") {
  platform::ManualTimeScope time;
  auto sink = std::make_shared<CountingEventSink>();
  KRVAPIEventSink::setActive(sink);
  auto layer = std::make_shared<CountingLayer>();
  auto service = KRVCustomTileService::create(layer, nullptr, 96, "provider");
  auto generator = KRVMultiZoomGLTileCoordsGenerator::generatorForOneToOneZoomLevels();
  // 256 * 1.3 = 332.8, truncated to 332 by the cast.
  generator->setMaxTileEdgeLength(static_cast<uint64_t>(layer->tileSize() * 1.3));
  CHECK(generator->isMultiZoomGenerator());
  CHECK(generator->maxTileEdgeLength() == 332);
  auto provider = KRVGLTileProvider::overlayImageTileProviderWithTileService(
      service, generator, nullptr, KRVOverlayDrawPriority(layer->zIndex()), false);
  layer->setOpacity(0.5f);
  layer->setFadeIn(false);
  layer->setTileProvider(provider);
  auto image = layer->tileProvider();
  REQUIRE(image);
  CHECK(image->alpha() == 0.5f);
  CHECK_FALSE(image->fadeIn());
  // Z-index 0 yields this draw priority.
  CHECK(image->priority() == 0x80000000u);
  layer->setOpacity(0.25f);
  // A later opacity change reaches the provider already set.
  CHECK(image->alpha() == 0.25f);
  // Only image tile providers are taken.
  layer->setTileProvider(nullptr);
  CHECK(layer->tileProvider() == image);
  KRVAPIEventSink::setActive(nullptr);
}

TEST_CASE("A synchronous layer answers on another thread") {
  auto layer = std::make_shared<SquaresLayer>();
  auto tile = std::make_shared<OneAnswer>();
  layer->requestTileForX(2, 3, 4, tile);
  auto image = tile->Wait();
  REQUIRE(image);
  // Grey 6 in each colour channel, with opaque alpha.
  CHECK(image->rgbaAt(0, 0) == 0x060606FFu);
  auto none = std::make_shared<OneAnswer>();
  layer->requestTileForX(1, 3, 4, none);
  // Odd x gives the shared no-tile image itself, compared by pointer.
  CHECK(none->Wait() == kKRVTileLayerNoTile);
}
