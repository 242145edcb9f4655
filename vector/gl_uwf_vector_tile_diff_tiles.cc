// Labels, diff tiles, copyrights and expiry of the GL vector tile.

#include <algorithm>
#include <limits>

#include "base/internal_report.h"
#include "proto/messages/indoor.pb.h"
#include "proto/messages/roadwise_feature_metadata.pb.h"
#include "renderer/vector_map_passes.h"
#include "tiles/empty_tile.h"
#include "tiles/line_label.h"
#include "tiles/point_of_interest.h"
#include "tiles/style_table.h"
#include "tiles/tile_coords.h"
#include "tiles/tile_type_expirations.h"
#include "vector/gl_tile_validity_service.h"
#include "vector/gl_uwf_vector_tile.h"
#include "vector/labeling_order.h"
#include "vector/line_labelable_feature.h"
#include "vector/poi_labelable_feature.h"

namespace {

namespace passes = krvcore::renderer::KRVVectorMap;
using krvcore::model::IndoorID;

// The levels a feature stands on, by the texts of its indoor relations.
std::set<IndoorID> IndoorIDsOfFeature(const KRVFeature& feature) {
  // Returns an empty set when the feature has no metadata or no indoor relation metadata. A null
  // level array counts as zero levels, references that fail the cast are skipped, and repeated
  // level IDs collapse into one entry of the set.
  std::set<IndoorID> ids;
  const auto& metadata = feature.renderOpInfo().featureMetadata();
  if (!metadata || !metadata->hasIndoorRelationMetadata()) return ids;
  const auto levels = metadata->indoorRelationMetadata()->onLevelArray();
  const uint64_t count = levels ? levels->count() : 0;
  for (uint64_t i = 0; i < count; ++i) {
    auto level = std::static_pointer_cast<KRVx_TVINDIndoorLevelReference>(levels->objectAtIndex(i));
    if (level) ids.insert(IndoorID(level->featureId().c_str()));
  }
  return ids;
}

}  // namespace

// Uses the tile's own style table. Diff tiles call the overload below with their own table.
KRVGLUWFVectorTile::LabelableFeatures KRVGLUWFVectorTile::labelableFeaturesFromFeature(
    const KRVFeaturePtr& feature, bool includeIndoorRelations, bool isRIRFeature) const {
  return labelableFeaturesFromFeature(feature, styleTable_, includeIndoorRelations, isRIRFeature);
}

// Returns one labelable feature for a point of interest, one per line for a line label, and none
// for a null feature or any other type. Indoor IDs are gathered only on request. The zoom always
// comes from this tile's coordinates, not from the feature's tile.
KRVGLUWFVectorTile::LabelableFeatures KRVGLUWFVectorTile::labelableFeaturesFromFeature(
    const KRVFeaturePtr& feature, const StyleTableRef& styleTable, bool includeIndoorRelations,
    bool isRIRFeature) const {
  LabelableFeatures made;
  if (!feature) return made;
  const std::set<IndoorID> indoorIDs =
      includeIndoorRelations ? IndoorIDsOfFeature(*feature) : std::set<IndoorID>();
  const int32_t zoom = coords_->zoom();
  switch (feature->type()) {
    case KRVFeatureTypePointOfInterest: {
      auto poi = std::static_pointer_cast<const KRVPointOfInterest>(feature);
      StyleTableRef table = styleTable;
      // A point of interest's override table wins over the given one. Line labels below always use
      // the given table.
      if (auto override = poi->overrideStyleTable()) table = std::move(override);
      krvcore::renderer::PassID icons = passes::kPassIDBillboardedLabelIcons;
      krvcore::renderer::PassID strokes = passes::kPassIDLabelTextStrokes;
      krvcore::renderer::PassID outlines = passes::kPassIDLabelTextOutlines;
      // The flags are tested in this order, so a POI that is both an ad and a search result gets
      // the ad passes. An incident changes only its icon pass and keeps the label text passes. The
      // background pass is the same for every POI.
      if (poi->isAd()) {
        icons = passes::kPassIDAds;
        strokes = passes::kPassIDSearchResultTextStrokes;
        outlines = passes::kPassIDSearchResultTextOutlines;
      } else if (poi->isIncident()) {
        icons = passes::kPassIDIncidents;
      } else if (poi->isSearchResult()) {
        icons = passes::kPassIDSearchResultIcons;
        strokes = passes::kPassIDSearchResultTextStrokes;
        outlines = passes::kPassIDSearchResultTextOutlines;
      }
      made.push_back(std::make_shared<krvcore::vector::POILabelableFeature>(
          poi, zoom, labelSource_, indoorIDs, isRIRFeature, sourceTileType_, std::move(table),
          passes::kPassIDLabelBackgrounds, icons, strokes, outlines));
      break;
    }
    case KRVFeatureTypeLineLabel: {
      auto label = std::static_pointer_cast<const KRVLineLabel>(feature);
      // Each feature is given its line's index, so a label with three lines yields three features
      // and one with no lines yields none.
      for (uint64_t i = 0; i < label->lines().size(); ++i) {
        made.push_back(std::make_shared<krvcore::vector::LineLabelableFeature>(
            label, zoom, labelSource_, indoorIDs, isRIRFeature, sourceTileType_, styleTable, i));
      }
      break;
    }
    default:
      break;
  }
  return made;
}

