// The registry over the map tile services of a real connection: which service each tile type
// gets, with what it was made, and the switches the registry reaches them through.

#include "tileservice/braid_tile_service_factory.h"

#include <doctest/doctest.h>

#include "base/system_clock.h"
#include "tiles/tile_type.h"
#include "tileservice/external_cache_adapter.h"
#include "tileservice/image_map_tile_service.h"
#include "tileservice/spotlight_tile_service.h"
#include "tileservice/stub_external_cache.h"
#include "tileservice/styled_vector_map_tile_service.h"
#include "tileservice/tile_service_test_support.h"
#include "tileservice/vector_tile_services.h"

namespace {

enum class Kind { kNone, kVector, kSpotlight, kImage, kStyled };

Kind KindOf(const std::shared_ptr<KRVTileService>& service) {
  if (!service) return Kind::kNone;
  if (std::dynamic_pointer_cast<KRVStyledVectorMapTileService>(service)) return Kind::kStyled;
  if (std::dynamic_pointer_cast<KRVSpotlightTileService>(service)) return Kind::kSpotlight;
  if (std::dynamic_pointer_cast<KRVVectorMapTileService>(service)) return Kind::kVector;
  if (std::dynamic_pointer_cast<KRVImageMapTileService>(service)) return Kind::kImage;
  return Kind::kNone;
}

struct FactoryFixture : tileservice_test::TileServiceFixture {
  FactoryFixture() {
    KRVVectorTileServices::Config config;
    config.cacheStorageDescriptor = descriptor("Tiles");
    config.timingClock = KRVSystemClock::create();
    config.offlineTileDataCache = offline;
    config.factory = KRVBRAIDTileServiceFactory(connection, config.timingClock, nullptr);
    registry = KRVVectorTileServices::create(std::move(config));
  }
  // The service as the BRAID service it is; the fixture waits for its disk work before the
  // scratch root goes, so a cache opening late does not make its store again inside a removed root.
  std::shared_ptr<KRVBRAIDTileService> braid(const std::shared_ptr<KRVTileService>& service) {
    auto braidService = std::dynamic_pointer_cast<KRVBRAIDTileService>(service);
    REQUIRE(braidService);
    services.push_back(braidService);
    return braidService;
  }

  std::shared_ptr<KRVExternalCacheAdapter> offline =
      std::make_shared<KRVExternalCacheAdapter>(std::make_shared<KRVStubExternalCache>());
  std::shared_ptr<KRVVectorTileServices> registry;
};

}  // namespace

TEST_CASE_FIXTURE(FactoryFixture, "Each tile type gets the map tile service of its data type") {
  struct Case {
    std::shared_ptr<KRVTileType> type;
    Kind kind;
  };
  const Case cases[] = {
      {KRVTileTypeBase(), Kind::kVector},         {KRVTileTypeLabelsOnly(), Kind::kVector},
      {KRVTileTypeSatellite(), Kind::kImage},     {KRVTileTypeTerrain(), Kind::kImage},
      {KRVTileTypeSpotlight(), Kind::kSpotlight},
  };
  for (const Case& c : cases) {
    CAPTURE(c.type->stringValue());
    auto service = registry->tileServiceForTileType(c.type);
    CHECK(KindOf(service) == c.kind);
    auto made = braid(service);
    CHECK(made->serverTileType() == c.type);
    CHECK(made->connection() == connection);
    // The registry's memory and disk caches reach the service.
    CHECK(made->memCache());
    CHECK(bool(std::dynamic_pointer_cast<KRVPersistentTileDataCache>(made->tileDataCache())) ==
          c.type->isStorable());
    CHECK((made->serviceFlags() & KRVBRAIDTileService::kFlagNoDisplayScale) ==
          (c.type->usesDeviceDensity() ? 0u : KRVBRAIDTileService::kFlagNoDisplayScale));
    // Only the base map reads the application's cache.
    CHECK((made->offlineTileDataCache() == offline) == (c.type == KRVTileTypeBase()));
    CHECK(registry->tileServiceForTileType(c.type) == service);
  }
  // Image services ask one zoom finer.
  CHECK(braid(registry->tileServiceForTileType(KRVTileTypeSatellite()))->zoomShift() == 1);
}

TEST_CASE_FIXTURE(FactoryFixture, "Styled services carry their style; the cellular switch reaches all") {
  auto styled = registry->styledTileServiceForMapStyle(std::string("s.e:g|p.c:#ff102030"));
  REQUIRE(KindOf(styled) == Kind::kStyled);
  auto styledService = std::static_pointer_cast<KRVStyledVectorMapTileService>(styled);
  braid(styled);
  CHECK(styledService->mapStyle() == "s.e:g|p.c:#ff102030");
  CHECK(styledService->offlineTileDataCache() != offline);
  // The unstyled one the registry keeps for its life reads the application's cache.
  auto unstyled = std::static_pointer_cast<KRVStyledVectorMapTileService>(
      registry->styledTileServiceForMapStyle(std::nullopt));
  braid(unstyled);
  CHECK_FALSE(unstyled->mapStyle());
  CHECK(unstyled->offlineTileDataCache() == offline);

  auto satellite = braid(registry->tileServiceForTileType(KRVTileTypeSatellite()));
  registry->setAllowsCellularAccess(false);
  CHECK_FALSE(satellite->allowsCellularAccess());
  CHECK_FALSE(styledService->allowsCellularAccess());
  CHECK_FALSE(braid(registry->tileServiceForTileType(KRVTileTypeBase()))->allowsCellularAccess());
  // A service started afterwards takes the setting too.
  CHECK_FALSE(braid(registry->tileServiceForTileType(KRVTileTypeTerrain()))->allowsCellularAccess());

  // Deleting the caches reaches the services: the data version is forgotten at once.
  satellite->updateDataVersion(5);
  CHECK(satellite->dataVersion() == 5);
  registry->deleteTileCaches();
  CHECK(satellite->dataVersion() == -1);
  registry->retireStyledTileServiceForStyle(std::string("s.e:g|p.c:#ff102030"));
  registry->retireStyledTileServiceForStyle(std::nullopt);
}
