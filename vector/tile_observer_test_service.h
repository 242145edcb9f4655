/*
 * Lets a test drive a tile consumer step by step. requestCachedTile answers at once, while
 * requestTile only records the request; Answer later calls the target from whatever thread the
 * test runs on. One mutex guards every list and log, and it is always released before a target is
 * called, so a target may request or cancel from inside its callback. Tests check what was asked,
 * and in which order, through the "zoom/x/y" logs.
 */
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/system_clock.h"
#include "tiles/image_tile.h"
#include "tiles/tile_service.h"
#include "tiles/tile_type_expirations.h"

// A tile service for tests, scripted by the test: cache-only look-ups answer at once from its
// memory (status 1), from its not-found list (5) or as a miss (4); network requests wait in a
// list until the test answers them, as a server would, on the caller's thread.
class ScriptedTileService : public KRVTileService,
                            public std::enable_shared_from_this<ScriptedTileService> {
 public:
  using Coords = std::shared_ptr<const KRVTileCoords>;
  // A network request still waiting for its final answer. The target is held weakly, so a waiting
  // request does not keep its target alive; a target that is gone makes Answer report false.
  struct Request {
    Coords coords;
    std::weak_ptr<KRVTileServiceTarget> target;
  };

  // expirations may be null; expirations() hands it out as it is.
  explicit ScriptedTileService(std::shared_ptr<KRVTileType> type,
                               std::shared_ptr<const KRVTileTypeExpirations> expirations = nullptr)
      : type_(std::move(type)), expirations_(std::move(expirations)) {}

  // An image tile of the service's type, validated now.
  std::shared_ptr<KRVImageTile> MakeTile(const Coords& coords) const {
    // Stamped with clock_'s current time, the same clock that timingClock() hands out.
    return std::make_shared<KRVImageTile>(coords, 1, 256, platform::Data(), type_, false,
                                          clock_->currentTimeMillis());
  }
  // Appends rather than replaces; requestCachedTile scans every entry and keeps the last match, so
  // a later put for the same coordinates wins.
  void PutInMemory(const Coords& coords, std::shared_ptr<KRVTile> tile) {
    std::lock_guard<std::mutex> guard(mutex_);
    memory_.emplace_back(coords, std::move(tile));
  }
  // Takes effect only when no in-memory tile matches, because a found tile overrides the status in
  // requestCachedTile.
  void MarkNotFound(const Coords& coords) {
    std::lock_guard<std::mutex> guard(mutex_);
    notFound_.push_back(coords);
  }
  // Answers the oldest open network request for the coordinates; false when there is none.
  bool Answer(const Coords& coords, KRVTileRequestStatus status,
              std::shared_ptr<KRVTile> tile = nullptr) {
    std::shared_ptr<KRVTileServiceTarget> target;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      // Scans from the front, so of two open requests for the same coordinates the older is
      // answered first.
      for (auto it = open_.begin(); it != open_.end(); ++it) {
        if (!it->coords->isEqual(coords.get())) continue;
        target = it->target.lock();
        // Any other status leaves the request open, so a later Answer can still reach it.
        const bool final = status == KRVTileRequestStatus::kTile ||
                           status == KRVTileRequestStatus::kFailed ||
                           status == KRVTileRequestStatus::kNotFound;
        // The break right after the erase keeps the erased iterator from being used again.
        if (final) open_.erase(it);
        break;
      }
    }
    // Also false when the request was found but its target is already destroyed; a final status
    // has still removed that request.
    if (!target) return false;
    // Called after the lock is released, because mutex_ is not recursive and the target may call
    // requestTile or cancelCallback from here.
    target->tileService(*this, coords, status, tile, {});
    return true;
  }
  std::vector<std::string> NetworkRequests() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return networkLog_;
  }
  std::vector<std::string> CacheLookups() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return cacheLog_;
  }
  size_t OpenRequests() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return open_.size();
  }

  // KRVTileService.
  void requestTile(const Coords& coords,
                   const std::shared_ptr<KRVTileServiceTarget>& target) override {
    // Only records the request; the target hears nothing until the test calls Answer.
    std::lock_guard<std::mutex> guard(mutex_);
    networkLog_.push_back(Name(coords));
    open_.push_back({coords, target});
  }
  void requestCachedTile(const Coords& coords,
                         const std::shared_ptr<KRVTileServiceTarget>& target) override {
    std::shared_ptr<KRVTile> tile;
    // With neither a stored tile nor a not-found mark, the target hears kFailed.
    KRVTileRequestStatus status = KRVTileRequestStatus::kFailed;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      cacheLog_.push_back(Name(coords));
      for (const auto& [c, t] : memory_) {
        if (c->isEqual(coords.get())) tile = t;
      }
      for (const auto& c : notFound_) {
        if (c->isEqual(coords.get())) status = KRVTileRequestStatus::kNotFound;
      }
    }
    // A stored tile wins over a not-found mark for the same coordinates.
    if (tile) status = KRVTileRequestStatus::kTile;
    // Answered synchronously on the caller's thread, with the lock already released.
    target->tileService(*this, coords, status, tile, {});
  }
  void cancelCallback(const KRVTileServiceTarget* target) override {
    std::lock_guard<std::mutex> guard(mutex_);
    // Requests whose target has already expired lock to null, so they are never matched here and
    // still count in OpenRequests.
    std::erase_if(open_, [&](const Request& r) { return r.target.lock().get() == target; });
  }
  const std::shared_ptr<KRVTimingClock>& timingClock() const override { return clock_; }
  std::shared_ptr<const KRVTileTypeExpirations> expirations() const override {
    return expirations_;
  }
  const std::shared_ptr<KRVTileType>& serverTileType() const override { return type_; }

  // The format of both logs; for example zoom 3, x 5, y 2 gives "3/5/2".
  static std::string Name(const Coords& c) {
    return std::to_string(c->zoom()) + "/" + std::to_string(c->x()) + "/" + std::to_string(c->y());
  }

 private:
  std::shared_ptr<KRVTileType> type_;
  std::shared_ptr<const KRVTileTypeExpirations> expirations_;
  std::shared_ptr<KRVTimingClock> clock_ = KRVSystemClock::create();
  // Mutable so that the const readers can lock it.
  mutable std::mutex mutex_;
  std::vector<std::pair<Coords, std::shared_ptr<KRVTile>>> memory_;
  std::vector<Coords> notFound_;
  std::vector<Request> open_;
  std::vector<std::string> networkLog_;
  std::vector<std::string> cacheLog_;
};