// Both references must be non-null, because they are dereferenced.
bool KRVGLUWFVectorTile::ParserHooks::CompareByLabelingOrder(const LabelableFeatureRef& a,
                                                             const LabelableFeatureRef& b) const {
  return krvcore::vector::CompareByLabelingOrder(*a, *b);
}

// The callback runs once, synchronously, on the merged list when diff tiles changed the labels,
// and on the tile's own list otherwise.
void KRVGLUWFVectorTile::collectLabelableFeatures(
    const std::function<void(const LabelableFeatures&)>& callback) const {
  callback(hasMergedLabelableFeatures_ ? mergedLabelableFeatures_
                                       : featureData_.labelable_features);
}

// Returns false only for a vector diff tile that uses global styles and whose major epoch has no
// table in the map. Empty tiles, tiles with embedded styles and an empty list all pass.
// internalApplyDiffTiles does the same lookup, and reports an internal error when it fails.
bool KRVGLUWFVectorTile::canApplyDiffTilesInPlace(const KRVTileList& diffTiles) const {
  for (const auto& tile : diffTiles) {
    auto vectorTile = std::dynamic_pointer_cast<KRVVectorTile>(tile);
    if (vectorTile && vectorTile->usesGlobalStyles() &&
        epochToStyleTableMap_.find(vectorTile->majorEpoch()) == epochToStyleTableMap_.end()) {
      return false;
    }
  }
  return true;
}

// Only stores the list, replacing any earlier set that was not applied yet.
// applyPendingDiffTilesIfAny does the work.
void KRVGLUWFVectorTile::applyDiffTiles(const KRVTileList& diffTiles) {
  std::lock_guard<std::mutex> guard(pendingDiffTilesMutex_);
  pendingDiffTiles_ = diffTiles;
}

bool KRVGLUWFVectorTile::hasPendingDiffTiles() const {
  std::lock_guard<std::mutex> guard(pendingDiffTilesMutex_);
  return pendingDiffTiles_.has_value();
}

// The pending mutex is held for the whole application, so a concurrent applyDiffTiles waits
// instead of having its list dropped by the reset at the end. The lock order is
// pendingDiffTilesMutex_ and then lock_. Records are cleared first because each applying diff tile
// appends one, and the records must describe only the new set.
void KRVGLUWFVectorTile::applyPendingDiffTilesIfAny() {
  std::lock_guard<std::mutex> guard(pendingDiffTilesMutex_);
  if (!pendingDiffTiles_) return;
  {
    // This scope releases lock_ before internalApplyDiffTiles, which locks the same non-recursive
    // mutex again.
    std::lock_guard<std::mutex> own(lock_);
    diffTileExpirationData_.clear();
  }
  internalApplyDiffTiles(*pendingDiffTiles_);
  pendingDiffTiles_.reset();
}

int32_t KRVGLUWFVectorTile::latestDiffTileEpoch() const {
  std::lock_guard<std::mutex> own(lock_);
  return latestDiffTileEpoch_;
}

int64_t KRVGLUWFVectorTile::diffTileValidationTime() const {
  std::lock_guard<std::mutex> own(lock_);
  return diffTileValidationTime_;
}

std::vector<std::shared_ptr<KRVTileExpirationData>> KRVGLUWFVectorTile::diffTileExpirationData()
    const {
  std::lock_guard<std::mutex> own(lock_);
  return diffTileExpirationData_;
}

