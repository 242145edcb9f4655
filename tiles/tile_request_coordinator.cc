/*
 * Throttles tile requests. Each request becomes a context that waits in a first-in, first-out
 * queue until fewer than the maximum are in flight; the context then asks the tile service with
 * itself as the target. The context relays the service's answers to the caller and, on a final
 * status, calls requestFinished, which removes it from the in-flight list and starts the next
 * waiting ones. The coordinator's lock guards both lists and each context's lock guards its two
 * weak references. Neither lock is held while the other is taken, or while a service or caller is
 * called.
 */
#include "tiles/tile_request_coordinator.h"

#include <algorithm>
#include <cstdio>

namespace {

// Statuses 1, 4 and 5 end a request. Statuses 2 and 3 may be followed by more answers, so they
// neither free a slot nor clear the target.
bool IsFinal(KRVTileRequestStatus status) {
  return status == KRVTileRequestStatus::kTile || status == KRVTileRequestStatus::kFailed ||
         status == KRVTileRequestStatus::kNotFound;
}

std::string PointerText(const void* pointer) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%p", pointer);
  return buffer;
}

}  // namespace

// ---- The context ----

KRVTileRequestCoordinatorContext::KRVTileRequestCoordinatorContext(
    std::weak_ptr<KRVTileRequestCoordinator> coordinator,
    std::shared_ptr<const KRVTileCoords> coords, std::shared_ptr<KRVTileService> tileService,
    std::weak_ptr<KRVTileServiceTarget> target, bool scrubTileParams)
    : coords_(std::move(coords)),
      tileService_(std::move(tileService)),
      scrubParams_(scrubTileParams),
      coordinator_(std::move(coordinator)),
      target_(std::move(target)) {}

void KRVTileRequestCoordinatorContext::sendRequest() {
  std::shared_ptr<const KRVTileCoords> coords = coords_;
  // Only the copy sent to the service loses its parameters; coords_ keeps them and is what the
  // caller is handed back.
  if (scrubParams_ && coords_->requestParams()) {
    coords = std::make_shared<KRVTileCoords>(coords_->zoom(), coords_->x(), coords_->y());
  }
  tileService_->requestTile(coords, shared_from_this());
}

void KRVTileRequestCoordinatorContext::cancel() {
  std::lock_guard lock(mutex_);
  // Clears only the target. The coordinator reference stays, so a request already in flight still
  // frees its slot on its final answer.
  target_.reset();
}

void KRVTileRequestCoordinatorContext::tileService(
    KRVTileService& service, const std::shared_ptr<const KRVTileCoords>&,
    KRVTileRequestStatus status, const std::shared_ptr<KRVTile>& tile,
    const KRVTileList& diffTiles) {
  // The coordinator lets go of this context when it frees the slot.
  auto self = shared_from_this();
  const bool final = IsFinal(status);
  if (final) {
    std::shared_ptr<KRVTileRequestCoordinator> coordinator;
    {
      std::lock_guard lock(mutex_);
      // Taking and clearing the coordinator under the lock lets only the first final answer free a
      // slot; a repeated final answer finds it empty.
      coordinator = coordinator_.lock();
      coordinator_.reset();
    }
    // The next waiting request starts before this answer is forwarded.
    if (coordinator) coordinator->requestFinished(this);
  }
  std::shared_ptr<KRVTileServiceTarget> target;
  {
    std::lock_guard lock(mutex_);
    target = target_.lock();
    if (final) target_.reset();
  }
  // The caller hears the coordinates it asked with, request parameters included.
  if (target) target->tileService(service, coords_, status, tile, diffTiles);
}

std::string KRVTileRequestCoordinatorContext::description() const {
  return "KRVTileRequestCoordinatorContext " + PointerText(this) +
         ": coords=" + coords_->stringValue();
}

// ---- The coordinator ----

std::shared_ptr<KRVTileRequestCoordinator> KRVTileRequestCoordinator::create(uint64_t requestMax) {
  // The factory leaves the coordinator owned by a shared_ptr, which weak_from_this in
  // requestTileCoords needs. Without that owner, contexts would hold an empty coordinator
  // reference and never free a slot.
  return std::make_shared<KRVTileRequestCoordinator>(Passkey{}, requestMax);
}

