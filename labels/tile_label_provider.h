#pragma once

#include <memory>
#include <set>

#include "labels/label_provider.h"
#include "vector/labeled_tile.h"

namespace krvcore {
namespace vector {

// The label provider of the map's tiles. The tile updater adds and removes the tiles on screen
// and names the label sources that may contribute; every change bumps the change token, and the
// filters and excluded regions are rebuilt once per token, at the first request after it moved.
// Used on the rendering thread only.
class TileLabelProvider : public LabelProvider {
 public:
  TileLabelProvider();

  void AddTile(const std::shared_ptr<KRVGLTile>& tile);
  void RemoveTile(const std::shared_ptr<KRVGLTile>& tile);
  void SetAllowedLabelSources(LabelSourceSet&& sources);
  void SetBaseLabelSources(LabelSourceSet&& sources);
  // The tiles' contents changed.
  void DidUpdateTiles();

  base::reffed_ptr<MutableState> LabelProviderState() const override { return state_; }
  void CollectSortedLabelableFeatures(
      const std::function<void(const LabelableFeatureList&)>& callback) const override;
  LabelableFeatureSelectorSet LabelableFeatureFilters() override;
  ExcludedRegionList ExcludedRegions() override;

  const std::set<std::shared_ptr<KRVGLTile>>& tiles() const { return tiles_; }
  const LabelSourceSet& allowed_sources() const { return allowed_sources_; }
  const LabelSourceSet& base_sources() const { return base_sources_; }

 protected:
  ~TileLabelProvider() override = default;

 private:
  std::set<std::shared_ptr<KRVGLTile>> tiles_;
  base::reffed_ptr<MutableState> state_;
  LabelSourceSet allowed_sources_;
  LabelSourceSet base_sources_;
  LabelableFeatureSelectorSet filters_;
  ExcludedRegionList excluded_regions_;
  MutableStateTracker filters_tracker_;
  MutableStateTracker regions_tracker_;
};

}  // namespace vector
}  // namespace krvcore