// Recomputes everything from scratch. The epoch comes only from diff tiles at exactly this tile's
// coordinates, and the last such tile in the list wins. The validation time is the minimum over
// all diff tiles, empty ones included, and -1 for an empty list. For example, validation times
// 900, 1500 and 2500 give 900.
void KRVGLUWFVectorTile::internalApplyDiffTiles(const KRVTileList& diffTiles) {
  {
    std::lock_guard<std::mutex> own(lock_);
    latestDiffTileEpoch_ = -1;
    if (diffTiles.empty()) {
      diffTileValidationTime_ = -1;
    } else {
      // Starting at the maximum lets the first tile's time always replace it.
      diffTileValidationTime_ = std::numeric_limits<int64_t>::max();
      for (const auto& tile : diffTiles) {
        diffTileValidationTime_ =
            std::min(diffTileValidationTime_, tile->expirationState()->validationTime());
        if (tile->coords() && tile->coords()->isEqual(coords_.get())) {
          latestDiffTileEpoch_ = tile->perTileEpoch();
        }
      }
    }
  }

  copyrightYear_ = baseCopyrightYear_;
  if (diffTiles.empty()) {
    copyrights_ = baseCopyrights_;
  } else {
    copyrights_ = baseCopyrights_;
    for (const auto& tile : diffTiles) {
      if (std::dynamic_pointer_cast<KRVEmptyTile>(tile)) continue;
      // A vector tile's copyrights name its data providers too, as the base tile's do.
      auto vectorTile = std::dynamic_pointer_cast<KRVVectorTile>(tile);
      if (auto extra = vectorTile ? vectorTile->copyrights() : tile->mapDataCopyrights()) {
        if (!copyrights_) copyrights_.emplace();
        copyrights_->insert(copyrights_->end(), extra->begin(), extra->end());
      }
      // Takes the latest year. A base of 2020 with diff tiles of 2019 and 2023 gives 2023, so an
      // older diff tile never lowers it.
      copyrightYear_ = std::max(copyrightYear_, tile->copyrightYear());
    }
  }

  // These sets are shared by all diff tiles. A server ID added by an earlier tile is skipped in
  // later ones, and removals from every tile add up.
  std::set<krvcore::model::FeatureID> addedFeatureIDs;
  LabelableFeatures added;
  std::set<uint64_t> removedIndices;
  for (const auto& tile : diffTiles) {
    auto diffTile = std::dynamic_pointer_cast<KRVVectorTile>(tile);
    if (!diffTile) continue;
    // Starts from the diff tile's embedded table and merges in the global table of its epoch. When
    // that epoch is missing, only the embedded table is used.
    std::shared_ptr<const KRVStyleTable> styleTable = diffTile->embeddedStyleTable();
    if (diffTile->usesGlobalStyles()) {
      auto global = epochToStyleTableMap_.find(diffTile->majorEpoch());
      if (global != epochToStyleTableMap_.end()) {
        styleTable = KRVStyleTable::styleTableFromStyleTable(styleTable, global->second);
      } else {
        KRV_REPORT_ERROR_INTERNAL("Failed to find style table with epoch %d for diff tile %s.",
                                  diffTile->majorEpoch(),
                                  diffTile->coords() ? diffTile->coords()->description().c_str()
                                                     : "(null)");
      }
    }
    // A tile that ends up with no table is skipped entirely: none of its modifiers apply and it
    // leaves no expiration record.
    if (styleTable) {
      applyVectorModifiersFromTile(*diffTile, styleTable, &addedFeatureIDs, &added,
                                   &removedIndices);
    }
  }

  // With no additions and no removals, the tile goes back to its own list and any earlier merged
  // list is dropped. A removal that matches no own feature still counts and forces a merge.
  if (added.empty() && removedIndices.empty()) {
    hasMergedLabelableFeatures_ = false;
    mergedLabelableFeatures_.clear();
    return;
  }
  // Added features come first, then own features whose render op was not removed. One removal
  // drops every feature of that op, such as both a POI and a line label from op 12. The sort
  // restores labelling order. std::sort is not stable, so features that compare equal may come out
  // in any order.
  mergedLabelableFeatures_ = std::move(added);
  for (const auto& labelable : featureData_.labelable_features) {
    if (removedIndices.count(labelable->feature()->renderOpInfo().serverRenderOpIndex()) == 0) {
      mergedLabelableFeatures_.push_back(labelable);
    }
  }
  std::sort(mergedLabelableFeatures_.begin(), mergedLabelableFeatures_.end(),
            [](const auto& a, const auto& b) {
              return krvcore::vector::CompareByLabelingOrder(*a, *b);
            });
  hasMergedLabelableFeatures_ = true;
}

