#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "tiles/tile_service.h"

// Makes one tile callback: nothing when the target is gone.
void KRVTileServiceInvokeCallback(const std::shared_ptr<KRVTileServiceTarget>& target,
                                  KRVTileService& service,
                                  const std::shared_ptr<const KRVTileCoords>& coords,
                                  KRVTileRequestStatus status, const std::shared_ptr<KRVTile>& tile,
                                  const KRVTileList& diffTiles);

// One caller's request for the tile at some coordinates. Requests for equal coordinates form a
// chain behind the first (the head the service registered): head, newest duplicate, …, oldest.
// The target is held weakly; the request's own lock guards the callback and the two delivery
// flags, and every callback is made holding it, so cancelling waits for a callback in progress.
class KRVTileRequest {
 public:
  KRVTileRequest(std::shared_ptr<const KRVTileCoords> coords, int32_t fetchType,
                 std::weak_ptr<KRVTileServiceTarget> target);

  const std::shared_ptr<const KRVTileCoords>& tileCoords() const { return coords_; }
  int32_t fetchType() const { return fetchType_; }
  // Read and changed under the service's lock only.
  int32_t aggregateFetchType() const { return aggregateFetchType_; }
  int32_t perTileEpoch() const { return perTileEpoch_; }
  void setPerTileEpoch(int32_t epoch) { perTileEpoch_ = epoch; }
  int32_t dataVersion() const { return dataVersion_; }
  void setDataVersion(int32_t version) { dataVersion_ = version; }
  bool forcedToFail() const { return forcedToFail_; }
  void setForcedToFail(bool forced) { forcedToFail_ = forced; }

  // Under the service's lock: links the request right behind this head; unless the head already
  // travels as on-screen (1), its aggregate fetch type becomes the smaller of the two.
  void addDuplicate(const std::shared_ptr<KRVTileRequest>& request);
  const std::shared_ptr<KRVTileRequest>& nextDuplicate() const { return next_; }

  bool hasTarget(const KRVTileServiceTarget* target) const;
  void clearCallback();
  // Moves the callback aside, for a forced failure that tells the caller at once.
  void saveAndClearCallback();
  // A request hears at most one of statuses 2 and 3, and at most one final status, never
  // followed by anything.
  void invokeCallback(KRVTileService& service, KRVTileRequestStatus status,
                      const std::shared_ptr<KRVTile>& tile, bool useSavedCallback = false);

  std::string description() const;

 private:
  const std::shared_ptr<const KRVTileCoords> coords_;
  const int32_t fetchType_;
  int32_t aggregateFetchType_;
  int32_t perTileEpoch_ = -1;
  int32_t dataVersion_ = 0;
  bool forcedToFail_ = false;
  std::shared_ptr<KRVTileRequest> next_;

  mutable std::recursive_mutex mutex_;
  std::weak_ptr<KRVTileServiceTarget> target_;
  std::weak_ptr<KRVTileServiceTarget> savedTarget_;
  bool calledToSayMakingServerRequest_ = false;
  bool calledToComplete_ = false;
};
