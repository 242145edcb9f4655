// The tile services follow the client parameters: the disk-cache schema version at start-up and
// when the vector-maps group changes, and the per-tile duration of vector tiles.

#include <doctest/doctest.h>

#include "platform/foundation/notification_center.h"
#include "proto/messages/client_parameters.pb.h"
#include "services/core_client_parameters.h"
#include "tiles/tile_coordinate_generator.h"
#include "tileservice/tile_service_test_support.h"

namespace braid_tile_service_client_parameters_cases {

using namespace tileservice_test;

namespace {

// Builds a parameter group of type 8, the same group number the service's client-parameter handler
// looks for under the key "8", carrying the given disk-cache schema version and a 10-minute
// per-tile duration.
std::shared_ptr<KRVx_PXHParameterGroupProto> VectorMapsGroup(int32_t schemaVersion) {
  auto vectorMaps = KRVx_PXHVectorMapsParametersProto::message();
  vectorMaps->setDiskCacheServerSchemaVersion(schemaVersion);
  vectorMaps->setPertileDurationInMinutes(10);
  auto group = KRVx_PXHParameterGroupProto::message();
  group->setType(static_cast<KRVx_PXHParameterGroupProto_Type>(8));
  group->setVectorMaps(vectorMaps);
  return group;
}

}  // namespace

TEST_CASE_FIXTURE(TileServiceFixture, "Vector-maps parameters drive the schema check and expiry") {
  auto parameters = KRVCoreClientParameters::create(connection, parent + "/ClientParameters",
                                                    KRVSystemClock::create());
  REQUIRE(parameters->updateParamGroup(VectorMapsGroup(5)));
  auto type = KRVTileTypeBase();
  auto service = started(KRVVectorMapTileService::create(
      connection, KRVSystemClock::create(), startedCache(static_cast<int32_t>(type->tileFlags())),
      nullptr, 32, nullptr, 0, type, parameters));
  // The 10-minute per-tile duration from the group becomes 10 × 60 000 = 600000 ms.
  CHECK(service->perTileExpirationPeriodMS() == 600000);
  auto recorded = [&] {
    // Reads the schema version the service stored in its disk cache; an absent property reads as
    // 0.
    auto value = service->tileDataCache()->propertyForKey("ServerSchemaVersion");
    return value ? value->intValue() : 0;
  };
  // With no version recorded in the fresh cache, 5 is stored without wiping anything.
  CHECK(recorded() == 5);

  map.setTile({14, 5, 5}, VectorPayload(14, 5, 5, 55));
  auto recorder = std::make_shared<Recorder>();
  service->requestTile(Coords(14, 5, 5), recorder);
  REQUIRE(waitFinished({recorder.get()}));
  REQUIRE(service->waitForWorkQueueWithTimeout(20));
  // A tile now on disk, which the version change below must remove.
  REQUIRE(Load(*service->tileDataCache(), Coords(14, 5, 5)).found);

  REQUIRE(parameters->updateParamGroup(VectorMapsGroup(6)));
  // The dictionary marks only group "8" as changed, which queues the schema check on the service's
  // work queue; the wait below lets that check finish.
  platform::NotificationCenter::defaultCenter()->post(
      kKRVClientParametersUpdated, std::static_pointer_cast<KRVClientParameters>(parameters),
      platform::Value(platform::Value::Dictionary{{"8", platform::Value(true)}}));
  REQUIRE(service->waitForWorkQueueWithTimeout(20));
  CHECK(recorded() == 6);
  // Recorded 5 differs from 6 and is non-zero, so the caches were deleted before 6 was stored.
  CHECK_FALSE(Load(*service->tileDataCache(), Coords(14, 5, 5)).found);
}

}  // namespace braid_tile_service_client_parameters_cases
