// The request side of the tile services against the local BRAID server: replies held back on
// the server while the test changes the service's state, and the start-up checks.

#include <doctest/doctest.h>

#include <atomic>

#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "tileservice/tile_service_test_support.h"

namespace braid_tile_service_cases {

using namespace tileservice_test;

namespace {

struct HeldReplyFixture : TileServiceFixture {
  // The next POST's reply stops before its first response until releaseReply().
  void holdReplies() {
    braid_server::ReplyPacing pacing;
    pacing.holdBeforeResponse = 0;
    server.setPacing(pacing);
  }
  bool waitForServerBatches(size_t count) {
    return platform::RunLoop::main()->runUntil([&] { return server.batchCount() >= count; }, 20);
  }
};

}  // namespace

TEST_CASE_FIXTURE(HeldReplyFixture, "Forced failure tells every pending caller at once") {
  auto service = vectorService();
  map.setTile({14, 2, 2}, VectorPayload(14, 2, 2, 22));
  holdReplies();
  auto first = std::make_shared<Recorder>();
  auto joined = std::make_shared<Recorder>();
  service->requestTile(Coords(14, 2, 2), first);
  service->requestTile(Coords(14, 2, 2), joined);
  REQUIRE(waitForServerBatches(1));
  service->failAllInFlightRequests();
  // Either request may have become the head; the head heard status 3 before the batch went
  // out, a duplicate too unless it joined after that.
  auto firstHeard = first->statuses();
  auto joinedHeard = joined->statuses();
  for (const auto& heard : {firstHeard, joinedHeard}) {
    CHECK((heard == std::vector<int>{3, 4} || heard == std::vector<int>{4}));
  }
  CHECK((firstHeard.size() == 2 || joinedHeard.size() == 2));

  // Forced-to-fail requests stay registered until their own reply arrives.
  CHECK(service->registeredRequestCount() == 1);
  server.releaseReply();
  REQUIRE(platform::RunLoop::main()->runUntil(
      [&] { return service->registeredRequestCount() == 0; }, 20));
  REQUIRE(service->waitForWorkQueueWithTimeout(20));
  // The late reply finished the chain without telling anybody again.
  CHECK(first->statuses() == firstHeard);
  CHECK(joined->statuses() == joinedHeard);
  server.setPacing({});
  auto later = std::make_shared<Recorder>();
  service->requestTile(Coords(14, 2, 2), later);
  REQUIRE(waitFinished({later.get()}));
  CHECK(later->calls().back().status == KRVTileRequestStatus::kTile);
}

TEST_CASE_FIXTURE(HeldReplyFixture,
                  "An unchanged reply for coordinates marked not found meanwhile still ends") {
  auto service = vectorService();
  map.omitTile({14, 4, 4});
  holdReplies();
  auto pending = std::make_shared<Recorder>();
  service->requestTile(Coords(14, 4, 4), pending);
  REQUIRE(waitForServerBatches(1));
  service->memCache()->markKeyAsNotFound(Coords(14, 4, 4));
  server.releaseReply();
  REQUIRE(waitFinished({pending.get()}));
  // Nothing held in memory or on disk: the request fails and its chain is gone, so a later
  // request is answered from the mark instead of joining a request that never ends.
  CHECK(pending->statuses() == std::vector<int>{3, 4});
  auto later = std::make_shared<Recorder>();
  service->requestTile(Coords(14, 4, 4), later);
  REQUIRE(waitFinished({later.get()}));
  CHECK(later->statuses() == std::vector<int>{5});
}

TEST_CASE_FIXTURE(TileServiceFixture, "Start-up empties a disk cache kept in another language") {
  auto type = KRVTileTypeBase();
  auto cache = startedCache(static_cast<int32_t>(type->tileFlags()));
  cache->setProperty(platform::Value("fr"), "OrvaneLocale");
  cache->setProperty(platform::Value(true), "ServerSideLabelingEnabled");
  REQUIRE(Await(*cache, [&](auto done) {
            cache->storeTileCoords(Coords(14, 1, 1), 1000, -1, -1, 7,
                                   platform::Data::fromString("old"), done);
          }) == true);

  std::atomic<int> invalidated = 0;
  auto center = platform::NotificationCenter::defaultCenter();
  auto token = center->addObserver(kKRVTileServiceCachesWereInvalidated, nullptr, nullptr,
                                   [&](const platform::Notification&) { ++invalidated; });
  auto service = started(KRVVectorMapTileService::create(connection, KRVSystemClock::create(),
                                                         cache, nullptr, 32, nullptr, 0, type));
  REQUIRE(service->waitForWorkQueueWithTimeout(20));
  center->removeObserver(token);
  CHECK(invalidated == 1);
  CHECK_FALSE(Load(*cache, Coords(14, 1, 1)).found);
  CHECK(cache->propertyForKey("OrvaneLocale")->stringValue() == "de-CH");

  SUBCASE("the same language keeps the cache") {
    REQUIRE(Await(*cache, [&](auto done) {
              cache->storeTileCoords(Coords(14, 1, 1), 1000, -1, -1, 7,
                                     platform::Data::fromString("kept"), done);
            }) == true);
    auto again = started(KRVVectorMapTileService::create(connection, KRVSystemClock::create(),
                                                         cache, nullptr, 32, nullptr, 0, type));
    REQUIRE(again->waitForWorkQueueWithTimeout(20));
    CHECK(Load(*cache, Coords(14, 1, 1)).found);
  }
}

TEST_CASE_FIXTURE(TileServiceFixture, "A prefetch joined by an on-screen request travels as one") {
  map.setTile({14, 8, 1}, VectorPayload(14, 8, 1, 81));
  auto type = KRVTileTypeBase();
  auto service = KRVVectorMapTileService::create(
      connection, KRVSystemClock::create(), startedCache(static_cast<int32_t>(type->tileFlags())),
      nullptr, 32, nullptr, 0, type);
  // Both wait on the start queue until the disk cache has started.
  auto prefetch = std::make_shared<Recorder>();
  auto onScreen = std::make_shared<Recorder>();
  service->prefetchTile(Coords(14, 8, 1), KRVBRAIDTileService::kFetchTypePrefetch, prefetch);
  service->requestTile(Coords(14, 8, 1), onScreen);
  started(service);
  REQUIRE(waitFinished({prefetch.get(), onScreen.get()}));
  auto batches = map.batches();
  REQUIRE(batches.size() == 1);
  CHECK(batches[0].fetchType == 1);
  CHECK(service->tileFromMemCache(Coords(14, 8, 1), false) == onScreen->finalTile());
}

TEST_CASE_FIXTURE(HeldReplyFixture, "A cancelled target hears nothing more; the tile still lands") {
  auto service = vectorService();
  map.setTile({14, 3, 9}, VectorPayload(14, 3, 9, 39));
  holdReplies();
  auto cancelled = std::make_shared<Recorder>();
  auto kept = std::make_shared<Recorder>();
  service->requestTile(Coords(14, 3, 9), cancelled);
  service->requestTile(Coords(14, 3, 9), kept);
  REQUIRE(waitForServerBatches(1));
  service->cancelCallback(cancelled.get());
  auto heardBefore = cancelled->statuses();
  server.releaseReply();
  REQUIRE(waitFinished({kept.get()}));
  CHECK(kept->calls().back().status == KRVTileRequestStatus::kTile);
  CHECK(cancelled->statuses() == heardBefore);
  CHECK(service->tileFromMemCache(Coords(14, 3, 9), false));
}

}  // namespace braid_tile_service_cases