void KRVGLUWFVectorTile::applyVectorModifiersFromTile(
    const KRVVectorTile& diffTile, const StyleTableRef& styleTable,
    std::set<krvcore::model::FeatureID>* addedFeatureIDs, LabelableFeatures* labelableFeatures,
    std::set<uint64_t>* removedIndices) {
  // Coordinates are compared ignoring their parameters. A tile at the same coordinates applies in
  // full. A tile at any lower zoom applies only additions that lie inside this tile. A tile with
  // no coordinates, or at an equal or higher zoom with other coordinates, returns here and leaves
  // no record.
  const bool same = diffTile.coords() && diffTile.coords()->isEqualWithoutParams(coords_.get());
  if (!same && (!diffTile.coords() || diffTile.coords()->zoom() >= coords_->zoom())) return;
  const auto bounds = coords_->bound2D();
  if (const auto& modifiers = diffTile.vectorModifiers()) {
    for (const auto& modifier : *modifiers) {
      if (!modifier->isAdd()) {
        // Removals name this tile's render ops, so they count only from a tile at the same
        // coordinates.
        if (same) removedIndices->insert(modifier->serverRenderOpIndex());
        continue;
      }
      const auto& feature = modifier->feature();
      // Only added points of interest become labels. Other added features are ignored.
      if (!feature || feature->type() != KRVFeatureTypePointOfInterest) continue;
      auto poi = std::static_pointer_cast<const KRVPointOfInterest>(feature);
      if (addedFeatureIDs->count(poi->serverID()) != 0) continue;
      // From a coarser tile, a POI at a location outside this tile's bounds belongs to a neighbour
      // and is skipped.
      if (!same && !bounds.ContainsPoint(poi->location())) continue;
      auto made =
          labelableFeaturesFromFeature(feature, styleTable, shouldIncludeIndoorRelations(), true);
      if (made.empty()) continue;
      labelableFeatures->insert(labelableFeatures->end(), made.begin(), made.end());
      // The ID is recorded only once features were made, so a later diff tile may still add that
      // ID if this one yielded nothing.
      addedFeatureIDs->insert(poi->serverID());
    }
  }
  // Every tile that gets this far leaves one record, even one with no modifiers. The records feed
  // the version and expiry checks below, which other threads may run.
  std::lock_guard<std::mutex> own(lock_);
  diffTileExpirationData_.push_back(std::make_shared<KRVTileExpirationData>(
      diffTile.tileType(), diffTile.dataVersion(), diffTile.expirationState()));
}

bool KRVGLUWFVectorTile::hasDataVersionMismatchWith(const KRVGLTileValidityService& service) const {
  // A version the service does not know never counts as a mismatch. Otherwise the tile's signed
  // version is compared after a cast to unsigned. For example, 7 against a known 8 is a mismatch.
  auto mismatch = [&](const std::shared_ptr<KRVTileType>& type, int32_t dataVersion) {
    const uint32_t version = service.dataVersionForTileType(type);
    return version != KRVGLTileValidityService::kUnknownDataVersion &&
           version != static_cast<uint32_t>(dataVersion);
  };
  // Only the records need lock_. The base tile's version is checked first, and the method returns
  // true at the first mismatch.
  if (mismatch(sourceTileType_, sourceTileDataVersion_)) return true;
  std::lock_guard<std::mutex> own(lock_);
  for (const auto& record : diffTileExpirationData_) {
    if (mismatch(record->tileType(), record->dataVersion())) return true;
  }
  return false;
}

bool KRVGLUWFVectorTile::hasExpiredForTileService(const KRVGLTileValidityService& service,
                                                  const KRVTileTypeExpirations& expirations) const {
  TVCSClock& clock = service.timingClock();
  // Expired when the base state or any recorded diff tile state has expired for the service's
  // clock. Null states are skipped.
  if (baseTileExpirationState_ && baseTileExpirationState_->hasExpiredForClock(clock, expirations)) {
    return true;
  }
  std::lock_guard<std::mutex> own(lock_);
  for (const auto& record : diffTileExpirationData_) {
    if (record->expirationState() &&
        record->expirationState()->hasExpiredForClock(clock, expirations)) {
      return true;
    }
  }
  return false;
}

bool KRVGLUWFVectorTile::hasPerTileExpiredForTileService(
    const KRVGLTileValidityService& service) const {
  TVCSClock& clock = service.timingClock();
  // Uses the service's period for the type when it has one, and the service-wide period otherwise.
  auto period = [&](const std::shared_ptr<KRVTileType>& type) {
    return service.perTileExpirationPeriodMSForTileType(type).value_or(
        service.perTileExpirationPeriodMS());
  };
  if (baseTileExpirationState_ &&
      baseTileExpirationState_->hasPerTileExpiredForClock(clock, period(sourceTileType_))) {
    return true;
  }
  std::lock_guard<std::mutex> own(lock_);
  for (const auto& record : diffTileExpirationData_) {
    if (record->expirationState() &&
        record->expirationState()->hasPerTileExpiredForClock(clock, period(record->tileType()))) {
      return true;
    }
  }
  return false;
}

void KRVGLUWFVectorTile::setExpired(bool expired) {
  // The mark of a labelable feature is one-way: jobs that still hold an expired feature may read
  // it, and a tile is never revived.
  if (expired) {
    // Both lists are walked because the merged list holds added features that the own list lacks.
    for (auto& labelable : mergedLabelableFeatures_) labelable->SetExpired();
    for (auto& labelable : featureData_.labelable_features) labelable->SetExpired();
  }
  KRVGLTile::setExpired(expired);
}
