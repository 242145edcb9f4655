#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/foreground_dispatch_queue.h"
#include "base/krv_lru_cache.h"
#include "base/reffed_ptr.h"
#include "platform/foundation/notification_center.h"
#include "tiles/tile_coordinate_generator.h"
#include "tiles/tile_coords.h"
#include "tiles/tile_coords_tombstone_tracker.h"
#include "tiles/tile_request_coordinator.h"
#include "tiles/tile_service.h"
#include "vector/gl_tile.h"
#include "vector/label_source.h"
#include "vector/mutable_state.h"
#include "vector/tile_prep_timing.h"
#include "vector/tile_retry_schedule.h"

class KRVGLStyleTableSource;
class KRVGLTileResources;

namespace krvcore::renderer {
class EntityRenderer;
}

// The consumer a provider builds entities for (the tiles entity provider); it has no
// operations, only its presence counts.
class KRVGLTileProviderConsumer {
 public:
  virtual ~KRVGLTileProviderConsumer() = default;
};

// The per-tile-type source of drawable tiles. Every frame it answers the visible tiles at once
// from its GL tile cache, stands loaded ancestors in for dead coordinates and starts loading
// whatever is missing or stale: first from the tile service's caches, then through the request
// coordinator; the model tile becomes a drawable tile on the answer's thread and its entities are
// built on the provider's foreground queue under a pooled GL context. A frame never builds and
// never waits. The provider bumps its change token after every change a frame should see.
//
// The provider's lock is recursive: a tile service may answer from inside a request the provider
// makes under its lock. The coordinator is called with the lock held (its own lock comes after
// this one, never before); the tile service's prefetch and removal and the token bump are called
// after unlocking.
//
// Abstract: the kinds supply glTileFromModelTile (or the asynchronous buildGLTileFromModelTile).
class KRVGLTileProvider : public std::enable_shared_from_this<KRVGLTileProvider> {
 public:
  using Coords = std::shared_ptr<const KRVTileCoords>;
  using GLTilePtr = std::shared_ptr<KRVGLTile>;
  using GLTileArray = std::vector<GLTilePtr>;
  using CoordsSet = std::unordered_set<Coords, KRVTileCoordsHash, KRVTileCoordsEqual>;
  // (drawable tile or null, failed); may be called later and on any thread.
  using BuildHandler = std::function<void(GLTilePtr tile, bool failed)>;
  // The cache compares coordinates by value (the cache's own equality would compare pointers).
  struct TileCacheKey {
    Coords coords;
    bool operator==(const TileCacheKey& other) const {
      return KRVTileCoordsEqual()(coords, other.coords);
    }
  };
  struct TileCacheKeyHash {
    size_t operator()(const TileCacheKey& key) const { return KRVTileCoordsHash()(key.coords); }
  };
  using GLTileCache = KRVLRUCache<TileCacheKey, KRVGLTile, TileCacheKeyHash>;

  // Fetch type of prefetches: behind everything on screen.
  static constexpr int32_t kPrefetchFetchType = 12;
  static constexpr const char kGLTileCacheName[] = "GLTileCache";

  virtual ~KRVGLTileProvider();
  KRVGLTileProvider(const KRVGLTileProvider&) = delete;
  KRVGLTileProvider& operator=(const KRVGLTileProvider&) = delete;

  // Makes a provider of a kind and starts its observing (memory warnings, the tile service's
  // cache invalidation and per-tile epochs).
  template <class Kind, class... Args>
  static std::shared_ptr<Kind> make(Args&&... args) {
    auto provider = std::make_shared<Kind>(std::forward<Args>(args)...);
    static_cast<KRVGLTileProvider*>(provider.get())->startObserving();
    return provider;
  }

  // Class factories of the kinds (defined with the kinds). The style table source may be null.
  static std::shared_ptr<KRVGLTileProvider> vectorTileProviderWithTileService(
      std::shared_ptr<KRVTileService> tileService,
      std::shared_ptr<KRVGLStyleTableSource> styleTableSource,
      std::shared_ptr<KRVGLTileCoordsGenerator> tileCoordsGenerator,
      std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator, bool contributesLabels);
  static std::shared_ptr<KRVGLTileProvider> overlayVectorTileProviderWithTileService(
      std::shared_ptr<KRVTileService> tileService,
      std::shared_ptr<KRVGLStyleTableSource> styleTableSource,
      std::shared_ptr<KRVGLTileCoordsGenerator> tileCoordsGenerator,
      std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator, bool contributesLabels);
  static std::shared_ptr<KRVGLTileProvider> hybridRoadsVectorTileProviderWithTileService(
      std::shared_ptr<KRVTileService> tileService,
      std::shared_ptr<KRVGLStyleTableSource> styleTableSource,
      std::shared_ptr<KRVGLTileCoordsGenerator> tileCoordsGenerator,
      std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator, bool contributesLabels,
      bool useLabelsOnly);
  static std::shared_ptr<KRVGLTileProvider> imageTileProviderWithTileService(
      std::shared_ptr<KRVTileService> tileService,
      std::shared_ptr<KRVGLTileCoordsGenerator> tileCoordsGenerator,
      std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator);
  static std::shared_ptr<KRVGLTileProvider> overlayImageTileProviderWithTileService(
      std::shared_ptr<KRVTileService> tileService,
      std::shared_ptr<KRVGLTileCoordsGenerator> tileCoordsGenerator,
      std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator, uint32_t priority,
      bool overdrawProtected);

