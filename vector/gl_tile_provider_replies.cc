// The tile service's answers and the road of a model tile into the GL tile cache: make the
// drawable tile, build its entities on the foreground queue, store it, or fail and tombstone.

#include <exception>

#include "base/internal_report.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/time_source.h"
#include "renderer/gl_context_pool.h"
#include "vector/gl_tile_provider.h"

using Status = KRVTileRequestStatus;

namespace {

const char* ExceptionText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace

void KRVGLTileProvider::tileServiceCachedCoords(KRVTileService&, const Coords& coords,
                                                Status status,
                                                const std::shared_ptr<KRVTile>& tile,
                                                const KRVTileList& diffTiles) {
  bool wanted;
  bool bump = false;
  {
    std::lock_guard guard(lock_);
    wanted = coordsNeeded_.count(coords) != 0;
    switch (status) {
      case Status::kTile:
        break;
      case Status::kTileWhileRefreshing:
      case Status::kRequestSent:
        coordsNeeded_.erase(coords);
        markDead(coords, true);
        break;
      case Status::kFailed:
        if (!wanted) return;
        if (blockNetworkFetches_) {
          // While fetches wait (no style tables yet) a miss cannot go on to the network. The
          // coordinates are not dead for that: they wait, missing on screen, until fetches
          // resume.
          coordsNeeded_.erase(coords);
          awaitingNetworkFetches_.insert(coords);
          bump = true;
          break;
        }
        requestFromCoordinator(coords);
        return;
      case Status::kNotFound:
        coordsNeeded_.erase(coords);
        markDead(coords, true);
        if (wanted) {
          if (tileFallbackForDeadCoords_) findOrRequestParentForCoords(coords, nullptr);
          bump = true;
        }
        break;
    }
  }
  if (bump) bumpProviderState();
  if (!wanted || status == Status::kNotFound || status == Status::kFailed) return;
  addTileToGLTileCache(tile, diffTiles, coords, tileServiceForTileCoords(coords), false,
                       status != Status::kTile);
}

void KRVGLTileProvider::tileServiceRequestedCoords(KRVTileService&, const Coords& coords,
                                                   Status status,
                                                   const std::shared_ptr<KRVTile>& tile,
                                                   const KRVTileList& diffTiles) {
  handleNetworkAnswer(coords, status, tile, diffTiles, false);
}

void KRVGLTileProvider::tileServicePrefetchCoords(KRVTileService&, const Coords& coords,
                                                  Status status,
                                                  const std::shared_ptr<KRVTile>& tile,
                                                  const KRVTileList& diffTiles) {
  handleNetworkAnswer(coords, status, tile, diffTiles, true);
}

// The answers of requests that may reach the network: through the coordinator or prefetched.
void KRVGLTileProvider::handleNetworkAnswer(const Coords& coords, Status status,
                                            const std::shared_ptr<KRVTile>& tile,
                                            const KRVTileList& diffTiles, bool prefetch) {
  if (status == Status::kRequestSent) return;
  {
    std::lock_guard guard(lock_);
    const bool wanted = prefetch ? prefetchCoordsNeeded_.count(coords) != 0
                                 : coordsNeeded_.count(coords) != 0;
    if (!wanted) {
      // A tile that nobody waits for any more is not kept.
      if (!prefetch) tileCache_->removeObjectForKey({coords});
      return;
    }
  }
  if (status == Status::kTile || status == Status::kTileWhileRefreshing) {
    bool released;
    {
      // The server answers again: whatever failed before is asked for at once.
      std::lock_guard guard(lock_);
      retries_.forget(coords);
      released = retries_.releaseAll(platform::TimeSource::mediaTimeSeconds());
      failureReported_ = false;
    }
    if (released) bumpProviderState();
    addTileToGLTileCache(tile, diffTiles, coords, tileServiceForTileCoords(coords), prefetch,
                         status == Status::kTileWhileRefreshing);
    return;
  }
  handleFinalFailure(coords, status, prefetch);
}

// A failed (4) or not-found (5) final answer of a network request or a prefetch. Only "not
// found" kills the coordinates; a failure (no connection, an HTTP error, a reply that did not
// parse, a tile that failed its check) is asked again with back-off, reported once a fault.
void KRVGLTileProvider::handleFinalFailure(const Coords& coords, Status status, bool prefetch) {
  const bool failed = status != Status::kNotFound;
  bool report = false;
  {
    std::lock_guard guard(lock_);
    if (prefetch) {
      prefetchCoordsNeeded_.erase(coords);
    } else {
      coordsNeeded_.erase(coords);
    }
    // Offline, a tile on screen stays and its coordinates stay alive.
    if (networkGone_ && tileCache_->findObjectForKey({coords})) return;
    if (failed) {
      retries_.markFailed(coords, platform::TimeSource::mediaTimeSeconds());
      report = !failureReported_;
      failureReported_ = true;
    } else {
      markDead(coords, true);
      if (!prefetch && tileFallbackForDeadCoords_) findOrRequestParentForCoords(coords, nullptr);
    }
  }
  if (report) {
    KRVCLog("%s: tiles could not be loaded from the server; they are asked for again",
            description().c_str());
  }
  if (failed) scheduleRetryWake();
  if (!prefetch) bumpProviderState();
}

// Adding a tile.

void KRVGLTileProvider::clearNeeded(const Coords& coords, bool wasPrefetch, bool willRefresh) {
  if (willRefresh) return;
  std::lock_guard guard(lock_);
  if (wasPrefetch) {
    prefetchCoordsNeeded_.erase(coords);
  } else {
    coordsNeeded_.erase(coords);
  }
}

void KRVGLTileProvider::failTile(const Coords& coords, bool wasPrefetch, bool willRefresh,
                                 const std::shared_ptr<KRVTileService>& service) {
  // The model tile is forgotten so that the next request, once the tombstone has run out,
  // fetches it afresh instead of building the same bad tile again.
  if (!willRefresh) service->removeTile(coords);
  {
    std::lock_guard guard(lock_);
    markDead(coords, true);
    clearNeeded(coords, wasPrefetch, willRefresh);
  }
  bumpProviderState();
}

void KRVGLTileProvider::completeTile(const GLTilePtr& tile, bool appliedInPlace,
                                     const Coords& coords, bool wasPrefetch, bool willRefresh,
                                     const std::shared_ptr<KRVTileService>& service,
                                     const PrepTimerPtr& timer) {
  if (!tile || appliedInPlace) {
    clearNeeded(coords, wasPrefetch, willRefresh);
    bumpProviderState();
    return;
  }
  if (tile->isEmpty()) {
    {
      std::lock_guard guard(lock_);
      markDead(coords, true);
      clearNeeded(coords, wasPrefetch, willRefresh);
    }
    bumpProviderState();
    return;
  }
  std::weak_ptr<KRVGLTileProvider> weak = weak_from_this();
  glForegroundDispatchQueue_->performBlock([weak, tile, coords, wasPrefetch, willRefresh,
                                            service, timer] {
    if (auto self = weak.lock()) {
      self->buildEntitiesForTile(tile, coords, wasPrefetch, willRefresh, service, timer);
    }
  });
}

void KRVGLTileProvider::addTileToGLTileCache(const std::shared_ptr<KRVTile>& modelTile,
                                             const KRVTileList& diffTiles, const Coords& coords,
                                             const std::shared_ptr<KRVTileService>& service,
                                             bool wasPrefetch, bool willRefresh) {
  GLTilePtr inPlace;
  bool isNavigation;
  std::shared_ptr<const KRVTilePrepTiming> analytics;
  {
    std::lock_guard guard(lock_);
    isNavigation = lastRequestWasNavigation_;
    analytics = analytics_;
    GLTilePtr cached = tileCache_->objectForKey({coords});
    if (cached && modelTile && cached->modelTile() == modelTile &&
        cached->canApplyDiffTilesInPlace(diffTiles)) {
      cached->applyDiffTiles(diffTiles);
      inPlace = cached;
    }
  }
  if (inPlace || !modelTile) {
    completeTile(inPlace, true, coords, wasPrefetch, willRefresh, service);
    return;
  }
  // Timed from here to the end of the entity step; a tile that fails or comes out empty is not
  // reported.
  PrepTimerPtr timer = analytics ? PrepTimerPtr(analytics->makeTilePrepTimer()) : nullptr;
  if (timer) timer->start();
  std::weak_ptr<KRVGLTileProvider> weak = weak_from_this();
  BuildHandler handler = [weak, coords, wasPrefetch, willRefresh, service, timer](GLTilePtr tile,
                                                                                 bool failed) {
    auto self = weak.lock();
    if (!self) return;
    if (failed) {
      self->failTile(coords, wasPrefetch, willRefresh, service);
    } else {
      self->completeTile(tile, false, coords, wasPrefetch, willRefresh, service, timer);
    }
  };
  try {
    buildGLTileFromModelTile(modelTile, diffTiles, coords, service, isNavigation, handler);
  } catch (...) {
    KRV_REPORT_ERROR_INTERNAL("%s: Exception building GLTile for coords: %s (%s)",
                              description().c_str(), coords->stringValue().c_str(),
                              ExceptionText(std::current_exception()));
    failTile(coords, wasPrefetch, willRefresh, service);
  }
}

void KRVGLTileProvider::buildGLTileFromModelTile(const std::shared_ptr<KRVTile>& modelTile,
                                                 const KRVTileList& diffTiles,
                                                 const Coords& coords,
                                                 const std::shared_ptr<KRVTileService>& service,
                                                 bool isNavigation, BuildHandler handler) {
  handler(glTileFromModelTile(modelTile, diffTiles, coords, service, isNavigation), false);
}

KRVGLTileProvider::GLTilePtr KRVGLTileProvider::glTileFromModelTile(
    const std::shared_ptr<KRVTile>&, const KRVTileList&, const Coords&,
    const std::shared_ptr<KRVTileService>&, bool) {
  throw platform::Exception(platform::kInvalidArgumentException,
                            "-[" + className() + " glTileFromModelTile:]: unrecognized selector");
}

// The entity step, on the foreground queue.
void KRVGLTileProvider::buildEntitiesForTile(const GLTilePtr& tile, const Coords& coords,
                                             bool wasPrefetch, bool willRefresh,
                                             const std::shared_ptr<KRVTileService>& service,
                                             const PrepTimerPtr& timer) {
  krvcore::renderer::GLScopedContextFromPool context;
  std::shared_ptr<KRVGLTileResources> resources;
  std::shared_ptr<KRVGLTileProviderConsumer> consumer;
  {
    std::lock_guard guard(lock_);
    resources = tileResources_;
    consumer = consumer_.lock();
  }
  if (!resources || !consumer) {
    // Dropped without error: the next frame asks again.
    clearNeeded(coords, wasPrefetch, willRefresh);
    return;
  }
  try {
    tile->buildEntitiesWithTileResources(resources);
  } catch (...) {
    failTile(coords, wasPrefetch, willRefresh, service);
    return;
  }
  if (timer) timer->stopAndLogTime();
  {
    std::lock_guard guard(lock_);
    if (renderTileStillUsable(*tile)) {
      // A replacement does not fade in again.
      if (tileCache_->findObjectForKey({coords})) tile->setHasBeenDisplayed(true);
      tileCache_->setObject(tile, {coords});
    }
    clearNeeded(coords, wasPrefetch, willRefresh);
  }
  bumpProviderState();
}
