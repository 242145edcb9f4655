// A public map view over the real service graph: the graph's display link, render resource
// cache and usage events, against the local BRAID server with nothing leaving the machine.

#include "mapview/graph_map_view_services.h"

#include <doctest/doctest.h>

#include <fstream>
#include <iterator>

#include "mapview/api_event_sink.h"
#include "mapview/graph_resource_cache.h"
#include "mapview/map_view.h"
#include "mapview/vector_map_view.h"
#include "platform/animation/display_link.h"
#include "platform/animation/layer_animator.h"
#include "platform/animation/transaction.h"
#include "platform/graphics/image_codec.h"
#include "platform/ui/window.h"
#include "proto/messages/user_events.pb.h"
#include "renderer/display_link.h"
#include "renderer/gl_context_pool.h"
#include "services/braid_user_event_log.h"
#include "services/core_resources.h"
#include "services/resources.h"
#include "services/resource_bundle_test_support.h"
#include "services/services_graph_test_support.h"
#include "tests/support/test_paths.h"
#include "tiles/tile_request_coordinator.h"
#include "tiles/tile_type.h"
#include "tileservice/graph_tile_services.h"
#include "tileservice/vector_tile_services.h"

namespace {

bool WaitFor(const std::function<bool()>& condition) {
  return platform::RunLoop::main()->runUntil(condition, 20.0);
}

// How many usage events of a code the graph's event log holds, summed over its entries.
int LoggedCount(const KRVServices& graph, const std::string& code) {
  int count = 0;
  for (const auto& event : graph.eventLog()->pendingEvent()) {
    if (event->type() == KRVServices::kAPIEventUserEventType && event->status() == code) {
      count += std::stoi(event->data_p().substr(2));
    }
  }
  return count;
}

}  // namespace

TEST_CASE("mapWithFrame over the real graph draws its first frame and counts on the graph") {
  services_testing::GraphFixture f;
  KRVMapViewServices::setSharedServicesBuilder(nullptr);
  REQUIRE(KRVAPIEventSink::active() == nullptr);
  auto window = platform::Window::create({0, 0, 64, 48});
  window->makeKeyAndVisible();

  auto map = KRVMapView::mapWithFrame({0, 0, 64, 48}, nullptr);
  REQUIRE(map);
  auto services = std::dynamic_pointer_cast<KRVGraphMapViewServices>(map->services());
  REQUIRE(services);
  auto graph = KRVServices::sharedServicesIfActive();
  REQUIRE(graph);
  CHECK(services->graph() == graph);
  // The warm-up made the render resource cache in the foreground and the graph adopted it.
  REQUIRE(graph->resourceCache());
  auto cache = std::dynamic_pointer_cast<KRVGraphResourceCache>(graph->resourceCache());
  REQUIRE(cache);
  CHECK(cache->resources()->basicBlend() == cache->vectorCache()->resources()->basicBlend());

  // The graph's tile layer reaches the view: its registry, whose styled form a map style gets,
  // the style table service and the process's coordinator of 16 requests.
  auto tiles = KRVGraphTileServices::forGraph(*graph);
  REQUIRE(tiles);
  CHECK(services->tileServiceRegistry() == tiles->tileServiceRegistry());
  CHECK(services->styleTableService() == tiles->styleTableService());
  REQUIRE(services->tileRequestCoordinator());
  CHECK(services->tileRequestCoordinator() == graph->tileRequestCoordinator());
  CHECK(services->tileRequestCoordinator()->max() == 16);
  {
    const std::string style = "s.t:1|p.c:#ff336699";
    auto styled = services->styledVectorTileServicesMaker()->initWithRegistry(
        services->tileServiceRegistry(), style);
    REQUIRE(styled);
    CHECK(tiles->tileServiceRegistry()->styledTileServiceUseCount(style) == 1);
    auto base = styled->tileServiceForTileType(KRVTileTypeBase());
    CHECK(base);
    CHECK(base != tiles->tileServiceRegistry()->tileServiceForTileType(KRVTileTypeBase()));
    styled.reset();
    CHECK(tiles->tileServiceRegistry()->styledTileServiceUseCount(style) == 0);
  }

  window->addSubview(map);
  map->layoutIfNeeded();
  platform::Transaction::flush();
  REQUIRE(map->mapView()->entityRenderer() != nullptr);
  CHECK(map->mapView()->vectorMapResources() != nullptr);

  f.time.advanceMillis(1000.0 / 60);
  platform::Transaction::flush();
  platform::LayerAnimator::shared().tick();
  REQUIRE(graph->displayLink()->displayLink() != nullptr);
  graph->displayLink()->displayLink()->tick();
  platform::RunLoop::main()->runUntilIdle();
  auto frame = map->mapView()->drawable()->lastPresentedFrame();
  REQUIRE(frame != nullptr);
  const uint32_t background = (237u << 24) | (234u << 16) | (226u << 8) | 255u;
  CHECK(frame->rgbaAt(0, 0) == background);
  CHECK(frame->rgbaAt(frame->width() / 2, frame->height() / 2) == background);
  CHECK(frame->rgbaAt(frame->width() - 1, frame->height() - 1) == background);

  // The projection call is counted on the graph, which logs it once its 2 s window closes.
  const int before = LoggedCount(*graph, "pg");
  map->projection();
  platform::RunLoop::main()->runUntilIdle();
  f.time.advanceSeconds(2.01);
  CHECK(WaitFor([&] { return LoggedCount(*graph, "pg") == before + 1; }));

  map->removeFromSuperview();
  platform::Transaction::flush();
  platform::RunLoop::main()->runUntilIdle();
}

