#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "vector/labelable_feature.h"

namespace krvcore {
namespace vector {

using LabelableFeatureSet = std::set<std::shared_ptr<LabelableFeature>>;

// Groups the features that show the same thing and keeps only some of each group; the labeller
// gives the others result 7.
class LabelDedupingRule : public base::ReferenceCounted {
 public:
  explicit LabelDedupingRule(const std::string& name) : name_(name) {}

  // An empty key keeps the feature out of deduping.
  virtual std::string DedupingKeyForFeature(
      const std::shared_ptr<LabelableFeature>& feature) const = 0;
  // Adds the members of the group that stay to *kept; it may add features from outside the
  // group, which the labeller then labels as well.
  virtual void Dedup(const LabelableFeatureSet& group, LabelableFeatureSet* kept) = 0;

  const std::string& name() const { return name_; }

  // Clusters of features whose model objects lie within 100 m of the cluster's first member, in
  // set order.
  static std::vector<LabelableFeatureSet> GroupPOILabelsByLocation(
      const LabelableFeatureSet& features);

 protected:
  ~LabelDedupingRule() override = default;

 private:
  const std::string name_;
};

// Points of interest with one server ID: per cluster, the one from the deepest tile (then the
// highest rank) stays; callouts always stay.
class DefaultPlaceLabelDedupingRule : public LabelDedupingRule {
 public:
  DefaultPlaceLabelDedupingRule();
  std::string DedupingKeyForFeature(
      const std::shared_ptr<LabelableFeature>& feature) const override;
  void Dedup(const LabelableFeatureSet& group, LabelableFeatureSet* kept) override;
  static void DedupInternal(const LabelableFeatureSet& cluster, LabelableFeatureSet* kept);
};

}  // namespace vector
}  // namespace krvcore
