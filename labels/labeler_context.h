/*
 * Declares the placement context the labeller hands to features: job queries that take the
 * parameters explicitly on each call, and label operations that reach back into one labeller. The
 * context owns neither the labeller nor the parameters, so the same object serves every job, and
 * the pass counter is the only state it carries between calls.
 */
#pragma once

#include <cstdint>

#include "base/reffed_ptr.h"
#include "vector/label_placement_context.h"

namespace krvcore {
namespace vector {

class GLLabel;
class Labeler;

// The placement context the labeller hands to each feature: the job's parameters as the feature
// reads them, and the labeller's own label operations. Its pass number counts the jobs.
class LabelerContext : public LabelPlacementContext {
 public:
  // The labeller pointer is stored unowned and never changed; every forwarded call dereferences
  // it, so the labeller must outlive the context, which is one of its members.
  explicit LabelerContext(Labeler* labeler) : labeler_(labeler) {}

  // Both label operations forward to the labeller's public methods of the same name.
  FeatureLabelingResult AddOrCacheLabel(const base::reffed_ptr<GLLabel>& label, long index,
                                        bool animate, bool force_update) override;
  base::reffed_ptr<GLLabel> FindLabelForLabelableFeature(const LabelableFeature* feature,
                                                         long* index) override;

  // Each query below accepts null parameters and then answers null or false.
  const Camera* camera(const base::reffed_ptr<LabelingParams>& params) const override;
  bool new_labels_allowed(const base::reffed_ptr<LabelingParams>& params) const override;
  bool IsLabelable(const base::reffed_ptr<LabelingParams>& params, const model::Point2D& point,
                   const base::reffed_ptr<LabelSource>& source) const override;
  bool VisibleRegionIntersects(const base::reffed_ptr<LabelingParams>& params,
                               const model::Rectangle2D& rectangle) const override;
  // Looks up the feature's current label and offers it again; None when the feature has none.
  FeatureLabelingResult OfferExistingLabel(const LabelableFeature& feature, bool animate,
                                           bool force_update) override;
  // Both offers make a label with the job's point or line factory and offer it with no slot;
  // missing parameters or a missing factory offer a null label.
  FeatureLabelingResult OfferNewPointLabel(const POILabelableFeature& feature,
                                           const base::reffed_ptr<LabelingParams>& params,
                                           float min_zoom,
                                           const std::shared_ptr<platform::RunLoop>& thread,
                                           bool animate) override;
  FeatureLabelingResult OfferNewLineLabel(const LineLabelableFeature& feature,
                                          const base::reffed_ptr<LabelingParams>& params,
                                          float min_zoom,
                                          const std::shared_ptr<platform::RunLoop>& thread,
                                          bool animate) override;
  bool LineLabelHasStyle(const LineLabelableFeature& feature,
                         const base::reffed_ptr<LabelingParams>& params) const override;

  // Read by features to tell one job from another.
  int32_t labeling_pass_id() const override { return labeling_pass_id_; }
  void NextLabelingPass() override { ++labeling_pass_id_; }

 private:
  // Kept private and defined only in the .cc file, which is the only place it is instantiated.
  template <class Feature, class Factory>
  FeatureLabelingResult OfferNewLabel(const Feature& feature,
                                      const base::reffed_ptr<Factory>& factory,
                                      const LabelingParams& params, float min_zoom,
                                      const std::shared_ptr<platform::RunLoop>& thread,
                                      bool animate);

  Labeler* const labeler_;
  // Starts at 0 for a new context.
  int32_t labeling_pass_id_ = 0;
};

}  // namespace vector
}  // namespace krvcore
