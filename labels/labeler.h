#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "base/lru_cache.h"
#include "base/reffed_ptr.h"
#include "labels/gl_label.h"
#include "labels/label_box_grid.h"
#include "labels/labeler_feature_table.h"
#include "labels/labeler_context.h"
#include "labels/labeling_params.h"
#include "labels/rank_merging_feature_iterator.h"
#include "model/bsp_tree_2d.h"
#include "renderer/krvx_time.h"

namespace krvcore {
namespace vector {

// Decides which labels the map shows. On the labelling worker it walks the features of a job in
// labelling order, lets each make or reuse its label and keeps the label when it is in the
// visible region, not excluded and free of the labels placed before it, in slices cut at a
// deadline. Labels of the previous job stay in the label set while a job runs, blocking nothing;
// those not placed again leave at FinishLabeling.
class Labeler {
 public:
  using FeatureLabelingResults = std::map<const LabelableFeature*, FeatureLabelingResult>;

  static constexpr uint64_t kLabelCacheCapacity = 64;
  static constexpr uint32_t kMaxElementsPerNode = 6;

  explicit Labeler(std::shared_ptr<platform::RunLoop> thread);
  ~Labeler();
  Labeler(const Labeler&) = delete;
  Labeler& operator=(const Labeler&) = delete;

  // Starts a job and runs its first slice of the params' time budget.
  void StartLabeling(const base::reffed_ptr<RankMergingFeatureIterator>& iterator,
                     const base::reffed_ptr<LabelingParams>& params);
  // Runs the next slice; answers whether features are left.
  bool ContinueLabeling(int32_t milliseconds);
  // Removes the labels of the previous job that were not placed again.
  void FinishLabeling();
  void ClearLabels();

  std::set<base::reffed_ptr<GLLabel>> GetLabels() const;
  std::set<base::reffed_ptr<GLLabel>> updated_labels() const { return updated_labels_; }
  FeatureLabelingResults feature_labeling_results() const { return results_; }
  // The same results without the copy, for a caller that assigns them in place.
  const FeatureLabelingResults& results() const { return results_; }
  // 0 for a feature without a result.
  FeatureLabelingResult GetLabelingResultForFeature(
      const std::shared_ptr<LabelableFeature>& feature) const;
  bool has_more() const { return has_more_; }
  LabelerContext* context() { return &context_; }
  size_t label_cache_size() const { return label_cache_.size(); }

  // True when a is labelled before b: features with properties, required ones, those without
  // the required-without-clobbering flag, (among required ones) those with a non-optional
  // secondary label, then higher rank, z plane, z grade and order within the grade, and last the
  // higher address, so the order is total.
  static bool CompareByLabelingOrder(const std::shared_ptr<LabelableFeature>& a,
                                     const std::shared_ptr<LabelableFeature>& b);

  FeatureLabelingResult AddOrCacheLabel(const base::reffed_ptr<GLLabel>& label, long index,
                                        bool animate, bool force_update);
  base::reffed_ptr<GLLabel> FindLabelForLabelableFeature(const LabelableFeature* feature,
                                                         long* index);

 private:
  using CollisionIndex = model::BSPTree2D<const LabelableFeature*>;

  double Now() const;
  void BuildCollisionIndex();
  void InitializeLabels();
  void DedupLabels();
  bool RunLabeler(double deadline);
  FeatureLabelingResult TryToAddLabel(const base::reffed_ptr<GLLabel>& label, long index,
                                      bool animate, bool force_update);
  bool IsRegionOverlapping(const GLLabel& label, const model::Region2D& region) const;
  bool CandidateBlocksRegion(const GLLabel& label, const model::Region2D& region,
                             const LabelableFeature* candidate) const;
  bool IsCollisionIndexCandidate(const model::Region2D& region,
                                 const model::Rectangle2D& box) const;
  bool IsLabelOverlapping(const GLLabel& label) const;
  bool IsSecondaryGroupOverlapping(const GLLabel& label) const;
  void AddLabel(const base::reffed_ptr<GLLabel>& label, bool animate);
  void RemoveLabel(long index, bool animate, const char* reason);
  void RemoveLabel(const base::reffed_ptr<GLLabel>& label, bool animate, const char* reason);

  std::vector<base::reffed_ptr<GLLabel>> labels_;
  std::vector<base::reffed_ptr<GLLabel>> previous_labels_;
  // Per feature: its slot in labels_, its slot in previous_labels_ and the box it is indexed
  // under in the collision index (a label's box may change, its secondary group shown or
  // dropped, before it is taken out again).
  LabelerFeatureTable features_;
  // Made but not placed, kept so that the same feature's layout is not repeated. Every cached
  // label holds its feature, which keeps the key valid.
  utils::LRUCache<const LabelableFeature*, base::reffed_ptr<GLLabel>> label_cache_;
  std::set<base::reffed_ptr<GLLabel>> updated_labels_;
  base::reffed_ptr<LabelingParams> params_;
  std::shared_ptr<platform::RunLoop> thread_;
  std::unique_ptr<renderer::KRVx_Time> clock_;
  std::unique_ptr<CollisionIndex> collision_index_;
  // The same entries as the collision index, for the quick "nothing near" answer.
  LabelBoxGrid box_grid_;
  base::reffed_ptr<RankMergingFeatureIterator> iterator_;
  // Keyed by features the iterator holds; emptied before the iterator is replaced.
  FeatureLabelingResults results_;
  bool has_more_ = false;
  LabelerContext context_;
  LabelableFeatureSet deduped_;
};

}  // namespace vector
}  // namespace krvcore
