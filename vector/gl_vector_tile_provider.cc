/*
 * Turns model vector tiles into drawable GL tiles and keeps network fetching in step with the
 * global style tables. buildGLTileFromModelTile collects the major epochs of the base tile and its
 * diff tiles that use global styles. It then calls loadStyleTablesForMapStyle, which gathers one
 * asynchronous load per epoch and calls back once all of them have arrived. The combined style
 * table and the epoch map go to completeGLTileFromVectorTile, which fills a VectorTileBuild with
 * flags and settings; makeVectorTile then picks the hybrid or the normal UWF tile constructor.
 * startObserving subscribes to style-source notifications that re-evaluate fetch blocking and
 * clear tombstones, and the destructor removes those observers.
 */
#include "vector/gl_vector_tile_provider.h"

#include <mutex>

#include "base/display_info.h"
#include "base/internal_report.h"
#include "platform/foundation/dispatch_queue.h"
#include "platform/foundation/notification_center.h"
#include "tiles/style_table.h"
#include "tiles/tile_type_expirations.h"
#include "tiles/zoom_table_quad_tree.h"
#include "vector/gl_uwf_vector_tile.h"

// The style table source may be null; in that case startObserving adds no observers and every
// style table load reports nullopt.
KRVGLVectorTileProvider::KRVGLVectorTileProvider(
    std::string name, std::shared_ptr<KRVTileService> tileService,
    std::shared_ptr<KRVGLStyleTableSource> styleTableSource,
    std::shared_ptr<KRVGLTileCoordsGenerator> tileCoordsGenerator,
    std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator, bool contributesLabels)
    : KRVGLTileProvider(std::move(name), std::move(tileService), std::move(tileCoordsGenerator),
                        std::move(requestCoordinator), contributesLabels),
      styleTableSource_(std::move(styleTableSource)) {}

KRVGLVectorTileProvider::~KRVGLVectorTileProvider() {
  auto center = platform::NotificationCenter::defaultCenter();
  // The tokens are the ones added in startObserving, so each registered observer is removed once
  // here.
  for (auto token : styleObservers_) center->removeObserver(token);
}

std::shared_ptr<KRVGLTileProvider> KRVGLTileProvider::vectorTileProviderWithTileService(
    std::shared_ptr<KRVTileService> tileService,
    std::shared_ptr<KRVGLStyleTableSource> styleTableSource,
    std::shared_ptr<KRVGLTileCoordsGenerator> tileCoordsGenerator,
    std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator, bool contributesLabels) {
  // The plain provider runs with overlay mode off and uses the full build path, including indoor
  // filtering.
  return make<KRVGLVectorTileProvider>("vector", std::move(tileService),
                                       std::move(styleTableSource), std::move(tileCoordsGenerator),
                                       std::move(requestCoordinator), contributesLabels);
}

std::shared_ptr<KRVGLTileProvider> KRVGLTileProvider::overlayVectorTileProviderWithTileService(
    std::shared_ptr<KRVTileService> tileService,
    std::shared_ptr<KRVGLStyleTableSource> styleTableSource,
    std::shared_ptr<KRVGLTileCoordsGenerator> tileCoordsGenerator,
    std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator, bool contributesLabels) {
  auto provider = make<KRVGLVectorTileProvider>(
      "overlay", std::move(tileService), std::move(styleTableSource),
      std::move(tileCoordsGenerator), std::move(requestCoordinator), contributesLabels);
  // Overlay mode becomes kFlagOverlayMode when completeGLTileFromVectorTile builds a tile.
  provider->setOverlayMode(true);
  return provider;
}

std::shared_ptr<KRVGLTileProvider> KRVGLTileProvider::hybridRoadsVectorTileProviderWithTileService(
    std::shared_ptr<KRVTileService> tileService,
    std::shared_ptr<KRVGLStyleTableSource> styleTableSource,
    std::shared_ptr<KRVGLTileCoordsGenerator> tileCoordsGenerator,
    std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator, bool contributesLabels,
    bool useLabelsOnly) {
  // The hybrid subclass replaces tile completion with a reduced flag set, and it is the only path
  // that passes useLabelsOnly on to the tile.
  auto provider = make<KRVGLHybridVectorTileProvider>(
      "hybrid", std::move(tileService), std::move(styleTableSource),
      std::move(tileCoordsGenerator), std::move(requestCoordinator), contributesLabels);
  // Stored here and read as useLabelsOnly_ in the hybrid completion.
  provider->setUseLabelsOnly(useLabelsOnly);
  return provider;
}

