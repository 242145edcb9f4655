/*
 * Holds one caller's tile request and delivers its status callbacks to a weakly held target, at
 * most one progress call and one final call. Duplicates for the same coordinates hang off the head
 * through next_, and addDuplicate folds their fetch types into the head's aggregate. Cancelling
 * clears the target under the request's lock. saveAndClearCallback parks the target in a second
 * slot, so a forced failure can still reach the caller when invokeCallback is asked to use the
 * saved slot.
 */
#include "tileservice/tile_request.h"

#include <algorithm>
#include <cstdio>

void KRVTileServiceInvokeCallback(const std::shared_ptr<KRVTileServiceTarget>& target,
                                  KRVTileService& service,
                                  const std::shared_ptr<const KRVTileCoords>& coords,
                                  KRVTileRequestStatus status, const std::shared_ptr<KRVTile>& tile,
                                  const KRVTileList& diffTiles) {
  // An expired or cleared target arrives here as null, and then no call is made.
  if (!target) return;
  target->tileService(service, coords, status, tile, diffTiles);
}

KRVTileRequest::KRVTileRequest(std::shared_ptr<const KRVTileCoords> coords, int32_t fetchType,
                               std::weak_ptr<KRVTileServiceTarget> target)
    : coords_(std::move(coords)),
      fetchType_(fetchType),
      aggregateFetchType_(fetchType),
      target_(std::move(target)) {}

void KRVTileRequest::addDuplicate(const std::shared_ptr<KRVTileRequest>& request) {
  // The new request takes over the existing chain before becoming next_, so a chain A→B that gains
  // C becomes A→C→B.
  request->next_ = std::move(next_);
  next_ = request;
  if (aggregateFetchType_ != 1) {
    // Example: an aggregate of 3 and a duplicate of 2 give 2, and a later duplicate of 5 leaves it
    // at 2.
    aggregateFetchType_ = std::min(aggregateFetchType_, request->fetchType_);
  }
}

bool KRVTileRequest::hasTarget(const KRVTileServiceTarget* target) const {
  std::lock_guard lock(mutex_);
  auto live = target_.lock();
  return live && live.get() == target;
}

void KRVTileRequest::clearCallback() {
  std::lock_guard lock(mutex_);
  target_.reset();
}

void KRVTileRequest::saveAndClearCallback() {
  std::lock_guard lock(mutex_);
  savedTarget_ = std::move(target_);
  target_.reset();
}

void KRVTileRequest::invokeCallback(KRVTileService& service, KRVTileRequestStatus status,
                                    const std::shared_ptr<KRVTile>& tile, bool useSavedCallback) {
  std::lock_guard lock(mutex_);
  // The slot is chosen by reference so that the reset after a final status clears whichever slot
  // was used.
  std::weak_ptr<KRVTileServiceTarget>& slot = useSavedCallback ? savedTarget_ : target_;
  std::shared_ptr<KRVTileServiceTarget> target = slot.lock();
  // A missing target returns before either flag is touched, so a later call through the other slot
  // can still deliver.
  if (!target) return;
  if (status == KRVTileRequestStatus::kTileWhileRefreshing ||
      status == KRVTileRequestStatus::kRequestSent) {
    // Statuses 2 and 3 share one flag, so after either one, or after any final status, further
    // progress calls are dropped.
    if (calledToSayMakingServerRequest_ || calledToComplete_) return;
    calledToSayMakingServerRequest_ = true;
  } else {
    if (calledToComplete_) return;
    calledToComplete_ = true;
  }
  KRVTileServiceInvokeCallback(target, service, coords_, status, tile, {});
  // Only a final status releases the target. After a progress call the slot stays filled for the
  // final status still to come.
  if (calledToComplete_) slot.reset();
}

std::string KRVTileRequest::description() const {
  char address[32];
  std::snprintf(address, sizeof(address), "%p", static_cast<const void*>(this));
  std::lock_guard lock(mutex_);
  char target[32];
  std::snprintf(target, sizeof(target), "%p", static_cast<const void*>(target_.lock().get()));
  return std::string("KRVTileRequest ") + address + ": coords:" + coords_->stringValue() +
         " target:" + target;
}
