/*
 * Turns the indoor building metadata carried by base vector tiles into building objects, and keeps
 * the indoor state's buildings in step with the tiles in view. The base observer asks
 * metadataFromTile for each loaded tile, calls addedTileCoords and removedTileCoords as tiles come
 * and go, and ends each batch with addRemoveFinished, which goes on to the delegate. Building
 * objects are shared through an LRU cache keyed by the footprint area's server id.
 * activeTileBuildings_ remembers what each coordinate added, so its removal takes back exactly
 * that.
 */
#include "indoor/indoor_tile_observer.h"

#include "base/internal_report.h"
#include "platform/foundation/application.h"
#include "platform/foundation/device.h"
#include "proto/messages/indoor.pb.h"
#include "proto/messages/roadwise_feature_metadata.pb.h"
#include "tiles/area.h"
#include "tiles/feature.h"
#include "tiles/tile_type.h"
#include "tiles/vector_tile.h"

uint64_t KRVIndoorTileObserver::tileCacheCapacity() {
  const bool pad =
      platform::Device::current()->userInterfaceIdiom() == platform::UserInterfaceIdiom::Pad;
  // The constructor hands this value to the base once, so it is fixed for each observer.
  return pad ? 160 : 80;
}

std::shared_ptr<KRVIndoorTileObserver> KRVIndoorTileObserver::create(
    std::shared_ptr<KRVIndoorState> indoorState, KRVTileServiceLookup tileServiceRegistry,
    std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator,
    std::shared_ptr<const KRVGlobalStyleGate> styleTableService) {
  auto observer = KRVTileFetchingTileObserver::make<KRVIndoorTileObserver>(
      std::move(indoorState), std::move(tileServiceRegistry), std::move(requestCoordinator),
      std::move(styleTableService));
  // The callback holds only a weak reference, so the notification centre never keeps the observer
  // alive, and a warning after destruction does nothing.
  std::weak_ptr<KRVIndoorTileObserver> weak = observer;
  observer->memoryWarningToken_ = platform::NotificationCenter::defaultCenter()->addObserver(
      std::string(platform::kApplicationDidReceiveMemoryWarningNotification), nullptr, nullptr,
      [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->clearCachesAndBuildings();
      });
  return observer;
}

// The true argument makes the base want base tiles only, which the tests read back through
// onlyWantsBaseTiles.
KRVIndoorTileObserver::KRVIndoorTileObserver(
    std::shared_ptr<KRVIndoorState> indoorState, KRVTileServiceLookup tileServiceRegistry,
    std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator,
    std::shared_ptr<const KRVGlobalStyleGate> styleTableService)
    : KRVTileFetchingTileObserver(
          kStartingZoomLevel, tileCacheCapacity(), true,
          TileTypeSet{KRVTileTypeBase(), KRVTileTypeBaseTransit(), KRVTileTypeBaseBicycling()},
          std::move(tileServiceRegistry), std::move(styleTableService),
          std::move(requestCoordinator)),
      indoorState_(std::move(indoorState)) {}

KRVIndoorTileObserver::~KRVIndoorTileObserver() {
  // A zero token means nothing was registered, as for an observer built with the constructor
  // alone.
  if (memoryWarningToken_) {
    platform::NotificationCenter::defaultCenter()->removeObserver(memoryWarningToken_);
  }
}

std::shared_ptr<KRVIndoorTileObserverDelegate> KRVIndoorTileObserver::delegate() const {
  std::lock_guard<std::recursive_mutex> guard(lock());
  return delegate_.lock();
}

void KRVIndoorTileObserver::setDelegate(
    const std::shared_ptr<KRVIndoorTileObserverDelegate>& delegate) {
  std::lock_guard<std::recursive_mutex> guard(lock());
  delegate_ = delegate;
}