TEST_CASE("The graph's sprite sheets turn the table's top-left rectangles into bottom-left ones") {
  platform::testing::ScratchRoot root;
  platform::Bundle::setMainBundlePath(krv_testing::BuildRoot());
  KRVServices::mapsBundle();
  auto finder = KRVCoreResources()->resourceFinder();
  REQUIRE(finder);
  krvcore::renderer::GLScopedContextFromPool scope;

  // The direction pointer sits 1 pixel below the top edge of the 1x base sheet.
  const auto& table = krvcore::vector::kKRVSpritesTextureAtlas_1x;
  const krvcore::vector::KRVSpriteAtlasItem* pointer = nullptr;
  for (uint64_t i = 0; i < table.count; ++i) {
    if (std::string(table.items[i].name) == "KRVSpritesDirection_pointer") pointer = &table.items[i];
  }
  REQUIRE(pointer != nullptr);
  auto sheet = KRVGraphResourceCache::makeAtlas("KRVSprites", table, *finder);
  auto icon = sheet->IconForName("KRVSpritesDirection_pointer");
  REQUIRE(icon);
  const krvcore::vector::TextureAtlasRegion& region = icon->region();
  const auto height = static_cast<int32_t>(table.height);
  CHECK(region.x == pointer->x);
  CHECK(region.y == height - pointer->y - pointer->height);
  CHECK(region.width == pointer->width);
  CHECK(region.height == pointer->height);

  // The texture's first row is the image's top row: the icon samples the table's rows of the
  // image, and those hold the sprite's pixels.
  const double top = std::min(region.t0, region.t1) * height;
  const double bottom = std::max(region.t0, region.t1) * height;
  CHECK(top == doctest::Approx(pointer->y));
  CHECK(bottom == doctest::Approx(pointer->y + pointer->height));

  std::ifstream file(services_testing::CoreBundle()->bundlePath() + "/" + pointer->image + ".png",
                     std::ios::binary);
  REQUIRE(file);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto image = platform::DecodeImage(platform::Data::fromString(bytes));
  REQUIRE(image);
  REQUIRE(image->pixelHeight() == height);
  const int cx = pointer->x + pointer->width / 2;
  const uint32_t atTable = image->rgbaAt(cx, pointer->y + pointer->height / 2);
  CHECK((atTable & 0xffu) > 0);
}