KRVTileRequestCoordinator::KRVTileRequestCoordinator(Passkey, uint64_t requestMax)
    : max_(requestMax) {
  // Caps the up-front reservation at 1024 entries, so a very large maximum allocates nothing huge;
  // the vector still grows past that if needed.
  inFlightRequests_.reserve(static_cast<size_t>(std::min<uint64_t>(requestMax, 1024)));
}

std::shared_ptr<KRVTileRequestCoordinatorContext> KRVTileRequestCoordinator::requestTileCoords(
    std::shared_ptr<const KRVTileCoords> coords, std::shared_ptr<KRVTileService> tileService,
    const std::shared_ptr<KRVTileServiceTarget>& target, bool scrubTileParams) {
  auto context = std::make_shared<KRVTileRequestCoordinatorContext>(
      weak_from_this(), std::move(coords), std::move(tileService), target, scrubTileParams);
  std::vector<std::shared_ptr<KRVTileRequestCoordinatorContext>> toStart;
  {
    std::lock_guard lock(mutex_);
    pendingRequests_.push_back(context);
    toStart = takeRequestsToStart();
  }
  // Sending waits until the lock is released because a service may answer inside requestTile and
  // reenter requestFinished, which takes this same lock.
  send(toStart);
  return context;
}

void KRVTileRequestCoordinator::dropRequest(
    const std::shared_ptr<KRVTileRequestCoordinatorContext>& context) {
  if (!context) return;
  {
    std::lock_guard lock(mutex_);
    // That very context: another one for equal coordinates keeps waiting.
    auto found = std::find(pendingRequests_.begin(), pendingRequests_.end(), context);
    // A context already in flight is not in this queue, so it keeps its slot.
    if (found != pendingRequests_.end()) pendingRequests_.erase(found);
  }
  context->cancel();
}

void KRVTileRequestCoordinator::requestFinished(const KRVTileRequestCoordinatorContext* context) {
  std::vector<std::shared_ptr<KRVTileRequestCoordinatorContext>> toStart;
  {
    std::lock_guard lock(mutex_);
    // Matched by raw address because the context passes this. Erasing may drop the coordinator's
    // owning reference, which the context's own self keeps alive for the rest of its answer.
    auto found = std::find_if(inFlightRequests_.begin(), inFlightRequests_.end(),
                              [context](const auto& entry) { return entry.get() == context; });
    if (found != inFlightRequests_.end()) inFlightRequests_.erase(found);
    toStart = takeRequestsToStart();
  }
  send(toStart);
}

std::vector<std::shared_ptr<KRVTileRequestCoordinatorContext>>
KRVTileRequestCoordinator::takeRequestsToStart() {
  std::vector<std::shared_ptr<KRVTileRequestCoordinatorContext>> toStart;
  // Caller holds mutex_. Example: with max 16, 15 in flight after a finish and 2 waiting, one
  // moves, leaving 16 in flight and 1 waiting. Contexts count as in flight before they are sent.
  while (!pendingRequests_.empty() && inFlightRequests_.size() < max_) {
    toStart.push_back(pendingRequests_.front());
    pendingRequests_.pop_front();
    inFlightRequests_.push_back(toStart.back());
  }
  return toStart;
}

void KRVTileRequestCoordinator::send(
    const std::vector<std::shared_ptr<KRVTileRequestCoordinatorContext>>& contexts) {
  for (const auto& context : contexts) context->sendRequest();
}

size_t KRVTileRequestCoordinator::inFlightCount() const {
  std::lock_guard lock(mutex_);
  return inFlightRequests_.size();
}

size_t KRVTileRequestCoordinator::waitingCount() const {
  std::lock_guard lock(mutex_);
  return pendingRequests_.size();
}

std::string KRVTileRequestCoordinator::description() const {
  std::lock_guard lock(mutex_);
  return "KRVTileRequestCoordinator " + PointerText(this) + ": max=" + std::to_string(max_) +
         ", inflight=" + std::to_string(inFlightRequests_.size()) +
         ", waiting=" + std::to_string(pendingRequests_.size());
}
