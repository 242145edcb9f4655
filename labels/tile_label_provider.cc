/*
 * Keeps the set of tiles on screen and two sets of label sources, and derives from them the
 * feature filters and excluded regions that labelling asks for. Every mutator bumps the shared
 * state's token. Each derived list has its own tracker over that state, so it is rebuilt at its
 * first request after the token moved and is otherwise returned from its cache.
 */
#include "labels/tile_label_provider.h"

namespace krvcore {
namespace vector {

// The trackers are declared after state_, so state_ already exists when they are built from it.
TileLabelProvider::TileLabelProvider()
    : state_(base::MakeReffed<MutableState>()),
      filters_tracker_(state_),
      regions_tracker_(state_) {}

void TileLabelProvider::AddTile(const std::shared_ptr<KRVGLTile>& tile) {
  // A null tile is not stored, but the token is still bumped.
  if (tile) tiles_.insert(tile);
  state_->mutate_state();
}

void TileLabelProvider::RemoveTile(const std::shared_ptr<KRVGLTile>& tile) {
  // Erasing a tile that is not present still bumps the token.
  tiles_.erase(tile);
  state_->mutate_state();
}

void TileLabelProvider::SetAllowedLabelSources(LabelSourceSet&& sources) {
  allowed_sources_ = std::move(sources);
  state_->mutate_state();
}

// An equal set still bumps the token: the caller's word that something changed is taken.
void TileLabelProvider::SetBaseLabelSources(LabelSourceSet&& sources) {
  base_sources_ = std::move(sources);
  state_->mutate_state();
}

void TileLabelProvider::DidUpdateTiles() { state_->mutate_state(); }

void TileLabelProvider::CollectSortedLabelableFeatures(
    const std::function<void(const LabelableFeatureList&)>& callback) const {
  for (const auto& tile : tiles_) {
    tile->collectLabelableFeatures(
        [&callback](const LabelableFeatureList& features) { callback(features); });
  }
}

LabelableFeatureSelectorSet TileLabelProvider::LabelableFeatureFilters() {
  if (!filters_tracker_.CheckAndUpdate()) return filters_;
  filters_.clear();
  filters_.insert(ShallowZoomLevelLabelableFeatureFilter::CreateFromTiles(tiles_));
  // The lambda gets its own copy, so later SetAllowedLabelSources calls do not change filters
  // already handed out.
  LabelSourceSet allowed = allowed_sources_;
  filters_.insert(base::MakeReffed<BlockBasedLabelableFeatureSelector>(
      [allowed = std::move(allowed)](const std::shared_ptr<LabelableFeature>& feature) {
        const auto& source = feature ? feature->source() : nullptr;
        // Returning true rejects the feature. A feature without a source passes, as does one whose
        // source is unfiltered; any other source missing from the allowed set is rejected.
        return source && !source->unfiltered() && !allowed.Contains(source);
      }));
  return filters_;
}

ExcludedRegionList TileLabelProvider::ExcludedRegions() {
  if (!regions_tracker_.CheckAndUpdate()) return excluded_regions_;
  excluded_regions_.clear();
  for (const auto& tile : tiles_) {
    const model::Collidable2D* region = tile->baseLabelExcludedRegion();
    if (region == nullptr) continue;
    // Each tile with an excluded region yields one pair per base source: two base sources and one
    // such tile give two entries. Tiles without a region add nothing.
    for (const auto& source : base_sources_.sources()) excluded_regions_.emplace_back(source, region);
  }
  return excluded_regions_;
}

}  // namespace vector
}  // namespace krvcore
