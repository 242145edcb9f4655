/*
 * Merges several lists, each already sorted, into one labelling order with a heap. Each list
 * supplies its current head and that head's cached key. The heap holds list numbers and keeps the
 * head that labels first on top, with ties going to the lower list number. Iteration is set up
 * lazily by Next, Peek, GetAllFeatures or Contains, after which lists cannot be added until Reset.
 * all_features_ collects each list's features once and survives resets.
 */
#include "labels/rank_merging_feature_iterator.h"

#include <algorithm>

#include "base/internal_report.h"
#include "labels/labeler.h"

namespace krvcore {
namespace vector {

void RankMergingFeatureIterator::AddSortedFeatures(const LabelableFeatureList& features) {
  if (initialized_) {
    KRV_REPORT_ERROR_INTERNAL("Cannot add more features after Next() has been called");
    return;
  }
  // Empty lists are dropped so that every stored list has a front for InitializeIfNeeded to read.
  if (features.empty()) return;
  lists_.push_back(features);
}

void RankMergingFeatureIterator::AddUnsortedFeatures(const LabelableFeatureList& features) {
  LabelableFeatureList sorted = features;
  std::sort(sorted.begin(), sorted.end(), &Labeler::CompareByLabelingOrder);
  AddSortedFeatures(sorted);
}

bool RankMergingFeatureIterator::HeadLabelsAfter(size_t a, size_t b) const {
  if (head_keys_[b] < head_keys_[a]) return true;
  if (head_keys_[a] < head_keys_[b]) return false;
  // On equal keys the higher list number sorts after, so if lists 0 and 2 share a head, list 0's
  // copy comes out first.
  return a > b;
}

void RankMergingFeatureIterator::InitializeIfNeeded() {
  if (initialized_) return;
  initialized_ = true;
  // Cursors start at 1 because element 0 of each list becomes its head just below.
  cursors_.assign(lists_.size(), 1);
  heads_.clear();
  head_keys_.clear();
  heap_.clear();
  exhausted_ = 0;
  for (size_t i = 0; i < lists_.size(); ++i) {
    heads_.push_back(lists_[i].front());
    head_keys_.push_back(LabelingOrderKey::For(*heads_.back()));
    heap_.push_back(i);
  }
  // Only lists added since the last set-up are inserted, so a reset does not rescan lists already
  // in the set.
  for (; lists_in_all_features_ < lists_.size(); ++lists_in_all_features_) {
    const auto& list = lists_[lists_in_all_features_];
    all_features_.insert(list.begin(), list.end());
  }
  std::make_heap(heap_.begin(), heap_.end(),
                 [this](size_t a, size_t b) { return HeadLabelsAfter(a, b); });
}

// Does not set anything up: before the first Next, exhausted_ is 0, so any added list counts as
// remaining.
bool RankMergingFeatureIterator::HasNext() { return exhausted_ < lists_.size(); }

std::shared_ptr<LabelableFeature> RankMergingFeatureIterator::Peek() {
  InitializeIfNeeded();
  return heap_.empty() ? nullptr : heads_[heap_.front()];
}

std::shared_ptr<LabelableFeature> RankMergingFeatureIterator::Next() {
  InitializeIfNeeded();
  if (heap_.empty()) return nullptr;
  auto after = [this](size_t a, size_t b) { return HeadLabelsAfter(a, b); };
  // pop_heap moves the top list number to the back, where it is read and then either pushed back
  // with its new head or removed.
  std::pop_heap(heap_.begin(), heap_.end(), after);
  const size_t list = heap_.back();
  std::shared_ptr<LabelableFeature> next = std::move(heads_[list]);
  if (cursors_[list] < lists_[list].size()) {
    heads_[list] = lists_[list][cursors_[list]++];
    head_keys_[list] = LabelingOrderKey::For(*heads_[list]);
    std::push_heap(heap_.begin(), heap_.end(), after);
  } else {
    heap_.pop_back();
    // Each list is counted once, when its last feature is taken, so HasNext turns false after the
    // final feature.
    ++exhausted_;
  }
  return next;
}

// lists_, all_features_ and lists_in_all_features_ are kept, so the same lists merge again from
// their starts and the features stay known.
void RankMergingFeatureIterator::Reset() {
  exhausted_ = 0;
  cursors_.clear();
  heads_.clear();
  head_keys_.clear();
  heap_.clear();
  initialized_ = false;
}

const std::set<std::shared_ptr<LabelableFeature>>& RankMergingFeatureIterator::GetAllFeatures() {
  InitializeIfNeeded();
  return all_features_;
}

bool RankMergingFeatureIterator::Contains(const std::shared_ptr<LabelableFeature>& feature) {
  InitializeIfNeeded();
  return all_features_.count(feature) != 0;
}

}  // namespace vector
}  // namespace krvcore
