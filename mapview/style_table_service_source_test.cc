// A vector tile provider over the real style table service, fed by the local server: its network
// fetches wait until the service's epoch is active, and a globally styled tile is completed with
// the table of the provider's map style for the tile's epoch.

#include "mapview/style_table_service_source.h"

#include <doctest/doctest.h>

#include "platform/foundation/run_loop.h"
#include "services/braid_connection_test_support.h"
#include "tiles/style_table.h"
#include "tileservice/cache_test_support.h"
#include "tileservice/style_table_test_support.h"
#include "tools/braid_server/client_parameters_handler.h"
#include "tools/braid_server/resource_handler.h"
#include "vector/gl_tile_provider_test_support.h"
#include "vector/gl_vector_tile_provider_test_support.h"
#include "vector/vector_map_resources.h"

namespace style_table_service_source_cases {

using namespace gl_tile_provider_test;

namespace {

constexpr const char kTable8[] = "https://tables.test/12/8.sty";
constexpr const char kTable11[] = "https://tables.test/12/11.sty";

}  // namespace

TEST_CASE("Vector providers wait for the style table service's epoch and take its tables") {
  tileservice_test::CacheStoreFixture stores;
  services_test::ConnectionFixture net;
  braid_server::ResourceHandler resources;
  braid_server::ClientParametersHandler parameters;
  resources.install(net.server);
  parameters.install(net.server);
  parameters.setUnifiedWireFormatTiles(true);
  parameters.setEpochResources(
      braid_server::EpochResourcesSettings{12, {{8, kTable8}, {11, kTable11}}, "c1"});
  resources.setResource(kTable8, {tileservice_test::StyleTableBytes(8)});
  resources.setResource(kTable11, {tileservice_test::StyleTableBytes(11)});
  auto clientParameters = std::make_shared<tileservice_test::FetchedClientParameters>();
  REQUIRE(clientParameters->fetch(net.connection));
  auto service = KRVStyleTableService::create(net.connection, clientParameters,
                                              stores.descriptor("Objects"), {8, 11});
  REQUIRE(service);
  auto source = std::make_shared<KRVStyleTableServiceSource>(service);

  auto tiles = std::make_shared<ScriptedTileService>(KRVTileTypeLabelsOnly());
  auto provider = KRVGLTileProvider::make<RecordingVector>(
      "vector", tiles, source, KRVGLTileCoordsGenerator::generatorForOneToOneZoomLevels(),
      KRVTileRequestCoordinator::create(16), true);
  auto consumer = std::make_shared<KRVGLTileProviderConsumer>();
  provider->bindConsumer(consumer);
  provider->didCreateRenderer(nullptr, std::make_shared<KRVGLTileResources>(nullptr, nullptr));
  provider->setMapStyle(11);

  // No epoch is active before the tables have arrived.
  REQUIRE(service->activeEpoch() == 0);
  CHECK(provider->blockNetworkFetches());
  REQUIRE(platform::RunLoop::main()->runUntil([&] { return service->activeEpoch() == 12; }, 30));
  // The provider hears of the new epoch through the service's notification, which follows the
  // epoch's change and may come a moment after it.
  CHECK(platform::RunLoop::main()->runUntil([&] { return !provider->blockNetworkFetches(); }, 30));

  BlockCamera camera;
  const auto coords = C(12, 1000, 1500);
  camera.show(12, 1000, 1500, 1000, 1500);
  KRVTileCoords::Array missing;
  provider->tilesForCamera(camera, false, missing);
  tiles->answer(ScriptedTileService::Road::kCached, coords, Status::kTile,
                VectorTile(coords, KRVTileTypeLabelsOnly(), 12));
  REQUIRE(platform::RunLoop::main()->runUntil([&] { return provider->buildCount() == 1; }, 30));
  provider->glForegroundDispatchQueue()->empty();
  const auto& build = provider->builds.front();
  REQUIRE(build.styleTable);
  CHECK(build.styleTable->globalMapStyle() == 11);
  CHECK(build.epochToStyleTableMap.count(12) == 1);
  // The built tile joins the provider's tiles on the main queue, after its build.
  CHECK(platform::RunLoop::main()->runUntil([&] { return provider->allTiles().size() == 1; }, 30));
  REQUIRE(service->waitForCachesWithTimeout(30));
  tiles->clearRequests();
}

}  // namespace style_table_service_source_cases
