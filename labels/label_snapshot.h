#pragma once

#include <map>
#include <memory>
#include <set>

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "labels/gl_label.h"
#include "labels/rank_merging_feature_iterator.h"

namespace krvcore {
namespace vector {

// The labelling state at the end of one finished job: every feature the job offered, what became
// of each, and the labels shown in that frame.
class LabelSnapshot : public base::ReferenceCounted {
 public:
  using Results = std::map<const LabelableFeature*, FeatureLabelingResult>;

  static base::reffed_ptr<LabelSnapshot> SnapshotFromFeaturesAndLabels(
      RankMergingFeatureIterator* iterator, const Results& results,
      const std::set<base::reffed_ptr<GLLabel>>& labels) {
    auto snapshot = base::MakeReffed<LabelSnapshot>();
    if (iterator != nullptr) snapshot->features = iterator->GetAllFeatures();
    snapshot->results = results;
    snapshot->labels = labels;
    return snapshot;
  }

  std::set<std::shared_ptr<LabelableFeature>> features;
  Results results;
  std::set<base::reffed_ptr<GLLabel>> labels;

 protected:
  ~LabelSnapshot() override = default;
};

}  // namespace vector
}  // namespace krvcore