std::shared_ptr<KRVIndoorBuildings> KRVIndoorTileObserver::buildingsFromTile(
    const std::shared_ptr<KRVTile>& tile) {
  auto vectorTile = std::dynamic_pointer_cast<KRVVectorTile>(tile);
  if (!vectorTile) return nullptr;
  std::shared_ptr<KRVIndoorBuildings> result;
  // Only areas that yield a building take an index, so skipped features leave no gap: areas a,
  // point, b, a get 0, 1 and 2.
  int32_t areaIndex = 0;
  for (const auto& feature : vectorTile->features()) {
    const auto& metadata = feature->renderOpInfo().featureMetadata();
    if (!metadata || !metadata->hasIndoorBuildingMetadata() || !metadata->indoorBuildingMetadata()) {
      continue;
    }
    const auto* area = feature->type() == KRVFeatureTypeArea
                           ? dynamic_cast<const KRVArea*>(feature.get())
                           : nullptr;
    if (!area) {
      KRV_REPORT_ERROR_INTERNAL("Building metadata from a non-area feature!");
      continue;
    }
    // Taken per feature. It covers the cache lookup, the insertion and the building's update, and
    // is released at the end of each pass.
    std::lock_guard<std::recursive_mutex> guard(lock());
    auto building = buildingCache_.GetValue(area->serverID());
    if (!building) {
      building = KRVIndoorBuilding::buildingFromProto(*metadata->indoorBuildingMetadata());
      // A proto that yields no building is not cached, so the next tile carrying that area tries
      // again.
      if (!building) continue;
      buildingCache_.SetValue(area->serverID(), building);
    }
    if (area->triangleList()) {
      building->updateWithBoundingPolygon(*area->triangleList(), vectorTile->coords(), areaIndex,
                                          vectorTile->dataVersion(), vectorTile->perTileEpoch());
    }
    // Made on the first building found, so a tile without any returns null and addedTileCoords
    // ignores it.
    if (!result) result = std::make_shared<KRVIndoorBuildings>();
    bool present = false;
    // Several areas of one building in one tile add it only once; buildings are compared with
    // isEqual.
    for (const auto& known : *result) present = present || known->isEqual(building.get());
    if (!present) result->push_back(building);
    ++areaIndex;
  }
  return result;
}

std::shared_ptr<void> KRVIndoorTileObserver::metadataFromTile(const std::shared_ptr<KRVTile>& tile) {
  return buildingsFromTile(tile);
}

void KRVIndoorTileObserver::addedTileCoords(const Coords& coords,
                                            const std::shared_ptr<void>& metadata) {
  if (!metadata) return;
  auto buildings = std::static_pointer_cast<KRVIndoorBuildings>(metadata);
  // Coordinates that come again without having left (a newer version of the tile) give back
  // their previous addition first, or their buildings could never leave view.
  removedTileCoords(coords);
  indoorState_->addBuildings(*buildings);
  activeTileBuildings_[coords] = std::move(buildings);
}

void KRVIndoorTileObserver::removedTileCoords(const Coords& coords) {
  auto found = activeTileBuildings_.find(coords);
  if (found == activeTileBuildings_.end()) return;
  // Takes out the same list this coordinate added. Coordinates that added nothing return early
  // above.
  indoorState_->removeBuildings(*found->second);
  activeTileBuildings_.erase(found);
}

void KRVIndoorTileObserver::addRemoveFinished(bool finished) {
  // The delegate hears each finished batch, whether or not it added buildings.
  if (!finished) return;
  if (auto delegate = delegate_.lock()) delegate->indoorTileObserverProcessedTileBatch(*this);
}

void KRVIndoorTileObserver::clearCachesAndBuildings() {
  std::lock_guard<std::recursive_mutex> guard(lock());
  // activeTileBuildings_ is kept, so later removals still take their buildings out of the state.
  clearCaches();
  buildingCache_.Clear();
}

void KRVIndoorTileObserver::clearState() {
  // Forgets what each tile added without removing those buildings from the state.
  std::lock_guard<std::recursive_mutex> guard(lock());
  KRVTileFetchingTileObserver::clearState();
  buildingCache_.Clear();
  activeTileBuildings_.clear();
}
