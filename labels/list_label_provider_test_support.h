/*
 * Gives tests a LabelProvider whose features they set directly. Collecting hands the callback a
 * copy sorted by labelling order and leaves the stored list in the order it was given. Filters and
 * excluded regions are always empty.
 */
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "base/reffed_ptr.h"
#include "labels/label_provider.h"
#include "labels/labeler.h"
#include "vector/mutable_state.h"

namespace krvcore::vector::testing {

// A provider over lists of features the test sets; each change bumps its state.
class ListLabelProvider : public LabelProvider {
 public:
  base::reffed_ptr<MutableState> LabelProviderState() const override { return state_; }
  void CollectSortedLabelableFeatures(
      const std::function<void(const LabelableFeatureList&)>& callback) const override {
    // Sorting a copy leaves features_ unchanged, which lets the method stay const.
    std::vector<std::shared_ptr<LabelableFeature>> sorted = features_;
    std::sort(sorted.begin(), sorted.end(), Labeler::CompareByLabelingOrder);
    callback(sorted);
  }
  LabelableFeatureSelectorSet LabelableFeatureFilters() override { return {}; }
  ExcludedRegionList ExcludedRegions() override { return {}; }

  void SetFeatures(std::vector<std::shared_ptr<LabelableFeature>> features) {
    features_ = std::move(features);
    // Mutating the shared state lets whoever watches LabelProviderState tell that the features
    // changed.
    state_->mutate_state();
  }

 private:
  base::reffed_ptr<MutableState> state_ = base::MakeReffed<MutableState>();
  std::vector<std::shared_ptr<LabelableFeature>> features_;
};

}  // namespace krvcore::vector::testing