  // The GL tile cache's capacity for a screen of that logical size and scale: the tiles of
  // 256 points (a multi-zoom generator's largest edge, halved, in points) across and down, two
  // more of each, times 4 for the base types, 8 for indoor generators and 2 otherwise.
  static uint64_t tileCacheCapacity(double logicalWidth, double logicalHeight, double screenScale,
                                    const KRVTileType* serverTileType,
                                    const KRVGLTileCoordsGenerator& generator);

  // Per frame (main thread). Null when the generator gives no coordinates; otherwise the tiles to
  // show in the generator's order, and the coordinates still loading appended to `missing`.
  // The indoor kind adds the tiles of a running level cross-fade.
  virtual std::optional<GLTileArray> tilesForCamera(const KRVTileCoordsGeneratorCamera& camera,
                                                    bool isNavigation,
                                                    KRVTileCoords::Array& missing);
  // The cached tile of the nearest ancestor from startingZoom down to the fallback limit.
  GLTilePtr bestTileForCoords(const Coords& coords, int32_t startingZoom);
  void prefetchTiles(const CoordsSet& coords);
  // The tiles of the last frame that still pass the validity test.
  GLTileArray activeTiles();
  GLTileArray allTiles();
  const krvcore::base::reffed_ptr<krvcore::vector::MutableState>& providerState() const {
    return providerState_;
  }

  // Binding and renderer (main thread).
  virtual void bindConsumer(const std::shared_ptr<KRVGLTileProviderConsumer>& consumer);
  void unbind();
  virtual void didCreateRenderer(krvcore::renderer::EntityRenderer* renderer,
                                 std::shared_ptr<KRVGLTileResources> tileResources);
  virtual void willDestroyRenderer(krvcore::renderer::EntityRenderer* renderer);

  // Settings and state changes.
  void networkWasLost();
  void networkWasFound();
  void setBlockNetworkFetches(bool block);
  bool blockNetworkFetches() const;
  void clearTombstones();
  void setMapStyle(int32_t mapStyle);
  int32_t mapStyle() const;
  void setBuildingsEnabled(bool enabled);
  bool isBuildingsEnabled() const;
  // The source of the timers that time each tile's preparation (null: untimed).
  void setAnalytics(std::shared_ptr<const KRVTilePrepTiming> analytics);
  std::shared_ptr<const KRVTilePrepTiming> analytics() const;
  // Empties the GL tile cache (only its unreserved entries when keeping visible tiles) and
  // every tombstone.
  void removeTilesFromTileCacheKeepingVisibleTiles(bool keepVisible);

  const std::string& name() const { return name_; }
  const std::shared_ptr<KRVTileService>& tileService() const { return tileService_; }
  const std::shared_ptr<KRVGLTileCoordsGenerator>& tileCoordsGenerator() const {
    return tileCoordsGenerator_;
  }
  const std::shared_ptr<KRVTileRequestCoordinator>& requestCoordinator() const {
    return requestCoordinator_;
  }
  bool contributesLabels() const { return contributesLabels_; }
  std::shared_ptr<KRVGLTileProviderConsumer> consumer() const;
  void setAllTilesDeadBlock(std::function<void()> block);
  bool tileFallbackForDeadCoords() const { return tileFallbackForDeadCoords_; }
  void setTileFallbackForDeadCoords(bool fallback) { tileFallbackForDeadCoords_ = fallback; }
  int32_t tileFallbackLowerLimit() const { return tileFallbackLowerLimit_; }
  void setTileFallbackLowerLimit(int32_t zoom) { tileFallbackLowerLimit_ = zoom; }
  bool indoorFilteringEnabled() const { return indoorFilteringEnabled_; }
  void setIndoorFilteringEnabled(bool enabled) { indoorFilteringEnabled_ = enabled; }
  bool extractIndoorMetadataForLabels() const { return extractIndoorMetadataForLabels_; }
  void setExtractIndoorMetadataForLabels(bool extract) { extractIndoorMetadataForLabels_ = extract; }
  bool labelSourceUnlimited() const { return labelSourceUnlimited_; }
  void setLabelSourceUnlimited(bool unlimited) { labelSourceUnlimited_ = unlimited; }
  uint64_t labelSourceDifferentiator() const { return labelSourceDifferentiator_; }
  void setLabelSourceDifferentiator(uint64_t d) { labelSourceDifferentiator_ = d; }
  // The label source of all the provider's tiles, made when a consumer binds (null before),
  // named "<class>:<tile service name>:<differentiator>" with both flags clear.
  krvcore::base::reffed_ptr<krvcore::vector::LabelSource> defaultLabelSource() const;
  virtual krvcore::base::reffed_ptr<krvcore::vector::LabelSource> labelSourceForTileCoords(
      const Coords& coords) const;
  virtual void collectLabelSources(krvcore::vector::LabelSourceSet& sources) const;
  std::shared_ptr<KRVGLTileResources> tileResources() const;
  const std::shared_ptr<KRVForegroundDispatchQueue>& glForegroundDispatchQueue() const {
    return glForegroundDispatchQueue_;
  }
  uint64_t tileCacheMaxEntries() const { return tileCache_->maxEntries(); }
  // "<class> 0x…: { <tile service name>, <generator class> }"
  std::string description() const;
  virtual std::string className() const { return "KRVGLTileProvider"; }

