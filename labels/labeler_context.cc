/*
 * Implements the placement context a feature uses while it is labelled: label operations are
 * forwarded to the owning labeller, and questions about the job are answered from the labelling
 * parameters passed with each call. With null parameters every query answers null or false, and
 * the offer methods hand the labeller a null label with index -1. An existing label is looked up
 * by feature and offered again with its slot. A new label is made by the job's point or line
 * factory and offered with no slot and without a forced update.
 */
#include "labels/labeler_context.h"

#include "labels/gl_label.h"
#include "labels/labeler.h"
#include "labels/labeling_params.h"
#include "vector/camera.h"
#include "vector/line_labelable_feature.h"
#include "vector/poi_labelable_feature.h"

namespace krvcore {
namespace vector {
namespace {

// The feature's own shared holder: the label it makes keeps it alive.
template <class Feature>
std::shared_ptr<Feature> HolderOf(const Feature& feature) {
  // shared_from_this needs the feature to be held by a shared_ptr already; the const is cast away
  // and the pointer narrowed to the concrete kind, so the label shares ownership of this same
  // feature object.
  return std::static_pointer_cast<Feature>(
      std::const_pointer_cast<LabelableFeature>(feature.shared_from_this()));
}

}  // namespace

FeatureLabelingResult LabelerContext::AddOrCacheLabel(const base::reffed_ptr<GLLabel>& label,
                                                      long index, bool animate, bool force_update) {
  // Forwarded unchanged; the labeller decides what happens to the label and returns the result.
  return labeler_->AddOrCacheLabel(label, index, animate, force_update);
}

base::reffed_ptr<GLLabel> LabelerContext::FindLabelForLabelableFeature(
    const LabelableFeature* feature, long* index) {
  return labeler_->FindLabelForLabelableFeature(feature, index);
}

const Camera* LabelerContext::camera(const base::reffed_ptr<LabelingParams>& params) const {
  // Null without parameters, and also when the parameters hold no camera.
  return params ? params->camera.get() : nullptr;
}

bool LabelerContext::new_labels_allowed(const base::reffed_ptr<LabelingParams>& params) const {
  // False without parameters, so a null parameter set never allows a new label.
  return params && params->new_labels_allowed;
}

bool LabelerContext::IsLabelable(const base::reffed_ptr<LabelingParams>& params,
                                 const model::Point2D& point,
                                 const base::reffed_ptr<LabelSource>& source) const {
  return params && params->IsLabelable(point, source);
}

bool LabelerContext::VisibleRegionIntersects(const base::reffed_ptr<LabelingParams>& params,
                                             const model::Rectangle2D& rectangle) const {
  // Without a labelling frustum nothing intersects, so every rectangle counts as outside the
  // visible region.
  return params && params->labeling_frustum &&
         params->labeling_frustum->IntersectsRegion2D(rectangle);
}

FeatureLabelingResult LabelerContext::OfferExistingLabel(const LabelableFeature& feature,
                                                         bool animate, bool force_update) {
  // Stays -1 unless the lookup finds a label and fills in its slot.
  long index = -1;
  const base::reffed_ptr<GLLabel> label = FindLabelForLabelableFeature(&feature, &index);
  // A feature without an existing label gets None, and nothing is sent to the labeller.
  if (!label) return kFeatureLabelingResultNone;
  // The slot found by the lookup goes along with the label.
  return AddOrCacheLabel(label, index, animate, force_update);
}

// Makes the label with the kind's factory, if the job has one, and offers it.
template <class Feature, class Factory>
FeatureLabelingResult LabelerContext::OfferNewLabel(
    const Feature& feature, const base::reffed_ptr<Factory>& factory, const LabelingParams& params,
    float min_zoom, const std::shared_ptr<platform::RunLoop>& thread, bool animate) {
  base::reffed_ptr<GLLabel> label;
  // A missing factory leaves the label null; the null label still goes to the labeller, which
  // returns the result.
  if (factory) label = factory->CreateLabel(HolderOf(feature), params, min_zoom, thread);
  // -1 because a new label has no slot in the labels yet; a new label is never force-updated.
  return AddOrCacheLabel(label, -1, animate, false);
}

FeatureLabelingResult LabelerContext::OfferNewPointLabel(
    const POILabelableFeature& feature, const base::reffed_ptr<LabelingParams>& params,
    float min_zoom, const std::shared_ptr<platform::RunLoop>& thread, bool animate) {
  // Without parameters there is no factory to read, so a null label is offered directly.
  if (!params) return AddOrCacheLabel(nullptr, -1, animate, false);
  return OfferNewLabel(feature, params->point_label_factory, *params, min_zoom, thread, animate);
}

FeatureLabelingResult LabelerContext::OfferNewLineLabel(
    const LineLabelableFeature& feature, const base::reffed_ptr<LabelingParams>& params,
    float min_zoom, const std::shared_ptr<platform::RunLoop>& thread, bool animate) {
  if (!params) return AddOrCacheLabel(nullptr, -1, animate, false);
  return OfferNewLabel(feature, params->line_label_factory, *params, min_zoom, thread, animate);
}

bool LabelerContext::LineLabelHasStyle(const LineLabelableFeature& feature,
                                       const base::reffed_ptr<LabelingParams>& params) const {
  // True only when the job has a line factory and that factory finds a style for this feature.
  return params && params->line_label_factory &&
         params->line_label_factory->HasStyle(feature, *params);
}

}  // namespace vector
}  // namespace krvcore
