#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "labels/labelable_feature_selector.h"
#include "model/collidable_2d.h"
#include "vector/label_source.h"
#include "vector/labelable_feature.h"
#include "vector/mutable_state.h"

namespace krvcore {
namespace vector {

using LabelableFeatureList = std::vector<std::shared_ptr<LabelableFeature>>;
using ExcludedRegionList =
    std::vector<std::pair<base::reffed_ptr<LabelSource>, const model::Collidable2D*>>;

// A source of features to label, of filters on them and of regions in which some sources may not
// place labels. Its change token tells the labelling behaviour when to start a new job.
class LabelProvider : public base::ReferenceCounted {
 public:
  virtual base::reffed_ptr<MutableState> LabelProviderState() const = 0;
  // Calls the function once per list, each sorted in labelling order.
  virtual void CollectSortedLabelableFeatures(
      const std::function<void(const LabelableFeatureList&)>& callback) const = 0;
  virtual LabelableFeatureSelectorSet LabelableFeatureFilters() = 0;
  // The regions stay owned by the provider's tiles.
  virtual ExcludedRegionList ExcludedRegions() = 0;

 protected:
  ~LabelProvider() override = default;
};

}  // namespace vector
}  // namespace krvcore