  // Tile service callbacks.
  void tileServiceCachedCoords(KRVTileService& service, const Coords& coords,
                               KRVTileRequestStatus status, const std::shared_ptr<KRVTile>& tile,
                               const KRVTileList& diffTiles);
  void tileServiceRequestedCoords(KRVTileService& service, const Coords& coords,
                                  KRVTileRequestStatus status, const std::shared_ptr<KRVTile>& tile,
                                  const KRVTileList& diffTiles);
  void tileServicePrefetchCoords(KRVTileService& service, const Coords& coords,
                                 KRVTileRequestStatus status, const std::shared_ptr<KRVTile>& tile,
                                 const KRVTileList& diffTiles);

  // Use make().
  KRVGLTileProvider(std::string name, std::shared_ptr<KRVTileService> tileService,
                    std::shared_ptr<KRVGLTileCoordsGenerator> tileCoordsGenerator,
                    std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator,
                    bool contributesLabels);

 protected:
  // Hooks of the kinds.
  // Under the lock, right after a frame's coordinates were generated.
  virtual void didGenerateTileCoordsWithGenerator(KRVGLTileCoordsGenerator& generator) {
    (void)generator;
  }
  virtual std::shared_ptr<KRVTileService> tileServiceForTileCoords(const Coords& coords) {
    (void)coords;
    return tileService_;
  }
  virtual std::shared_ptr<KRVTileService> tileServiceForGLTile(const KRVGLTile& tile) {
    (void)tile;
    return tileService_;
  }
  virtual bool scrubTileParamsForTileService(const KRVTileService& service) {
    (void)service;
    return false;
  }
  virtual bool hasTileBecomeStale(const KRVGLTile& tile) {
    (void)tile;
    return false;
  }
  virtual bool renderTileStillUsable(const KRVGLTile& tile) {
    (void)tile;
    return true;
  }
  // The synchronous form by default: glTileFromModelTile, then the handler on this thread.
  virtual void buildGLTileFromModelTile(const std::shared_ptr<KRVTile>& modelTile,
                                        const KRVTileList& diffTiles, const Coords& coords,
                                        const std::shared_ptr<KRVTileService>& service,
                                        bool isNavigation, BuildHandler handler);
  // Abstract here: raises the does-not-recognise error.
  virtual GLTilePtr glTileFromModelTile(const std::shared_ptr<KRVTile>& modelTile,
                                        const KRVTileList& diffTiles, const Coords& coords,
                                        const std::shared_ptr<KRVTileService>& service,
                                        bool isNavigation);

  // Called once by make(); kinds that observe more call the base first.
  virtual void startObserving();
  // Bumps the change token.
  void bumpProviderState() { providerState_->mutate_state(); }
  // Under the lock: the cached drawable tile of the coordinates, without loading anything.
  GLTilePtr cachedTileForCoords(const Coords& coords, bool* dataVersionMismatch,
                                bool* perTileExpired, bool* isStale);
  std::recursive_mutex& lock() const { return lock_; }

 private:
  class Target;
  enum class Callback { kCached, kRequested, kPrefetch };
  // A network request's entry holds the coordinator's context; a cache-only one holds none.
  using RequestMarker = std::shared_ptr<KRVTileRequestCoordinatorContext>;

  // All under the lock.
  void requestTile(const Coords& coords, bool skipCacheCheck);
  // Stores the coordinator's context as the coordinates' entry.
  void requestFromCoordinator(const Coords& coords);
  GLTilePtr findOrRequestParentForCoords(const Coords& coords, Coords* fallbackCoords);
  void reserveActiveCoords();
  void markDead(const Coords& coords, bool isLongTerm);
  bool clearTombstonesLocked();