void KRVGLVectorTileProvider::startObserving() {
  KRVGLTileProvider::startObserving();
  const auto& type = tileService()->serverTileType();
  // No observers and no blocking update happen unless a style source exists and the server tile
  // type uses global styles.
  if (!styleTableSource_ || !type || !type->useGlobalStyles()) return;
  // Sets the blocking state at once, so it is correct before any notification arrives.
  updateBlockNetworkFetches();
  // The lambdas hold only a weak reference, so the notification center does not keep the provider
  // alive; after destruction, lock() fails and the callback does nothing.
  std::weak_ptr<KRVGLTileProvider> weak = weak_from_this();
  auto center = platform::NotificationCenter::defaultCenter();
  // Only notifications posted by this style source reach these observers.
  const void* source = styleTableSource_->notificationSender();
  styleObservers_.push_back(center->addObserver(
      kKRVGlobalStyleStateChangeNotification, source, nullptr,
      [weak](const platform::Notification&) {
        // The weak pointer came from this object, so casting it back to the vector provider type
        // matches the object's real type.
        if (auto self = std::static_pointer_cast<KRVGLVectorTileProvider>(weak.lock())) {
          self->updateBlockNetworkFetches();
        }
      }));
  styleObservers_.push_back(center->addObserver(
      kKRVGlobalStyleActiveEpochUpdateNotification, source, nullptr,
      [weak](const platform::Notification&) {
        if (auto self = std::static_pointer_cast<KRVGLVectorTileProvider>(weak.lock())) {
          self->handleStyleTableServiceActiveEpochUpdate();
        }
      }));
}

void KRVGLVectorTileProvider::bindConsumer(
    const std::shared_ptr<KRVGLTileProviderConsumer>& consumer) {
  KRVGLTileProvider::bindConsumer(consumer);
  // The display scale is read at bind time and copied into every later VectorTileBuild as uiScale.
  uiScale_ = static_cast<float>(krvcore::system::DisplayInfo::DisplayScale());
}

void KRVGLVectorTileProvider::updateBlockNetworkFetches() {
  // Blocks fetches only while an enabled source has active epoch 0. For example, enabled with
  // epoch 0 blocks; enabled with epoch 5, or disabled, does not block.
  setBlockNetworkFetches(styleTableSource_ && styleTableSource_->enabled() &&
                         styleTableSource_->activeEpoch() == 0);
}

void KRVGLVectorTileProvider::handleStyleTableServiceActiveEpochUpdate() {
  updateBlockNetworkFetches();
  // Tiles that died while their styles were missing are tried again.
  clearTombstones();
}

void KRVGLVectorTileProvider::loadStyleTablesForMapStyle(
    int32_t mapStyle, const std::set<int32_t>& epochs,
    std::shared_ptr<platform::DispatchQueue> callbackQueue, StyleTablesHandler handler) {
  if (!styleTableSource_) {
    // Called synchronously; the caller treats nullopt as an empty map.
    handler(std::nullopt);
    return;
  }
  // Arrivals may run concurrently on the callback queue.
  struct Gathering {
    std::mutex mutex;
    EpochToStyleTableMap tables;
    size_t arrived = 0;
  };
  auto gathering = std::make_shared<Gathering>();
  // The handler fires only when this many callbacks have arrived, so an empty epochs set never
  // calls it. buildGLTileFromModelTile avoids calling with an empty set.
  const size_t expected = epochs.size();
  for (int32_t epoch : epochs) {
    styleTableSource_->loadStyleTableForMapStyle(
        mapStyle, epoch, callbackQueue,
        [gathering, handler, epoch, expected](std::shared_ptr<KRVStyleTable> table) {
          std::optional<EpochToStyleTableMap> done;
          {
            std::lock_guard guard(gathering->mutex);
            // A failed load still counts as arrived but adds no entry. For example, with epochs
            // {3,4} and a failed epoch 4, the handler gets a map with only epoch 3.
            if (table) gathering->tables[epoch] = std::move(table);
            // The counter is incremented under the lock, so exactly the last arrival copies the
            // map. The handler is then called after the lock is released.
            if (++gathering->arrived == expected) done = gathering->tables;
          }
          if (done) handler(std::move(done));
        });
  }
}

