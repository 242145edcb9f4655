#pragma once

#include <functional>
#include <memory>
#include <set>

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "model/collidable_set_2d.h"
#include "model/feature_id.h"
#include "vector/labelable_feature.h"

class KRVGLTile;

namespace krvcore {
namespace vector {

// A yes-or-no rule on one feature: as a filter a yes rejects the feature, as the pinned selector
// a yes pins it.
class LabelableFeatureSelector : public base::ReferenceCounted {
 public:
  virtual bool Select(const std::shared_ptr<LabelableFeature>& feature) const = 0;

 protected:
  ~LabelableFeatureSelector() override = default;
};

using LabelableFeatureSelectorSet = std::set<base::reffed_ptr<LabelableFeatureSelector>>;

// Selects the point of interest with one server ID.
class LabelableFeatureFeatureIDSelector : public LabelableFeatureSelector {
 public:
  LabelableFeatureFeatureIDSelector(const model::FeatureID& feature_id, bool allow_zero_cell_id);
  bool Select(const std::shared_ptr<LabelableFeature>& feature) const override;

 private:
  const model::FeatureID feature_id_;
  const bool allow_zero_cell_id_;
};

// Selects what the block selects; nothing without a block.
class BlockBasedLabelableFeatureSelector : public LabelableFeatureSelector {
 public:
  using Block = std::function<bool(const std::shared_ptr<LabelableFeature>&)>;
  explicit BlockBasedLabelableFeatureSelector(Block block);
  bool Select(const std::shared_ptr<LabelableFeature>& feature) const override;

 private:
  const Block block_;
};

// Rejects the features of base tiles shallower than the deepest base tiles shown, where such a
// deepest tile lies: a fallback ancestor still on screen labels only the area not yet covered.
class ShallowZoomLevelLabelableFeatureFilter : public LabelableFeatureSelector {
 public:
  // Owns the set.
  ShallowZoomLevelLabelableFeatureFilter(int32_t deepest_zoom, model::CollidableSet2D* covered);
  static base::reffed_ptr<ShallowZoomLevelLabelableFeatureFilter> CreateFromTiles(
      const std::set<std::shared_ptr<KRVGLTile>>& tiles);
  bool Select(const std::shared_ptr<LabelableFeature>& feature) const override;

  int32_t deepest_zoom() const { return deepest_zoom_; }
  const model::CollidableSet2D& covered() const { return *covered_; }

 private:
  const int32_t deepest_zoom_;
  const std::unique_ptr<model::CollidableSet2D> covered_;
};

}  // namespace vector
}  // namespace krvcore
