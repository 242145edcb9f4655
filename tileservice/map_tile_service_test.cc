// The map tile services against the local BRAID server, through the real connection, with real
// stores for the disk caches.

#include <doctest/doctest.h>

#include <algorithm>
#include <vector>

#include "tiles/image_tile.h"
#include "tiles/vector_tile.h"
#include "tileservice/image_map_tile_service.h"
#include "tileservice/tile_crypt_cipher.h"
#include "tileservice/tile_service_test_support.h"

namespace map_tile_service_cases {

using namespace tileservice_test;

// Worked values: 300 / 128 ≈ 2.34 gives floor(1.23) = 1; 64 / 128 gives -1; 1 / 128 gives -7. An
// edge of 0 throws.
TEST_CASE("Zoom shift of a tile edge is floor(log2(edge / 128))") {
  const std::pair<uint32_t, int32_t> cases[] = {{128, 0}, {255, 0}, {256, 1}, {300, 1},
                                                {511, 1}, {512, 2}, {64, -1}, {1, -7}};
  for (auto [edge, shift] : cases) {
    INFO("edge ", edge);
    CHECK(KRVBRAIDTileService::zoomShiftForTileEdgeLength(edge) == shift);
  }
  CHECK_THROWS_AS(KRVBRAIDTileService::zoomShiftForTileEdgeLength(0), platform::Exception);
}

TEST_CASE_FIXTURE(TileServiceFixture,
                  "A vector tile comes from the server, then from memory, then from disk") {
  // The server holds a vector payload with major epoch 4242; the fixture's server reports data
  // version 7, checked below.
  map.setTile({14, 100, 200}, VectorPayload(14, 100, 200, 4242));
  auto coords = Coords(14, 100, 200);
  auto service = vectorService();

  auto first = std::make_shared<Recorder>();
  service->requestTile(coords, first);
  REQUIRE(waitFinished({first.get()}));
  // The exact status sequence is checked, so adding or dropping an intermediate report breaks this
  // test.
  CHECK(first->statuses() == std::vector<int>{3, 1});
  auto tile = std::dynamic_pointer_cast<KRVVectorTile>(first->finalTile());
  REQUIRE(tile);
  CHECK(tile->majorEpoch() == 4242);
  CHECK(tile->dataVersion() == 7);
  // The decoded tile also lands in the memory cache, as the same object.
  CHECK(service->tileFromMemCache(coords, false) == tile);

  SUBCASE("the stored bytes are the header, then the enciphered deflated message") {
    // Waits for the service's work queue so the disk write has finished before the store is read.
    REQUIRE(service->waitForWorkQueueWithTimeout(20));
    auto stored = tileservice_test::Load(*service->tileDataCache(), coords);
    REQUIRE(stored.found);
    REQUIRE(stored.data);
    REQUIRE(stored.data->size() > 8);
    // Bytes 0–3 hold the data version (7) big-endian, and bytes 4–7 the per-tile epoch (-1, none
    // sent); the payload follows.
    CHECK(BigEndianInt(*stored.data, 0) == 7);
    CHECK(BigEndianInt(*stored.data, 4) == -1);
    KRVVectorTileReaderOptions options;
    options.cipher = std::make_shared<KRVTileCryptCipher>();
    auto decoded = KRVVectorTile::unpackedWithTileCoords(coords, nullptr, *stored.data, false, 0,
                                                         KRVTileTypeBase(), 1, options);
    REQUIRE(decoded);
    CHECK(decoded->majorEpoch() == 4242);
    // Without the cipher the payload does not even inflate.
    CHECK_FALSE(KRVVectorTile::unpackedWithTileCoords(coords, nullptr, *stored.data, false, 0,
                                                      KRVTileTypeBase(), 1));
  }

  SUBCASE("a repeat is answered from memory") {
    auto again = std::make_shared<Recorder>();
    service->requestTile(coords, again);
    REQUIRE(waitFinished({again.get()}));
    CHECK(again->statuses() == std::vector<int>{1});
    CHECK(again->finalTile() == tile);
    // One memory hit and still one server request for the tile.
    CHECK(service->cacheMetrics().memCacheHits == 1);
    CHECK(map.requestCount({14, 100, 200}) == 1);
  }

  SUBCASE("a service re-created over the same store answers from disk") {
    REQUIRE(service->waitForWorkQueueWithTimeout(20));
    // A new service over the same stores; it must find the tile on disk and take data version 7
    // back from the stored header.
    auto reborn = vectorService();
    auto fromDisk = std::make_shared<Recorder>();
    reborn->requestTile(coords, fromDisk);
    REQUIRE(waitFinished({fromDisk.get()}));
    CHECK(fromDisk->statuses() == std::vector<int>{1});
    auto diskTile = std::dynamic_pointer_cast<KRVVectorTile>(fromDisk->finalTile());
    REQUIRE(diskTile);
    CHECK(diskTile->majorEpoch() == 4242);
    CHECK(reborn->cacheMetrics().diskCacheHits == 1);
    CHECK(reborn->dataVersion() == 7);
    CHECK(map.requestCount({14, 100, 200}) == 1);
  }
}

TEST_CASE_FIXTURE(TileServiceFixture, "A per-tile epoch from the server is stored in the header") {
  map.setTile({14, 4, 4}, VectorPayload(14, 4, 4, 44));
  // The server attaches epoch 31, which must reach the tile, the stored header at offset 4 and the
  // store's own record.
  map.setTileEpoch({14, 4, 4}, 31);
  auto service = vectorService();
  auto recorder = std::make_shared<Recorder>();
  service->requestTile(Coords(14, 4, 4), recorder);
  REQUIRE(waitFinished({recorder.get()}));
  REQUIRE(recorder->finalTile());
  CHECK(recorder->finalTile()->perTileEpoch() == 31);
  REQUIRE(service->waitForWorkQueueWithTimeout(20));
  auto stored = Load(*service->tileDataCache(), Coords(14, 4, 4));
  REQUIRE(stored.data);
  CHECK(BigEndianInt(*stored.data, 4) == 31);
  CHECK(stored.perTileEpoch == 31);
}

TEST_CASE_FIXTURE(TileServiceFixture, "Requests for one tile share one network request") {
  map.setTile({14, 1, 2}, VectorPayload(14, 1, 2, 1));
  auto service = vectorService();
  auto a = std::make_shared<Recorder>();
  auto b = std::make_shared<Recorder>();
  // Both requests are made before any reply, so the second joins the pending one: one server
  // request, one shared tile object.
  service->requestTile(Coords(14, 1, 2), a);
  service->requestTile(Coords(14, 1, 2), b);
  REQUIRE(waitFinished({a.get(), b.get()}));
  CHECK(map.requestCount({14, 1, 2}) == 1);
  CHECK(a->calls().back().status == KRVTileRequestStatus::kTile);
  CHECK(b->calls().back().status == KRVTileRequestStatus::kTile);
  CHECK(a->finalTile() == b->finalTile());
}

TEST_CASE_FIXTURE(TileServiceFixture, "Nine tiles of one zoom travel in two batches") {
  auto service = vectorService();
  std::vector<std::shared_ptr<Recorder>> recorders;
  for (int32_t x = 0; x < 9; ++x) {
    map.setTile({14, x, 0}, VectorPayload(14, x, 0, x));
    recorders.push_back(std::make_shared<Recorder>());
    service->requestTile(Coords(14, x, 0), recorders.back());
  }
  // Everything is queued before the main thread starts a POST.
  REQUIRE(service->waitForWorkQueueWithTimeout(20));
  std::vector<const Recorder*> all;
  for (const auto& r : recorders) all.push_back(r.get());
  REQUIRE(waitFinished(all));
  // Nine requests of one zoom split into batches of eight and one; the sizes are sorted so the
  // check does not depend on which batch went first.
  auto batches = map.batches();
  std::vector<size_t> sizes;
  for (const auto& batch : batches) sizes.push_back(batch.tiles.size());
  std::sort(sizes.begin(), sizes.end());
  CHECK(sizes == std::vector<size_t>{1, 8});
  for (const auto& r : recorders) CHECK(r->statuses() == std::vector<int>{3, 1});
}

TEST_CASE_FIXTURE(TileServiceFixture, "Replies that leave tiles out, fail them or fail whole") {
  auto service = vectorService();
  map.setTile({14, 5, 5}, VectorPayload(14, 5, 5, 55));
  // Every subcase starts with tile (14, 5, 5) fetched and held in memory.
  auto held = std::make_shared<Recorder>();
  service->requestTile(Coords(14, 5, 5), held);
  REQUIRE(waitFinished({held.get()}));
  auto tile = held->finalTile();
  REQUIRE(tile);

  SUBCASE("a held tile the reply leaves out is unchanged: refreshed, status 1") {
    // The server now leaves this tile out of its reply.
    map.omitTile({14, 5, 5});
    int64_t before = tile->expirationState()->validationTime();
    auto revalidate = std::make_shared<Recorder>();
    // The second batch carries the held tile's per-tile epoch, and the tile's validation time must
    // not go back.
    service->prefetchValidatedTile(Coords(14, 5, 5), 1, revalidate);
    REQUIRE(waitFinished({revalidate.get()}));
    CHECK(revalidate->statuses() == std::vector<int>{2, 1});
    // The disk stage that runs before the network decoded the stored copy into memory again.
    auto refreshed = std::dynamic_pointer_cast<KRVVectorTile>(revalidate->finalTile());
    REQUIRE(refreshed);
    CHECK(refreshed == service->tileFromMemCache(Coords(14, 5, 5), false));
    CHECK(refreshed->majorEpoch() == 55);
    CHECK(refreshed->expirationState()->validationTime() >= before);
    auto batches = map.batches();
    REQUIRE(batches.size() == 2);
    CHECK(batches[1].tiles[0].pertileEpoch == tile->perTileEpoch());
    CHECK(map.requestCount({14, 5, 5}) == 2);
  }

  SUBCASE("a left-out tile without a held one fails") {
    auto missing = std::make_shared<Recorder>();
    // The server holds nothing for (14, 6, 6).
    service->requestTile(Coords(14, 6, 6), missing);
    REQUIRE(waitFinished({missing.get()}));
    CHECK(missing->statuses() == std::vector<int>{3, 4});
  }

  SUBCASE("a named tile without bytes fails and is then not found from memory") {
    // The server names the tile but sends no bytes: a failure that is remembered, so the later
    // request ends with status 5 and no second server request.
    map.setEmptyTile({14, 7, 7});
    auto failed = std::make_shared<Recorder>();
    service->requestTile(Coords(14, 7, 7), failed);
    REQUIRE(waitFinished({failed.get()}));
    CHECK(failed->statuses() == std::vector<int>{3, 4});
    auto later = std::make_shared<Recorder>();
    service->requestTile(Coords(14, 7, 7), later);
    REQUIRE(waitFinished({later.get()}));
    CHECK(later->statuses() == std::vector<int>{5});
    CHECK(map.requestCount({14, 7, 7}) == 1);
  }

  SUBCASE("a tile whose bytes fail their check fails and is asked again, not remembered") {
    // Bytes that cannot decode: a damaged failure, so once the server has a good payload the next
    // request goes to the network again (two server requests).
    map.setTile({14, 9, 9}, platform::Data::fromString("damaged on the way"));
    auto failed = std::make_shared<Recorder>();
    service->requestTile(Coords(14, 9, 9), failed);
    REQUIRE(waitFinished({failed.get()}));
    CHECK(failed->statuses() == std::vector<int>{3, 4});
    map.setTile({14, 9, 9}, VectorPayload(14, 9, 9, 99));
    auto retried = std::make_shared<Recorder>();
    service->requestTile(Coords(14, 9, 9), retried);
    REQUIRE(waitFinished({retried.get()}));
    CHECK(retried->statuses() == std::vector<int>{3, 1});
    CHECK(map.requestCount({14, 9, 9}) == 2);
  }

  SUBCASE("a reply failed as a whole fails every tile and marks none") {
    // A nonzero response code fails the whole reply; after resetting it to 0 the tile is fetched
    // normally, so nothing from the failed reply was remembered.
    map.setResponseCode(3);
    map.setTile({14, 8, 8}, VectorPayload(14, 8, 8, 88));
    auto failed = std::make_shared<Recorder>();
    service->requestTile(Coords(14, 8, 8), failed);
    REQUIRE(waitFinished({failed.get()}));
    CHECK(failed->statuses() == std::vector<int>{3, 4});
    map.setResponseCode(0);
    auto retried = std::make_shared<Recorder>();
    service->requestTile(Coords(14, 8, 8), retried);
    REQUIRE(waitFinished({retried.get()}));
    // Adds the recorder's text and the batch count to the report if the next check fails.
    INFO("heard ", retried->text(), "; batches ", map.batches().size());
    CHECK(retried->statuses() == std::vector<int>{3, 1});
  }
}

TEST_CASE_FIXTURE(TileServiceFixture, "Prefetched tiles reach the disk but not memory") {
  auto service = vectorService();
  map.setTile({14, 3, 3}, VectorPayload(14, 3, 3, 33));
  auto prefetch = std::make_shared<Recorder>();
  // kFetchTypePrefetch is sent as fetch type 12, checked on the recorded batch below.
  service->prefetchTile(Coords(14, 3, 3), KRVBRAIDTileService::kFetchTypePrefetch, prefetch);
  REQUIRE(waitFinished({prefetch.get()}));
  CHECK(prefetch->statuses() == std::vector<int>{3, 1});
  CHECK_FALSE(service->tileFromMemCache(Coords(14, 3, 3), false));
  REQUIRE(service->waitForWorkQueueWithTimeout(20));
  CHECK(tileservice_test::Load(*service->tileDataCache(), Coords(14, 3, 3)).found);
  REQUIRE(map.batches().size() == 1);
  CHECK(map.batches()[0].fetchType == 12);

  // Caches only: from disk now, and a miss without the network.
  auto cached = std::make_shared<Recorder>();
  // Cache-only requests: the stored tile comes from disk, the unknown one fails, and no new batch
  // reaches the server.
  service->requestCachedTile(Coords(14, 3, 3), cached);
  auto absent = std::make_shared<Recorder>();
  service->requestCachedTile(Coords(14, 9, 9), absent);
  REQUIRE(waitFinished({cached.get(), absent.get()}));
  CHECK(cached->statuses() == std::vector<int>{1});
  CHECK(absent->statuses() == std::vector<int>{4});
  CHECK(map.batches().size() == 1);
}

TEST_CASE_FIXTURE(TileServiceFixture, "An image tile at zoom z travels as z + 1 with edge 256") {
  auto type = KRVTileTypeSatellite();
  auto service = started(KRVImageMapTileService::create(
      connection, KRVSystemClock::create(), startedCache(static_cast<int32_t>(type->tileFlags())),
      nullptr, 32, 0, type, 1));
  // The server holds the tile under zoom 15, where the shifted request for zoom 14 looks for it.
  map.setTile({15, 10, 20}, platform::Data::fromString("image bytes"));
  auto recorder = std::make_shared<Recorder>();
  service->requestTile(Coords(14, 10, 20), recorder);
  REQUIRE(waitFinished({recorder.get()}));
  CHECK(recorder->statuses() == std::vector<int>{3, 1});
  auto image = std::dynamic_pointer_cast<KRVImageTile>(recorder->finalTile());
  REQUIRE(image);
  CHECK(image->tileEdgeLength() == 256);
  // The tile reports the requested zoom 14, not the wire zoom 15.
  CHECK(image->coords()->zoom() == 14);
  auto batches = map.batches();
  REQUIRE(batches.size() == 1);
  CHECK(batches[0].tileSize == 256);
  REQUIRE(batches[0].tiles.size() == 1);
  CHECK(batches[0].tiles[0].key == MapTileTestServer::WireKey{15, 10, 20});
}

}  // namespace map_tile_service_cases