void KRVGLVectorTileProvider::buildGLTileFromModelTile(
    const std::shared_ptr<KRVTile>& modelTile, const KRVTileList& diffTiles, const Coords& coords,
    const std::shared_ptr<KRVTileService>& service, bool isNavigation, BuildHandler handler) {
  if (!modelTile || !modelTile->isVectorTile()) {
    // A false second argument means success, as in handler(tile, tile == nullptr) below; here the
    // call reports failure with no tile.
    handler(nullptr, true);
    return;
  }
  std::shared_ptr<const KRVVectorTile> vectorTile =
      std::static_pointer_cast<KRVVectorTile>(modelTile);
  // The set removes duplicates. A base tile at epoch 7 with diffs at 7 and 8 gives {7,8}, which
  // means two loads.
  std::set<int32_t> epochs;
  if (vectorTile->usesGlobalStyles()) epochs.insert(vectorTile->majorEpoch());
  for (const auto& diff : diffTiles) {
    if (diff && diff->isVectorTile()) {
      const auto& diffTile = static_cast<const KRVVectorTile&>(*diff);
      if (diffTile.usesGlobalStyles()) epochs.insert(diffTile.majorEpoch());
    }
  }
  // With no global styles, the tile is built synchronously from the embedded table with an empty
  // epoch map.
  if (epochs.empty()) {
    completeGLTileFromVectorTile(vectorTile, diffTiles, coords, service, isNavigation,
                                 vectorTile->embeddedStyleTable(), {}, handler);
    return;
  }
  // The pending load keeps the provider alive.
  auto self = std::static_pointer_cast<KRVGLVectorTileProvider>(shared_from_this());
  // Loads complete on the global queue, so the build and the handler may run off the calling
  // thread.
  loadStyleTablesForMapStyle(
      mapStyle(), epochs, platform::DispatchQueue::global(),
      [self, vectorTile, diffTiles, coords, service, isNavigation,
       handler](std::optional<EpochToStyleTableMap> tables) {
        EpochToStyleTableMap map = tables.value_or(EpochToStyleTableMap{});
        std::shared_ptr<const KRVStyleTable> styleTable = vectorTile->embeddedStyleTable();
        // A base tile that uses global styles needs its own epoch's table, merged with the
        // embedded one. If that table is missing, the build fails even when the diff epochs
        // loaded.
        if (vectorTile->usesGlobalStyles()) {
          auto global = map.find(vectorTile->majorEpoch());
          styleTable = global == map.end() ? nullptr
                                           : KRVStyleTable::styleTableFromStyleTable(
                                                 vectorTile->embeddedStyleTable(), global->second);
        }
        // A null table can come from a tile with no embedded table or from a missing global epoch;
        // both fail the build.
        if (!styleTable) {
          handler(nullptr, true);
          return;
        }
        // Exceptions from the build are reported and turned into a failure, so the handler is
        // still called exactly once.
        try {
          self->completeGLTileFromVectorTile(vectorTile, diffTiles, coords, service,
                                             isNavigation, styleTable, std::move(map), handler);
        } catch (...) {
          KRV_REPORT_ERROR_INTERNAL("%s: Exception while completing tile build: %s",
                                    self->description().c_str(), coords->stringValue().c_str());
          handler(nullptr, true);
        }
      });
}

int32_t KRVGLVectorTileProvider::nextMultiZoomForTile(const KRVVectorTile& vectorTile,
                                                      const Coords& coords) const {
  const auto& type = vectorTile.tileType();
  // Client-only tile types, and setups without client parameters or a quad tree, get 0. Otherwise
  // the value comes from the quad tree at the tile's center.
  if (type && type->isClientOnly()) return 0;
  const auto& params = tileCoordsGenerator()->clientParameters();
  auto tree = params ? params->zoomTableQuadTree() : nullptr;
  return tree ? tree->nextMultiZoomForCenterOfTileCoords(coords, type) : 0;
}

void KRVGLVectorTileProvider::completeGLTileFromVectorTile(
    const std::shared_ptr<const KRVVectorTile>& vectorTile, const KRVTileList& diffTiles,
    const Coords& coords, const std::shared_ptr<KRVTileService>& service, bool,
    std::shared_ptr<const KRVStyleTable> styleTable, EpochToStyleTableMap epochToStyleTableMap,
    const BuildHandler& handler) {
  VectorTileBuild build;
  // When filtering is off, the build keeps its default filter option and indoor level.
  if (indoorFilteringEnabled()) {
    indoorFilteringOptionsForTileCoords(coords, service, &build.filterFeatures,
                                        &build.indoorLevelID);
  }
  // Independent bits are ORed together. For example, label contribution with buildings disabled
  // gives kFlagContributesLabels | kFlagNoBuildings, plus whatever tileFlagsForTileCoords adds.
  build.flags = (contributesLabels() ? kFlagContributesLabels : 0) |
                (overlayMode_ ? kFlagOverlayMode : 0) |
                (extractIndoorMetadataForLabels() ? kFlagExtractIndoorMetadata : 0) |
                (isBuildingsEnabled() ? 0 : kFlagNoBuildings) |
                tileFlagsForTileCoords(coords, build.indoorLevelID);
  build.vectorTile = vectorTile;
  build.styleTable = std::move(styleTable);
  build.epochToStyleTableMap = std::move(epochToStyleTableMap);
  build.diffTiles = diffTiles;
  build.nextMultiZoom = nextMultiZoomForTile(*vectorTile, coords);
  build.uiScale = uiScale_;
  build.labelSource = labelSourceForTileCoords(coords);
  GLTilePtr tile = makeVectorTile(build);
  // A null tile from makeVectorTile is reported as a failure.
  handler(tile, tile == nullptr);
}

