/*
 * Watches the search-result tiles in view, starting at zoom level 17 with room for 40 cached
 * tiles, and finds the indoor levels that their search-result points of interest lie on. Each
 * tile's levels are stored under its coords as tiles are added and removed. When a batch of
 * changes ends, the stored sets are merged. The delegate hears the merged set on the main queue
 * only if it differs from the last one sent.
 */
#include "indoor/indoor_search_measles_tile_observer.h"

#include <algorithm>

#include "platform/foundation/dispatch_queue.h"
#include "proto/messages/indoor.pb.h"
#include "proto/messages/roadwise_feature_metadata.pb.h"
#include "proto/pb_mutable_array.h"
#include "tiles/feature.h"
#include "tiles/point_of_interest.h"
#include "tiles/tile_type.h"
#include "tiles/vector_tile.h"

std::shared_ptr<KRVIndoorSearchMeaslesTileObserver> KRVIndoorSearchMeaslesTileObserver::create(
    KRVTileServiceLookup tileServiceRegistry,
    std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator,
    std::shared_ptr<const KRVGlobalStyleGate> styleTableService) {
  return KRVTileFetchingTileObserver::make<KRVIndoorSearchMeaslesTileObserver>(
      std::move(tileServiceRegistry), std::move(requestCoordinator), std::move(styleTableService));
}

KRVIndoorSearchMeaslesTileObserver::KRVIndoorSearchMeaslesTileObserver(
    KRVTileServiceLookup tileServiceRegistry,
    std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator,
    std::shared_ptr<const KRVGlobalStyleGate> styleTableService)
    : KRVTileFetchingTileObserver(kStartingZoomLevel, kTileCacheCapacity, false,
                                  TileTypeSet{KRVTileTypeSpotlight()},
                                  std::move(tileServiceRegistry), std::move(styleTableService),
                                  std::move(requestCoordinator)) {}

std::shared_ptr<KRVIndoorSearchMeaslesTileObserverDelegate>
KRVIndoorSearchMeaslesTileObserver::delegate() const {
  // Taken under the observer's lock, the same one setDelegate takes, so a delegate set on another
  // thread is read whole.
  std::lock_guard<std::recursive_mutex> guard(lock());
  return delegate_.lock();
}

void KRVIndoorSearchMeaslesTileObserver::setDelegate(
    const std::shared_ptr<KRVIndoorSearchMeaslesTileObserverDelegate>& delegate) {
  std::lock_guard<std::recursive_mutex> guard(lock());
  delegate_ = delegate;
}

std::shared_ptr<KRVIndoorIDSetWrapper> KRVIndoorSearchMeaslesTileObserver::levelsFromTile(
    const std::shared_ptr<KRVTile>& tile) {
  // A tile that is not a vector tile yields null, so addedTileCoords keeps no entry for it.
  auto vectorTile = std::dynamic_pointer_cast<KRVVectorTile>(tile);
  if (!vectorTile) return nullptr;
  KRVIndoorIDOrderedSet levels;
  for (const auto& feature : vectorTile->features()) {
    if (feature->type() != KRVFeatureTypePointOfInterest) continue;
    const auto* poi = dynamic_cast<const KRVPointOfInterest*>(feature.get());
    if (!poi || !poi->isSearchResult()) continue;
    const auto& metadata = poi->renderOpInfo().featureMetadata();
    if (!metadata || !metadata->hasIndoorRelationMetadata()) continue;
    const auto relation = metadata->indoorRelationMetadata();
    const auto onLevels = relation ? relation->onLevelArray() : nullptr;
    if (!onLevels) continue;
    for (const auto& object : onLevels->objects()) {
      auto reference = std::dynamic_pointer_cast<const KRVx_TVINDIndoorLevelReference>(object);
      if (!reference) continue;
      // Levels are named by the reference's feature id string, and ids that do not parse as valid
      // are dropped.
      krvcore::model::IndoorID id(reference->featureId().c_str());
      if (id.valid()) levels.insert(id);
    }
  }
  // Returns null instead of an empty wrapper, so a tile with no levels stores nothing.
  if (levels.empty()) return nullptr;
  return std::make_shared<KRVIndoorIDSetWrapper>(std::move(levels));
}

std::shared_ptr<void> KRVIndoorSearchMeaslesTileObserver::metadataFromTile(
    const std::shared_ptr<KRVTile>& tile) {
  return levelsFromTile(tile);
}

void KRVIndoorSearchMeaslesTileObserver::addedTileCoords(const Coords& coords,
                                                         const std::shared_ptr<void>& metadata) {
  // Null metadata leaves activeSets_ as it was for these coords.
  if (metadata) activeSets_[coords] = std::static_pointer_cast<KRVIndoorIDSetWrapper>(metadata);
}

void KRVIndoorSearchMeaslesTileObserver::removedTileCoords(const Coords& coords) {
  activeSets_.erase(coords);
}

void KRVIndoorSearchMeaslesTileObserver::addRemoveFinished(bool /*finished*/) {
  KRVIndoorIDOrderedSet levels;
  // The ordered set merges duplicates, so tiles {L1, L2} and {L2} give {L1, L2}.
  for (const auto& [coords, wrapper] : activeSets_) {
    levels.insert(wrapper->indoorIDs()->begin(), wrapper->indoorIDs()->end());
  }
  // Both sets are ordered, so equal contents line up element by element under KRVIndoorIDsMatch; a
  // size mismatch stops the check before std::equal runs.
  const bool same = levels.size() == lastSet_.size() &&
                    std::equal(levels.begin(), levels.end(), lastSet_.begin(),
                               [](const auto& a, const auto& b) { return KRVIndoorIDsMatch(a, b); });
  if (same) return;
  lastSet_ = levels;
  // The block holds only a weak delegate, so a delegate released before the block runs is skipped.
  // The set is moved into the block, so the pointer handed to updateMeasleLevelIDs lives for the
  // whole call.
  std::weak_ptr<KRVIndoorSearchMeaslesTileObserverDelegate> weak = delegate_;
  platform::DispatchQueue::main()->async([weak, levels = std::move(levels)] {
    if (auto delegate = weak.lock()) delegate->updateMeasleLevelIDs(&levels);
  });
}
