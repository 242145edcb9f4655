/*
 * Derives diff tiles from a decoded vector tile. One kind keeps search-result and ad points of
 * interest plus the features of addition modifiers and drops every modifier. The other turns every
 * feature into an addition modifier and leaves the features empty.
 */
#include "tiles/point_of_interest.h"
#include "tiles/vector_tile.h"

std::shared_ptr<KRVVectorTile> KRVVectorTile::tileFromDiffTileAdds(const KRVVectorTile& tile) {
  KRVFeatureList features;
  for (const auto& feature : tile.features_) {
    if (feature->type() != KRVFeatureTypePointOfInterest) continue;
    const auto& poi = static_cast<const KRVPointOfInterest&>(*feature);
    // Only points of interest that are search results or ads survive.
    if (poi.isSearchResult() || poi.isAd()) features.push_back(feature);
  }
  if (tile.vectorModifiers_) {
    for (const auto& modifier : *tile.vectorModifiers_) {
      // Additions' features follow the kept points of interest; removals and additions without a
      // feature are dropped.
      if (modifier->isAdd() && modifier->feature()) features.push_back(modifier->feature());
    }
  }
  return tile.tileWithFeatures(std::move(features), std::nullopt);
}

std::shared_ptr<const KRVVectorTile> KRVVectorTile::tileFromUWFDiffTile(
    const std::shared_ptr<const KRVVectorTile>& tile) {
  // A null or featureless tile is returned as the same instance.
  if (!tile || tile->features_.empty()) return tile;
  // Existing modifiers stay in front, followed by one addition per feature keyed by its server
  // render op index.
  KRVVectorModifierList modifiers = tile->vectorModifiers_.value_or(KRVVectorModifierList{});
  for (const auto& feature : tile->features_) {
    modifiers.push_back(std::make_shared<KRVVectorModifier>(
        feature->renderOpInfo().serverRenderOpIndex(), feature));
  }
  return tile->tileWithFeatures({}, std::move(modifiers));
}
