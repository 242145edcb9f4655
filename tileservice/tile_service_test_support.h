/*
 * Test scaffolding for driving a vector map tile service end to end. Recorder captures every
 * callback a target receives, and helpers build vector tile payloads and read big-endian fields
 * from reply bytes. TileServiceFixture loads the cipher key and installs the map tile handler on
 * the test server. It builds started services over freshly started disk caches and keeps each one
 * so that its destructor can wait for their work queues. Tests then pump the main run loop until
 * each recorder has heard a final status.
 */
#pragma once

// Test support (included by tests only): a tile service over a real disk cache and the real
// connection to the local BRAID server, whose request 108 the map tile server answers.

#include <doctest/doctest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/system_clock.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "services/braid_connection_test_support.h"
#include "tiles/vector_tile_test_support.h"
#include "tileservice/cache_test_support.h"
#include "tileservice/map_tile_test_server.h"
#include "tileservice/persistent_tile_data_cache.h"
#include "tileservice/tile_cipher_keys.h"
#include "tileservice/tile_crypt.h"
#include "tileservice/vector_map_tile_service.h"

namespace tileservice_test {

using krvcore::cachestorage::KRVTileCrypt;

// What one target heard, in order.
class Recorder : public KRVTileServiceTarget {
 public:
  struct Call {
    KRVTileRequestStatus status;
    std::shared_ptr<KRVTile> tile;
  };
  void tileService(KRVTileService&, const std::shared_ptr<const KRVTileCoords>&,
                   KRVTileRequestStatus status, const std::shared_ptr<KRVTile>& tile,
                   const KRVTileList&) override {
    std::lock_guard lock(mutex_);
    // Appends under the lock because callbacks can arrive from the service's own threads while the
    // test reads.
    calls_.push_back({status, tile});
  }
  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so callers iterate a snapshot without holding the lock.
    return calls_;
  }
  std::vector<int> statuses() const {
    std::vector<int> out;
    for (const auto& call : calls()) out.push_back(static_cast<int>(call.status));
    return out;
  }
  // "3 1": for messages.
  std::string text() const {
    std::string out;
    for (int status : statuses()) out += (out.empty() ? "" : " ") + std::to_string(status);
    return out;
  }
  bool finished() const {
    for (const auto& call : calls()) {
      int status = static_cast<int>(call.status);
      // Statuses 1, 4 and 5 count as final. Once any of them has been heard the recorder is
      // finished, whatever follows.
      if (status == 1 || status == 4 || status == 5) return true;
    }
    return false;
  }
  std::shared_ptr<KRVTile> finalTile() const {
    auto all = calls();
    // This is the tile of the last call, which is null when that call carried no tile.
    return all.empty() ? nullptr : all.back().tile;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
};

// A small vector tile whose major epoch names it.
inline platform::Data VectorPayload(int32_t zoom, int32_t x, int32_t y, int32_t name) {
  auto tile = KRVx_TVBCClientVectorTile::message();
  tile->coords()->setZoom(zoom);
  tile->coords()->setX(x);
  tile->coords()->setY(y);
  tile->setTileOptions(vector_tile_test::Options(1, 1));
  // Tests tell which payload a reply came from by reading this major epoch back from the decoded
  // tile.
  tile->setMajorEpoch(static_cast<uint32_t>(name));
  return tileservice_test::VectorTilePayload(*tile);
}

inline int32_t BigEndianInt(const platform::Data& data, size_t offset) {
  // Precondition: data holds at least offset + 4 bytes. Example: the bytes 00 00 01 02 give 258.
  const uint8_t* b = data.bytes() + offset;
  return static_cast<int32_t>((uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) |
                              (uint32_t{b[2]} << 8) | uint32_t{b[3]});
}

struct TileServiceFixture : services_test::ConnectionFixture, tileservice_test::CacheStoreFixture {
  TileServiceFixture() {
    // The key is loaded before any service exists so that every decode the tests cause can
    // decipher tiles.
    KRVTileCrypt::LoadKey(KRVx_rwv_k2_bin, KRVx_rwv_k2_bin_len);
    map.install(server);
  }
  ~TileServiceFixture() {
    // CHECK records a failure without throwing, so every kept service is waited on even if an
    // earlier one times out.
    for (auto& service : services) CHECK(service->waitForWorkQueueWithTimeout(20));
  }

  std::shared_ptr<KRVPersistentTileDataCache> startedCache(int32_t type) {
    // The cache is created with both limits at 0 and no timing clock. Await blocks until its
    // start-up handler runs, and the result must be true.
    auto cache = KRVPersistentTileDataCache::create(descriptor(), type, 0, 0, nullptr);
    CHECK(tileservice_test::Await(
              *cache, [&](auto done) { cache->startWithCompletionHandler(done); }) == true);
    return cache;
  }
  // A vector service over a fresh cache on the "Tiles" store, started.
  std::shared_ptr<KRVVectorMapTileService> vectorService(uint64_t memCacheSize = 32,
                                                         uint32_t serviceFlags = 0) {
    auto type = KRVTileTypeBase();
    // No offline cache and no style table service are given, so the service's requests never use
    // global styles.
    auto service = KRVVectorMapTileService::create(
        connection, KRVSystemClock::create(), startedCache(static_cast<int32_t>(type->tileFlags())),
        nullptr, memCacheSize, nullptr, serviceFlags, type);
    return started(service);
  }
  // Waits for the whole start-up: its last step posts the notification on the main queue.
  template <typename Service>
  std::shared_ptr<Service> started(std::shared_ptr<Service> service) {
    // The service is kept before waiting, so the destructor still waits on it when the REQUIRE
    // below fails.
    services.push_back(service);
    std::atomic<bool> initialized = false;
    auto center = platform::NotificationCenter::defaultCenter();
    // The observer only listens for this service as sender. It sets an atomic flag that the
    // run-loop predicate polls.
    auto token = center->addObserver(kKRVTileServiceCacheWasInitialized, service.get(), nullptr,
                                     [&](const platform::Notification&) { initialized = true; });
    bool done = platform::RunLoop::main()->runUntil([&] { return initialized.load(); }, 20);
    // The observer is removed before REQUIRE can throw, because its callback captures the local
    // flag by reference.
    center->removeObserver(token);
    REQUIRE(done);
    return service;
  }
  // Pumps the main run loop (where the connection starts its POSTs) until every recorder heard
  // a final status.
  bool waitFinished(const std::vector<const Recorder*>& recorders) {
    return platform::RunLoop::main()->runUntil(
        [&] {
          // runUntil returns false if the limit passes before every recorder has heard a final
          // status.
          return std::all_of(recorders.begin(), recorders.end(),
                             [](const Recorder* r) { return r->finished(); });
        },
        20);
  }

  MapTileTestServer map;
  std::vector<std::shared_ptr<KRVBRAIDTileService>> services;
};

}  // namespace tileservice_test
