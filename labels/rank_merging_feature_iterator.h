#pragma once

#include <cstddef>
#include <memory>
#include <set>
#include <vector>

#include "base/reference_counted.h"
#include "labels/label_provider.h"
#include "vector/labeling_order_key.h"

namespace krvcore {
namespace vector {

// Merges lists of features, each sorted in labelling order, into one labelling order. Among
// heads that compare equal (one feature in two lists) the lower list number goes first. Lists
// can be added until iteration begins, and again after Reset.
class RankMergingFeatureIterator : public base::ReferenceCounted {
 public:
  RankMergingFeatureIterator() = default;

  // Refused with a report once iteration has begun; an empty list is ignored.
  void AddSortedFeatures(const LabelableFeatureList& features);
  void AddUnsortedFeatures(const LabelableFeatureList& features);

  bool HasNext();
  // Null when every list is used up.
  std::shared_ptr<LabelableFeature> Next();
  std::shared_ptr<LabelableFeature> Peek();
  void Reset();
  const std::set<std::shared_ptr<LabelableFeature>>& GetAllFeatures();
  bool Contains(const std::shared_ptr<LabelableFeature>& feature);

  size_t list_count() const { return lists_.size(); }

 protected:
  ~RankMergingFeatureIterator() override = default;

 private:
  void InitializeIfNeeded();
  // Heap order: the head that labels first is on top.
  bool HeadLabelsAfter(size_t a, size_t b) const;

  std::vector<size_t> cursors_;
  std::vector<LabelableFeatureList> lists_;
  std::vector<std::shared_ptr<LabelableFeature>> heads_;
  // The heads' labelling-order keys, read once when a feature becomes a head.
  std::vector<LabelingOrderKey> head_keys_;
  size_t exhausted_ = 0;
  std::set<std::shared_ptr<LabelableFeature>> all_features_;
  bool initialized_ = false;
  // Lists whose features are already in all_features_ (the set outlives a Reset).
  size_t lists_in_all_features_ = 0;
  // List numbers of the lists with a head, as a heap.
  std::vector<size_t> heap_;
};

}  // namespace vector
}  // namespace krvcore
