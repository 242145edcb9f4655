// Cache upkeep of the tile services: per-tile epochs, coverage checks and deleting the caches.

#include <doctest/doctest.h>

#include <atomic>
#include <optional>

#include "platform/foundation/notification_center.h"
#include "proto/messages/pertile.pb.h"
#include "proto/messages/tile_coordinate.pb.h"
#include "tileservice/tile_service_test_support.h"

namespace braid_tile_service_upkeep_cases {

using namespace tileservice_test;

namespace {

// Puts one vector tile at 14/5/5 in the fixture map and requests it through a fresh vector
// service. It then waits until the recorder finishes and the work queue drains, so every case
// starts with that tile held in memory and written to the disk cache.
struct LoadedTileFixture : TileServiceFixture {
  LoadedTileFixture() {
    map.setTile({14, 5, 5}, VectorPayload(14, 5, 5, 55));
    service = vectorService();
    auto recorder = std::make_shared<Recorder>();
    service->requestTile(Coords(14, 5, 5), recorder);
    REQUIRE(waitFinished({recorder.get()}));
    tile = recorder->finalTile();
    REQUIRE(tile);
    // Disk writes run on the work queue, so this wait is what makes the disk copy visible to the
    // cases that read the cache or drop the memory caches.
    REQUIRE(service->waitForWorkQueueWithTimeout(20));
  }
  // Runs a coverage check and waits for the work queue. The mutex guards answer because the
  // completion may run on another thread. nullopt means the completion had not run by the time the
  // queue drained.
  std::optional<bool> check(const KRVTileCoordsSet& set, KRVTileDataCacheCheckPredicate predicate) {
    std::optional<bool> answer;
    std::mutex mutex;
    service->checkTileCoordsSet(set, std::move(predicate), [&](bool ok) {
      std::lock_guard lock(mutex);
      answer = ok;
    });
    REQUIRE(service->waitForWorkQueueWithTimeout(20));
    std::lock_guard lock(mutex);
    return answer;
  }