void KRVGLHybridVectorTileProvider::completeGLTileFromVectorTile(
    const std::shared_ptr<const KRVVectorTile>& vectorTile, const KRVTileList& diffTiles,
    const Coords& coords, const std::shared_ptr<KRVTileService>&, bool,
    std::shared_ptr<const KRVStyleTable> styleTable, EpochToStyleTableMap epochToStyleTableMap,
    const BuildHandler& handler) {
  VectorTileBuild build;
  // The hybrid build sets no overlay, indoor-metadata or indoor-filter options, and it ignores the
  // service.
  build.flags = (contributesLabels() ? kFlagContributesLabels : 0) |
                (isBuildingsEnabled() ? 0 : kFlagNoBuildings);
  build.vectorTile = vectorTile;
  build.styleTable = std::move(styleTable);
  build.epochToStyleTableMap = std::move(epochToStyleTableMap);
  build.diffTiles = diffTiles;
  build.nextMultiZoom = nextMultiZoomForTile(*vectorTile, coords);
  build.uiScale = uiScale();
  build.labelSource = labelSourceForTileCoords(coords);
  // This flag makes makeVectorTile choose the hybrid-roads constructor.
  build.hybridRoads = true;
  build.useLabelsOnly = useLabelsOnly_;
  GLTilePtr tile = makeVectorTile(build);
  handler(tile, tile == nullptr);
}

KRVGLTileProvider::GLTilePtr KRVGLVectorTileProvider::makeVectorTile(
    const VectorTileBuild& build) {
  // Only hybrid builds use useLabelsOnly, and only non-hybrid builds use the filter option and
  // indoor level.
  if (build.hybridRoads) {
    return KRVGLUWFVectorTile::initHybridRoadsTileWithVectorTile(
        build.vectorTile, build.styleTable, build.epochToStyleTableMap, build.diffTiles,
        build.nextMultiZoom, build.uiScale, build.flags, build.labelSource, build.useLabelsOnly);
  }
  return KRVGLUWFVectorTile::initWithVectorTile(
      build.vectorTile, build.styleTable, build.epochToStyleTableMap, build.diffTiles,
      build.nextMultiZoom, build.uiScale, build.flags, build.labelSource, build.filterFeatures,
      build.indoorLevelID);
}

bool KRVGLVectorTileProvider::hasTileBecomeStale(const KRVGLTile& tile) {
  const int64_t validationTime = tile.diffTileValidationTime();
  // Tiles without a diff validation time, or without a service, never count as stale; an unknown
  // answer from the service also counts as not stale.
  if (validationTime == kKRVTimingClock_InvalidTime) return false;
  auto service = tileServiceForGLTile(tile);
  if (!service) return false;
  return service->hasTileBecomeStaleWithCoords(tile.coords(), validationTime).value_or(false);
}

bool KRVGLVectorTileProvider::renderTileStillUsable(const KRVGLTile& tile) {
  const auto type = tile.sourceTileType();
  // Only UWF tiles that use global styles from a global-style source type are checked; all others
  // stay usable.
  if (!type || !type->useGlobalStyles() || !tile.isUWFVectorTile() || !tile.usesGlobalStyles()) {
    return true;
  }
  const auto& table = tile.styleTable();
  // A null table keeps the tile. For example, a table for global map style 2 while the provider
  // uses style 3 makes the tile unusable.
  return !table || table->globalMapStyle() == mapStyle();
}

// Returns filter option 1 and a default IndoorID for every coordinate.
void KRVGLVectorTileProvider::indoorFilteringOptionsForTileCoords(
    const Coords&, const std::shared_ptr<KRVTileService>&, int32_t* filterOption,
    krvcore::model::IndoorID* filterIndoorID) {
  *filterOption = 1;
  *filterIndoorID = krvcore::model::IndoorID();
}

// Adds no per-coordinate flag bits to the build.
uint32_t KRVGLVectorTileProvider::tileFlagsForTileCoords(const Coords&,
                                                        const krvcore::model::IndoorID&) {
  return 0;
}
