/*
 * Places labels for a stream of features in time-sliced passes and keeps the labels that won.
 * StartLabeling rebuilds the collision structures, makes every label from the last pass a previous
 * label, marks duplicates, and runs until the deadline. ContinueLabeling resumes the run, and
 * FinishLabeling removes previous labels that were not placed again. labels_ holds placed labels
 * by slot, and a feature table maps each feature to its slot, its previous slot and its indexed
 * box. The collision index and the box grid always hold the same boxes, and losing labels are
 * cached by feature for reuse.
 */
#include "labels/labeler.h"

#include <algorithm>
#include <tuple>

#include "base/device_utils.h"
#include "model/rectangle_2d.h"
#include "model/wrapped_rectangle_2d.h"
#include "vector/camera.h"
#include "vector/labeling_order.h"

namespace krvcore {
namespace vector {

// context_ is given this labeler and is passed to each feature when it tries to place its label.
Labeler::Labeler(std::shared_ptr<platform::RunLoop> thread)
    : label_cache_(kLabelCacheCapacity, "Label Cache"),
      thread_(std::move(thread)),
      clock_(renderer::KRVx_Time::CreateTime()),
      context_(this) {}

Labeler::~Labeler() = default;

double Labeler::Now() const { return clock_->CurrentUpTime(); }

bool Labeler::CompareByLabelingOrder(const std::shared_ptr<LabelableFeature>& a,
                                     const std::shared_ptr<LabelableFeature>& b) {
  return vector::CompareByLabelingOrder(*a, *b);
}

void Labeler::StartLabeling(const base::reffed_ptr<RankMergingFeatureIterator>& iterator,
                            const base::reffed_ptr<LabelingParams>& params) {
  // Null params give a zero budget, so the first run stops after its first placement attempt.
  const double deadline = Now() + (params ? params->time_budget_ms : 0) / 1000.0;
  // The results name features of the old iterator: gone before it may free them.
  results_.clear();
  deduped_.clear();
  iterator_ = iterator;
  // Labels and the cache are dropped whenever either theme is missing or the two differ; with
  // equal themes they carry into the new pass.
  if (!params_ || params_->theme == nullptr || !params || params->theme == nullptr ||
      !(*params_->theme == *params->theme)) {
    ClearLabels();
  }
  // params_ must be set before the index is built, because BuildCollisionIndex reads its frustum;
  // the index must be empty before InitializeLabels, and deduping must finish before RunLabeler
  // reads deduped_.
  params_ = params;
  context_.NextLabelingPass();
  BuildCollisionIndex();
  InitializeLabels();
  DedupLabels();
  has_more_ = RunLabeler(deadline);
}

bool Labeler::ContinueLabeling(int32_t milliseconds) {
  const double deadline = Now() + milliseconds / 1000.0;
  // This leaves only the labels updated by this slice in updated_labels_.
  updated_labels_.clear();
  has_more_ = RunLabeler(deadline);
  return has_more_;
}

void Labeler::FinishLabeling() {
  // A copy is needed because each removal nulls the label's own entry in previous_labels_ through
  // its record.
  const std::vector<base::reffed_ptr<GLLabel>> leftovers = previous_labels_;
  // The labels left here are those from the last pass that no feature placed again; they are
  // removed with animation.
  for (const auto& label : leftovers) {
    if (label) RemoveLabel(label, true, "FinishLabeling()");
  }
  previous_labels_.clear();
  features_.ForEach([](LabelerFeatureTable::Record& record) { record.previous = -1; });
}

void Labeler::ClearLabels() {
  label_cache_.Clear();
  // Once the slots and record indices are gone, FinishLabeling's removals find no slot, so it only
  // empties previous_labels_ and the previous indices.
  labels_.clear();
  features_.ForEach([](LabelerFeatureTable::Record& record) { record.label = -1; });
  FinishLabeling();
}

std::set<base::reffed_ptr<GLLabel>> Labeler::GetLabels() const {
  // Sorted first, the set is built at its end without a search per label.
  std::vector<const base::reffed_ptr<GLLabel>*> present;
  present.reserve(labels_.size());
  for (const auto& label : labels_) {
    if (label) present.push_back(&label);
  }
  const std::less<base::reffed_ptr<GLLabel>> before;
  std::sort(present.begin(), present.end(),
            [&](const auto* a, const auto* b) { return before(*a, *b); });
  std::set<base::reffed_ptr<GLLabel>> labels;
  for (const auto* label : present) labels.insert(labels.end(), *label);
  return labels;
}

FeatureLabelingResult Labeler::GetLabelingResultForFeature(
    const std::shared_ptr<LabelableFeature>& feature) const {
  // Results are keyed by feature address, and a feature the pass has not reached gives
  // kFeatureLabelingResultNone.
  const auto it = results_.find(feature.get());
  return it == results_.end() ? kFeatureLabelingResultNone : it->second;
}

void Labeler::BuildCollisionIndex() {
  model::WrappedRectangle2D bounds;
  if (params_ && params_->labeling_frustum) bounds = params_->labeling_frustum->BoundingBox();
  // Computing in 64 bits keeps the difference from overflowing.
  const int64_t height = int64_t{bounds.wrappedHigh().y} - int64_t{bounds.wrappedLow().y};
  // A labelling area under 10 (20) units high would give nodes of size 0, which split without
  // end on coincident boxes.
  const int32_t c =
      static_cast<int32_t>(std::max<int64_t>(1, height / (KRVIsiPhoneIdiom() ? 10 : 20)));
  features_.ForEach([](LabelerFeatureTable::Record& record) { record.indexed = false; });
  box_grid_.Reset(bounds.unwrapped());
  // Example: a height of 1000 with the phone idiom gives c = 100 and a first size of 300;
  // otherwise c = 50 and 150; a height of 5 gives c = 1 and 3.
  collision_index_ = std::make_unique<CollisionIndex>(
      bounds, static_cast<int32_t>(std::min<int64_t>(int64_t{3} * c, INT32_MAX)), c,
      kMaxElementsPerNode);
}

void Labeler::InitializeLabels() {
  previous_labels_.clear();
  // The collision index was just built empty, so no record keeps anything but its slots.
  features_.Clear();
  // This compacts labels_: each surviving label gets a fresh record whose live and previous
  // indices are its position, so every label from the last pass starts as a previous label and is
  // removed by FinishLabeling unless placed again.
  for (const auto& label : labels_) {
    if (!label) continue;
    // Carried-over labels are not put into the new index or grid here, so they block no other
    // label until this pass places them again.
    LabelerFeatureTable::Record& record = features_.FindOrAdd(label->feature().get());
    record.label = record.previous = static_cast<long>(previous_labels_.size());
    previous_labels_.push_back(label);
  }
  labels_ = previous_labels_;
  updated_labels_.clear();
  deduped_.clear();
  results_.clear();
}

void Labeler::DedupLabels() {
  deduped_.clear();
  if (!iterator_ || !params_) return;
  LabelableFeatureList added;
  const auto& all = iterator_->GetAllFeatures();
  // deduped_ gathers across all rules, so a feature one rule drops stays dropped even if another
  // rule keeps it.
  for (const auto& rule : params_->deduping_rules()) {
    std::map<std::string, LabelableFeatureSet> groups;
    std::vector<std::string> marked;
    for (const auto& feature : all) {
      std::string key = rule->DedupingKeyForFeature(feature);
      if (key.empty()) continue;
      auto& group = groups[key];
      group.insert(feature);
      // Each key is marked only once, when its group first reaches two members; lone features are
      // never deduped.
      if (group.size() == 2) marked.push_back(std::move(key));
    }
    for (const auto& key : marked) {
      const LabelableFeatureSet& group = groups[key];
      LabelableFeatureSet kept;
      rule->Dedup(group, &kept);
      for (const auto& member : group) {
        if (kept.count(member) == 0) deduped_.insert(member);
      }
      // The rule may return features that were not in the group; these are new and join the
      // iterator below.
      for (const auto& extra : kept) {
        if (group.count(extra) == 0) added.push_back(extra);
      }
    }
  }
  // Placement then starts from the beginning of the iterator, with the rules' new features merged
  // in unsorted.
  iterator_->Reset();
  if (!added.empty()) iterator_->AddUnsortedFeatures(added);
}

bool Labeler::RunLabeler(double deadline) {
  if (!iterator_ || !iterator_->HasNext()) return false;
  while (true) {
    const std::shared_ptr<LabelableFeature> feature = iterator_->Next();
    // Duplicates and filtered features are recorded without a placement attempt and never end the
    // slice.
    if (deduped_.count(feature) != 0) {
      results_[feature.get()] = kFeatureLabelingResultDuplicate;
    } else if (params_ && params_->IsRejectedByFilters(feature)) {
      results_[feature.get()] = kFeatureLabelingResultFiltered;
    } else {
      // The deadline is checked only after an attempt, so every call with a feature left to place
      // makes at least one attempt.
      results_[feature.get()] =
          feature->TryToPlaceLabel(feature->label_properties(), &context_, params_, thread_, true);
      // Only a feature that was offered a label counts against the deadline.
      if (Now() >= deadline) return iterator_->HasNext();
    }
    if (!iterator_->HasNext()) return false;
  }
}

base::reffed_ptr<GLLabel> Labeler::FindLabelForLabelableFeature(const LabelableFeature* feature,
                                                                long* index) {
  const LabelerFeatureTable::Record* record = features_.Find(feature);
  // A live label wins, and its slot is reported so the caller can remove it before adding a
  // replacement.
  if (record != nullptr && record->label >= 0 && labels_[record->label]) {
    if (index != nullptr) *index = record->label;
    return labels_[record->label];
  }
  base::reffed_ptr<GLLabel> cached = label_cache_.GetValue(feature);
  if (!cached) return nullptr;
  // A cached label is reused only if it still lays out for the current camera; otherwise it is
  // evicted, and a returned index of -1 means there is no live slot to remove.
  if (!params_ || !cached->UpdateCamera(params_->camera)) {
    label_cache_.RemoveInternal(feature);
    return nullptr;
  }
  if (index != nullptr) *index = -1;
  return cached;
}

FeatureLabelingResult Labeler::AddOrCacheLabel(const base::reffed_ptr<GLLabel>& label, long index,
                                               bool animate, bool force_update) {
  const FeatureLabelingResult result = TryToAddLabel(label, index, animate, force_update);
  // Only losing labels go to the cache, keyed by feature, so a later pass can retry them; a null
  // label is never cached.
  if (result != kFeatureLabelingResultPlaced && label) {
    label_cache_.SetValue(label->feature().get(), label);
  }
  return result;
}

FeatureLabelingResult Labeler::TryToAddLabel(const base::reffed_ptr<GLLabel>& label, long index,
                                             bool animate, bool force_update) {
  if (!label) return kFeatureLabelingResultNoLabel;
  // The secondary group is tried visible first, and was_visible keeps the earlier state so a
  // change can be reported.
  const bool was_visible = label->IsSecondaryGroupVisible();
  label->SetSecondaryGroupVisible(true);
  if (!params_ || !label->UpdateCamera(params_->camera)) return kFeatureLabelingResultNoLayout;
  // An excluded label with an optional secondary group gets one retry with that group hidden; a
  // label that is still excluded, or whose group is not optional, is rejected.
  if (params_->IsExcluded(label)) {
    if (!label->IsSecondaryGroupOptional()) return kFeatureLabelingResultExcluded;
    label->SetSecondaryGroupVisible(false);
    if (params_->IsExcluded(label)) return kFeatureLabelingResultExcluded;
  }
  if (label->IsSecondaryGroupVisible() && label->IsSecondaryGroupOptional() &&
      IsSecondaryGroupOverlapping(*label)) {
    label->SetSecondaryGroupVisible(false);
  }
  if (!params_->IsLabelInBounds(label)) return kFeatureLabelingResultOutsideVisibleRegion;
  const LabelProperties* properties =
      label->feature() ? label->feature()->label_properties() : nullptr;
  // Required labels skip the overlap test and are placed over whatever is already there.
  const bool required = properties != nullptr && properties->required;
  if (!required && IsLabelOverlapping(*label)) return kFeatureLabelingResultOverlapping;
  // Removing the old slot sets the record's index to -1, so AddLabel appends a new slot; the holes
  // are compacted at the next StartLabeling.
  if (index >= 0) RemoveLabel(index, animate, "TryToAddLabel()");
  AddLabel(label, animate);
  if (label->IsSecondaryGroupVisible() != was_visible || force_update) {
    updated_labels_.insert(label);
  }
  return kFeatureLabelingResultPlaced;
}

namespace {

// Whether some leaf of the collision index lies on `region` and holds `box`: a box sits in every
// leaf whose bounds, and whose ancestors' bounds, meet it, and a query reaches every leaf whose
// bounds and ancestors' bounds meet the region.
template <class Node>
bool ReachesCommonLeaf(const Node& node, const model::Region2D& region,
                       const model::Rectangle2D& box) {
  if (!node.bounds().IntersectsRegion2D(region) || !node.bounds().IntersectsRegion2D(box)) {
    return false;
  }
  if (node.IsLeaf()) return true;
  return ReachesCommonLeaf(*node.first_child(), region, box) ||
         ReachesCommonLeaf(*node.second_child(), region, box);
}

}  // namespace

// Exactly when the collision index answers the feature indexed under `box` for `region`.
bool Labeler::IsCollisionIndexCandidate(const model::Region2D& region,
                                        const model::Rectangle2D& box) const {
  if (!region.IntersectsRegion2D(box)) return false;
  // Boxes the tree keeps in its outside bucket (all those not wholly inside its bounds) are
  // always tested.
  if (box.IsOutOfWorldBounds() || !collision_index_->root().bounds().ContainsRegion2D(box)) {
    return true;
  }
  return ReachesCommonLeaf(collision_index_->root(), region, box);
}

bool Labeler::CandidateBlocksRegion(const GLLabel& label, const model::Region2D& region,
                                    const LabelableFeature* candidate) const {
  const LabelerFeatureTable::Record* record = features_.Find(candidate);
  // Only features with a live label can block, and a label never blocks itself.
  if (record == nullptr || record->label < 0) return false;
  const GLLabel* other = labels_[record->label].get();
  if (other == nullptr || other == &label) return false;
  const LabelProperties* properties = candidate->label_properties();
  if (properties != nullptr && properties->required && properties->required_without_clobbering) {
    // Such a label keeps only its secondary group clear.
    const model::Region2D* secondary = other->SecondaryGroupBounds();
    return secondary != nullptr && other->IsSecondaryGroupVisible() &&
           region.IntersectsRegion2D(*secondary);
  }
  for (const model::Region2D* bound : other->Bounds()) {
    if (bound != nullptr && region.IntersectsRegion2D(*bound)) return true;
  }
  return false;
}

bool Labeler::IsRegionOverlapping(const GLLabel& label, const model::Region2D& region) const {
  // The grid finds every box near the region; most regions have none that blocks them, and a
  // blocking one counts only when the collision index itself would have offered it.
  bool overlapping = false;
  // The callback answers false at the first blocker so the walk can stop there; true keeps
  // looking.
  box_grid_.ForEachIntersecting(
      region.BoundingBox(), [&](const LabelableFeature* candidate, const model::Rectangle2D& box) {
        if (!CandidateBlocksRegion(label, region, candidate) ||
            !IsCollisionIndexCandidate(region, box)) {
          return true;
        }
        overlapping = true;
        return false;
      });
  return overlapping;
}

bool Labeler::IsLabelOverlapping(const GLLabel& label) const {
  for (const model::Region2D* region : label.Bounds()) {
    if (region != nullptr && IsRegionOverlapping(label, *region)) return true;
  }
  return false;
}

bool Labeler::IsSecondaryGroupOverlapping(const GLLabel& label) const {
  const model::Region2D* secondary = label.SecondaryGroupBounds();
  return secondary != nullptr && IsRegionOverlapping(label, *secondary);
}

void Labeler::AddLabel(const base::reffed_ptr<GLLabel>& label, bool animate) {
  const LabelableFeature* feature = label->feature().get();
  LabelerFeatureTable::Record& record = features_.FindOrAdd(feature);
  // Clearing the previous slot keeps FinishLabeling from removing this feature's re-placed label.
  if (record.previous >= 0) {
    previous_labels_[record.previous] = nullptr;
    record.previous = -1;
  }
  // A feature keeps its slot while it has one; otherwise a new slot is appended.
  if (record.label < 0) {
    record.label = static_cast<long>(labels_.size());
    labels_.emplace_back();
  }
  labels_[record.label] = label;
  // The old box leaves the index and the grid together, so the two always hold the same boxes.
  if (record.indexed) {
    collision_index_->Remove(record.box, feature);
    box_grid_.Remove(record.box, feature);
    record.indexed = false;
  }
  const model::Rectangle2D box = label->BoundingBox();
  // A label with an invalid bounding box is placed but indexed nowhere, so it blocks no other
  // label.
  if (!(box == model::Rectangle2D::InvalidRectangle())) {
    collision_index_->Add(box, feature);
    box_grid_.Add(box, feature);
    record.indexed = true;
    record.box = box;
  }
  label->set_animate_addition(animate);
}

void Labeler::RemoveLabel(long index, bool animate, const char* /*reason*/) {
  if (index < 0 || static_cast<size_t>(index) >= labels_.size() || !labels_[index]) return;
  const base::reffed_ptr<GLLabel> label = labels_[index];
  const LabelableFeature* feature = label->feature().get();
  label->set_animate_removal(animate);
  if (LabelerFeatureTable::Record* record = features_.Find(feature)) {
    record->label = -1;
    if (record->indexed) {
      collision_index_->Remove(record->box, feature);
      box_grid_.Remove(record->box, feature);
      record->indexed = false;
    }
    if (record->previous >= 0) {
      previous_labels_[record->previous] = nullptr;
      record->previous = -1;
    }
  }
  // The label is also dropped from the cache, so FindLabelForLabelableFeature cannot bring it
  // back.
  label_cache_.RemoveInternal(feature);
  // The slot stays as a hole that no other feature reuses until InitializeLabels compacts labels_.
  labels_[index] = nullptr;
  updated_labels_.erase(label);
}

void Labeler::RemoveLabel(const base::reffed_ptr<GLLabel>& label, bool animate,
                          const char* reason) {
  if (!label) return;
  const LabelerFeatureTable::Record* record = features_.Find(label->feature().get());
  // This resolves through the feature's record, so it removes whatever label holds that feature's
  // slot, which need not be this object.
  if (record != nullptr && record->label >= 0) RemoveLabel(record->label, animate, reason);
}

}  // namespace vector
}  // namespace krvcore
