#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tiles/tile_service.h"

class KRVTileRequestCoordinator;

// One request through the coordinator. It stands between the tile service and the caller: it
// hears the tile service's answers, frees its slot on a final one, and forwards each answer to
// the caller unless the caller has dropped the request.
class KRVTileRequestCoordinatorContext
    : public KRVTileServiceTarget,
      public std::enable_shared_from_this<KRVTileRequestCoordinatorContext> {
 public:
  KRVTileRequestCoordinatorContext(std::weak_ptr<KRVTileRequestCoordinator> coordinator,
                                   std::shared_ptr<const KRVTileCoords> coords,
                                   std::shared_ptr<KRVTileService> tileService,
                                   std::weak_ptr<KRVTileServiceTarget> target,
                                   bool scrubTileParams);

  // Asks the tile service, without the request parameters when scrubbing.
  void sendRequest();
  // Later answers are no longer forwarded.
  void cancel();
  // The tile service's answer: 1, 4 and 5 are final and free the slot before the answer is
  // forwarded with the coordinates as the caller gave them.
  void tileService(KRVTileService& service, const std::shared_ptr<const KRVTileCoords>& coords,
                   KRVTileRequestStatus status, const std::shared_ptr<KRVTile>& tile,
                   const KRVTileList& diffTiles) override;

  const std::shared_ptr<const KRVTileCoords>& coords() const { return coords_; }
  const std::shared_ptr<KRVTileService>& tileService() const { return tileService_; }
  // "KRVTileRequestCoordinatorContext 0x…: coords=…"
  std::string description() const;

 private:
  const std::shared_ptr<const KRVTileCoords> coords_;
  const std::shared_ptr<KRVTileService> tileService_;
  const bool scrubParams_;
  // Guards the coordinator reference and the caller between cancel and the answers.
  mutable std::mutex mutex_;
  std::weak_ptr<KRVTileRequestCoordinator> coordinator_;
  std::weak_ptr<KRVTileServiceTarget> target_;
};

// Limits how many tile requests that may reach the network are open at once, across every map
// view and tile type of the process. Requests wait first in, first out; the oldest starts when a
// slot is free, and a slot is freed only by a final answer (1, 4 or 5), so nothing times out
// here: every tile service gives each request a final answer. The coordinator never calls a tile
// service or a caller while holding its lock, so a tile service may answer from inside
// requestTile and callers may hold locks of their own while they ask.
class KRVTileRequestCoordinator : public std::enable_shared_from_this<KRVTileRequestCoordinator> {
  struct Passkey {};

 public:
  static std::shared_ptr<KRVTileRequestCoordinator> create(uint64_t requestMax);
  KRVTileRequestCoordinator(Passkey, uint64_t requestMax);

  // Queues the request and starts what fits; the caller keeps the context to drop it. The
  // target is held weakly.
  std::shared_ptr<KRVTileRequestCoordinatorContext> requestTileCoords(
      std::shared_ptr<const KRVTileCoords> coords, std::shared_ptr<KRVTileService> tileService,
      const std::shared_ptr<KRVTileServiceTarget>& target, bool scrubTileParams = false);
  // A waiting request leaves the queue at once; one in flight keeps its slot until its final
  // answer. Neither is forwarded anything afterwards.
  void dropRequest(const std::shared_ptr<KRVTileRequestCoordinatorContext>& context);
  // From a context that heard its final answer.
  void requestFinished(const KRVTileRequestCoordinatorContext* context);

  uint64_t max() const { return max_; }
  size_t inFlightCount() const;
  size_t waitingCount() const;
  // "KRVTileRequestCoordinator 0x…: max=16, inflight=…, waiting=…"
  std::string description() const;

 private:
  // Under the lock: moves the oldest waiting contexts into the free slots and hands them back,
  // to be sent after unlocking.
  std::vector<std::shared_ptr<KRVTileRequestCoordinatorContext>> takeRequestsToStart();
  static void send(const std::vector<std::shared_ptr<KRVTileRequestCoordinatorContext>>& contexts);

  const uint64_t max_;
  mutable std::mutex mutex_;
  std::deque<std::shared_ptr<KRVTileRequestCoordinatorContext>> pendingRequests_;
  std::vector<std::shared_ptr<KRVTileRequestCoordinatorContext>> inFlightRequests_;
};