  // Outside the lock.
  void addTileToGLTileCache(const std::shared_ptr<KRVTile>& modelTile,
                            const KRVTileList& diffTiles, const Coords& coords,
                            const std::shared_ptr<KRVTileService>& service, bool wasPrefetch,
                            bool willRefresh);
  // The timer, when there is one, runs from the start of the drawable tile's building.
  using PrepTimerPtr = std::shared_ptr<KRVTilePrepTimer>;
  void buildEntitiesForTile(const GLTilePtr& tile, const Coords& coords, bool wasPrefetch,
                            bool willRefresh, const std::shared_ptr<KRVTileService>& service,
                            const PrepTimerPtr& timer);
  void clearNeeded(const Coords& coords, bool wasPrefetch, bool willRefresh);
  void completeTile(const GLTilePtr& tile, bool appliedInPlace, const Coords& coords,
                    bool wasPrefetch, bool willRefresh,
                    const std::shared_ptr<KRVTileService>& service,
                    const PrepTimerPtr& timer = nullptr);
  void failTile(const Coords& coords, bool wasPrefetch, bool willRefresh,
                const std::shared_ptr<KRVTileService>& service);
  void handleNetworkAnswer(const Coords& coords, KRVTileRequestStatus status,
                           const std::shared_ptr<KRVTile>& tile, const KRVTileList& diffTiles,
                           bool prefetch);
  void handleFinalFailure(const Coords& coords, KRVTileRequestStatus status, bool prefetch);
  void setNetworkGone(bool gone);
  void handlePerTileEpochs(const platform::Notification& notification);
  // Under the lock: whether the coordinates wait (for fetches to resume or for their next
  // attempt after a failure) rather than being asked for now.
  bool isWaitingForNetwork(const Coords& coords) const;
  // Under the lock: every waiting coordinate may be asked for again; true when any waited.
  bool releaseWaitingCoordsLocked();
  // Outside the lock: bumps the token when the earliest attempt after a failure comes due.
  void scheduleRetryWake();
  void retryWakeFired();

  const std::string name_;
  const bool contributesLabels_;
  const std::shared_ptr<KRVGLTileCoordsGenerator> tileCoordsGenerator_;
  const std::shared_ptr<KRVTileService> tileService_;
  const std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator_;
  const krvcore::base::reffed_ptr<krvcore::vector::MutableState> providerState_;
  std::shared_ptr<KRVForegroundDispatchQueue> glForegroundDispatchQueue_;
  std::shared_ptr<Target> cachedTarget_;
  std::shared_ptr<Target> requestedTarget_;
  std::shared_ptr<Target> prefetchTarget_;

  mutable std::recursive_mutex lock_;
  // Everything below is guarded by the lock.
  std::shared_ptr<GLTileCache> tileCache_;
  std::unordered_map<Coords, RequestMarker, KRVTileCoordsHash, KRVTileCoordsEqual> coordsNeeded_;
  CoordsSet prefetchCoordsNeeded_;
  CoordsSet activeCoords_;
  KRVTileCoordsTombstoneTracker coordTombstones_;
  // Cache misses while network fetches wait: not dead, only waiting, and missing on screen
  // until the fetches resume.
  CoordsSet awaitingNetworkFetches_;
  // Coordinates whose request failed for a network or server reason, asked again with
  // back-off; missing on screen meanwhile.
  KRVTileRetrySchedule retries_;
  // The media time a retry wake is set for.
  std::optional<double> retryWakeAt_;
  // A failure was reported and no tile has come back well since: one report per fault.
  bool failureReported_ = false;
  std::weak_ptr<KRVGLTileProviderConsumer> consumer_;
  std::shared_ptr<KRVGLTileResources> tileResources_;
  krvcore::base::reffed_ptr<krvcore::vector::LabelSource> defaultLabelSource_;
  std::function<void()> allTilesDeadBlock_;
  int32_t mapStyle_ = 0;
  bool buildingsEnabled_ = true;
  std::shared_ptr<const KRVTilePrepTiming> analytics_;
  bool lastRequestWasNavigation_ = false;
  bool networkGone_ = false;
  bool blockNetworkFetches_ = false;

  bool extractIndoorMetadataForLabels_ = false;
  bool labelSourceUnlimited_ = false;
  bool tileFallbackForDeadCoords_ = false;
  bool indoorFilteringEnabled_ = false;
  int32_t tileFallbackLowerLimit_ = 0;
  uint64_t labelSourceDifferentiator_ = 0;
  std::vector<platform::NotificationObserverToken> observers_;
};