  std::shared_ptr<KRVVectorMapTileService> service;
  std::shared_ptr<KRVTile> tile;
};

// Builds one per-tile matrix anchored at zoom/x/y. Its epochs are laid out row by row, rowWidth to
// a row.
std::shared_ptr<KRVx_TVBPerTileMatrix> Matrix(int32_t zoom, int32_t x, int32_t y, int32_t width,
                                              std::initializer_list<int32_t> epochs) {
  auto matrix = KRVx_TVBPerTileMatrix::message();
  matrix->topLeftTile()->setZoom(zoom);
  matrix->topLeftTile()->setX(x);
  matrix->topLeftTile()->setY(y);
  matrix->setRowWidth(width);
  for (int32_t epoch : epochs) matrix->epochArray()->addInt32(epoch);
  return matrix;
}

}  // namespace

TEST_CASE_FIXTURE(LoadedTileFixture, "Per-tile epochs reach held tiles, the disk and observers") {
  auto response = KRVx_PXHMapPerTileResponseProto::message();
  // Row width 0 is reported and skipped; the epoch past the last whole row is ignored.
  response->pertileMatrixArray()->addObject(Matrix(14, 0, 0, 0, {1, 2}));
  // With width 2, the epochs go to 9 at (5,5) and -1 at (6,5), both on row y 5. The third value,
  // 4, would begin a second row that is never completed.
  response->pertileMatrixArray()->addObject(Matrix(14, 5, 5, 2, {9, -1, 4}));

  std::optional<platform::Value> userInfo;
  auto center = platform::NotificationCenter::defaultCenter();
  // Passing service.get() as the object limits the observer to this service's posts. userInfo is
  // checked after removeObserver, so the post must happen before processPerTileResponse returns.
  auto token = center->addObserver(kKRVTileServicePerTileEpochsWereUpdated, service.get(), nullptr,
                                   [&](const platform::Notification& n) { userInfo = n.userInfo; });
  service->processPerTileResponse(*response);
  center->removeObserver(token);

  CHECK(tile->serverPerTileEpoch() == 9);
  REQUIRE(userInfo);
  const auto* info = userInfo->asDictionary();
  REQUIRE(info);
  const auto& epochs =
      *info->at(kKRVTileServicePerTileEpochsWereUpdated_NewEpochsMapKey).asDictionary();
  CHECK(epochs.size() == 2);
  CHECK(epochs.at(Coords(14, 5, 5)->stringValue()).intValue() == 9);
  CHECK(epochs.at(Coords(14, 6, 5)->stringValue()).intValue() == -1);
  // The held tile had no epoch of its own, so no held tile turned empty.
  CHECK(info->count(kKRVTileServicePerTileEpochsWereUpdated_UpdatedEmptyTilesKey) == 0);

  // The held tile changed at once, but the disk entries are written on the work queue.
  REQUIRE(service->waitForWorkQueueWithTimeout(20));
  auto held = Load(*service->tileDataCache(), Coords(14, 5, 5));
  CHECK(held.serverPerTileEpoch == 9);
  CHECK(held.data);
  // 14/6/5 was never loaded, yet the matrix gives it a disk entry carrying epoch -1.
  auto announced = Load(*service->tileDataCache(), Coords(14, 6, 5));
  CHECK(announced.found);
  CHECK(announced.serverPerTileEpoch == -1);
  // The zero-width matrix left no entry for its top-left tile.
  CHECK_FALSE(Load(*service->tileDataCache(), Coords(14, 0, 0)).found);
}

TEST_CASE_FIXTURE(LoadedTileFixture, "Coverage checks ask memory, then disk") {
  // The predicate receives the coordinates and two numbers. These cases show a set passes only
  // when each tile is present and the predicate accepts it.
  auto pass = [](const KRVTileCoordsPtr&, int32_t, int64_t) { return true; };
  auto refuse = [](const KRVTileCoordsPtr&, int32_t, int64_t) { return false; };
  CHECK(check({Coords(14, 5, 5)}, pass) == true);
  CHECK(check({Coords(14, 5, 5)}, refuse) == false);

  SUBCASE("a tile only on disk counts, a tile nowhere does not") {
    // Only memory is cleared, so 14/5/5 is still answered from disk. 14/9/9 was never loaded
    // anywhere, which makes the second set fail.
    service->deleteTileMemCaches();
    CHECK(check({Coords(14, 5, 5)}, pass) == true);
    CHECK(check({Coords(14, 5, 5), Coords(14, 9, 9)}, pass) == false);
  }
}

TEST_CASE_FIXTURE(LoadedTileFixture, "Deleting the caches forgets the data version at once") {
  // The fixture's first load set this version.
  CHECK(service->dataVersion() == 7);
  std::atomic<int> invalidated = 0;
  auto center = platform::NotificationCenter::defaultCenter();
  auto token = center->addObserver(kKRVTileServiceCachesWereInvalidated, service.get(), nullptr,
                                   [&](const platform::Notification&) { ++invalidated; });
  service->deleteTileCaches();
  // The version and the memory cache are already cleared when deleteTileCaches returns. The
  // notification and the disk deletion are checked only after the queue drains.
  CHECK(service->dataVersion() == -1);
  CHECK_FALSE(service->tileFromMemCache(Coords(14, 5, 5), false));
  REQUIRE(service->waitForWorkQueueWithTimeout(20));
  center->removeObserver(token);
  CHECK(invalidated == 1);
  CHECK_FALSE(Load(*service->tileDataCache(), Coords(14, 5, 5)).found);
}

TEST_CASE_FIXTURE(TileServiceFixture, "A new server data version replaces the old one") {
  struct Case {
    uint32_t flags;
    uint32_t edition;
    int32_t version;
    bool wiped;
  };
  // With no flag, edition 8 becomes version 8 and nothing is wiped. With the flag, edition 8 also
  // wipes 14/1/1 from memory and disk. With the flag and edition 0xFFFFFFFF, the version stays 7
  // and nothing is wiped.
  const Case cases[] = {
      {0, 8, 8, false},
      {KRVBRAIDTileService::kFlagDataVersionChangeDeletesCaches, 8, 8, true},
      {KRVBRAIDTileService::kFlagDataVersionChangeDeletesCaches, 0xFFFFFFFF, 7, false},
  };
  for (const Case& c : cases) {
    INFO("flags ", c.flags, " edition ", c.edition);
    // Each case starts from edition 7 and a new service. The deleteTileCaches at the end of the
    // loop empties the disk for the next case.
    map.setTileEdition(7);
    map.setTile({14, 1, 1}, VectorPayload(14, 1, 1, 11));
    auto service = vectorService(32, c.flags);
    auto first = std::make_shared<Recorder>();
    service->requestTile(Coords(14, 1, 1), first);
    REQUIRE(waitFinished({first.get()}));
    REQUIRE(service->waitForWorkQueueWithTimeout(20));
    REQUIRE(service->dataVersion() == 7);

    map.setTileEdition(c.edition);
    map.setTile({14, 2, 2}, VectorPayload(14, 2, 2, 22));
    auto second = std::make_shared<Recorder>();
    service->requestTile(Coords(14, 2, 2), second);
    REQUIRE(waitFinished({second.get()}));
    REQUIRE(service->waitForWorkQueueWithTimeout(20));
    CHECK(service->dataVersion() == c.version);
    CHECK(static_cast<bool>(service->tileFromMemCache(Coords(14, 1, 1), false)) != c.wiped);
    CHECK(Load(*service->tileDataCache(), Coords(14, 1, 1)).found != c.wiped);
    service->deleteTileCaches();
    REQUIRE(service->waitForWorkQueueWithTimeout(20));
  }
}

TEST_CASE_FIXTURE(LoadedTileFixture, "A changed server schema version empties the caches") {
  std::atomic<uint32_t> schema = 0;
  service->setServerSchemaVersionSource([&] { return schema.load(); });
  struct Step {
    uint32_t version;
    bool wiped;
    int64_t recorded;
  };
  // 0 changes nothing; the first version is only recorded; a different one wipes.
  const Step steps[] = {{0, false, 0}, {5, false, 5}, {5, false, 5}, {6, true, 6}};
  for (const Step& step : steps) {
    INFO("version ", step.version);
    schema = step.version;
    service->verifyDiskCacheServerSchemaVersion();
    REQUIRE(service->waitForWorkQueueWithTimeout(20));
    CHECK(Load(*service->tileDataCache(), Coords(14, 5, 5)).found != step.wiped);
    // An absent property is counted as 0, which is what the first step expects.
    auto recorded = service->tileDataCache()->propertyForKey("ServerSchemaVersion");
    CHECK((recorded ? recorded->intValue() : 0) == step.recorded);
  }
}

TEST_CASE_FIXTURE(TileServiceFixture, "Replies to requests made elsewhere fill the caches") {
  auto service = vectorService();
  auto reply = KRVx_PXHMapTileResponseProto::message();
  // The reply carries response code 0 and edition 7, and holds one tile, 14/9/9, whose payload's
  // last value is 99.
  reply->header()->setResponseCode(static_cast<KRVx_PXHMapTileResponseHeader_ResponseCode>(0));
  reply->header()->setTileEdition(7);
  auto entry = KRVx_PXHMapTileDataProto::message();
  entry->setMapTile(
      KRVMapTileService::tileRequestTileProto(*Coords(14, 9, 9), -1, 0, *KRVTileTypeBase()));
  entry->setTileData(VectorPayload(14, 9, 9, 99));
  reply->mapTileArray()->addObject(entry);

  auto recorder = std::make_shared<Recorder>();
  auto request = std::make_shared<KRVTileRequest>(Coords(14, 9, 9), 1, recorder);
  service->handleExternalServerResponse(reply, std::nullopt, {request});
  REQUIRE(service->waitForWorkQueueWithTimeout(20));
  // The recorder gets no calls, yet the reply still fills both the memory cache and the disk
  // cache.
  CHECK(recorder->calls().empty());
  auto held =
      std::dynamic_pointer_cast<KRVVectorTile>(service->tileFromMemCache(Coords(14, 9, 9), false));
  REQUIRE(held);
  CHECK(held->majorEpoch() == 99);
  CHECK(Load(*service->tileDataCache(), Coords(14, 9, 9)).found);
}

}  // namespace braid_tile_service_upkeep_cases
