/*
 * Implements the labelable feature of a callout. Construction takes the rank and z-order from the
 * callout and queues required label properties. On each labelling pass the feature's image label
 * is handed to a CalloutPositioner built from the shared callout state. An existing label is
 * re-added, animated or forced as the positioner's answer says; otherwise a new label is created
 * if the context allows new labels. After every pass that gets past the first check, the callout
 * records whether its label ended up shown.
 */
#include "labels/callout_labelable_feature.h"

#include "labels/callout_positioner.h"
#include "labels/gl_image_label.h"
#include "labels/labeling_params.h"
#include "vector/label_placement_context.h"

namespace krvcore {
namespace vector {

CalloutLabelableFeature::CalloutLabelableFeature(
    const std::shared_ptr<KRVCallout>& callout,
    const base::reffed_ptr<CalloutSharedState>& shared_state,
    const base::reffed_ptr<LabelSource>& source)
    : LabelableFeature(callout, source, {}, callout ? callout->rank() : 0, -1, false,
                       callout ? ZOrderForKRVFeature(*callout, -1, nullptr) : LabelOrderKey()),
      shared_state_(shared_state) {
  SetInitialProperties(std::make_unique<LabelProperties>());
  // These changes stay pending until ApplyPendingPropertyChanges is called; until then the
  // properties are not required.
  UpdateLabelProperties([](LabelProperties* properties) {
    properties->required = true;
    properties->required_without_clobbering = true;
  });
}

const KRVCallout& CalloutLabelableFeature::callout() const {
  // feature() is the callout given at construction, so the downcast holds. With a null callout it
  // must not be called.
  return static_cast<const KRVCallout&>(*feature());
}

FeatureLabelingResult CalloutLabelableFeature::TryToPlaceLabel(
    const LabelProperties* /*properties*/, LabelPlacementContext* context,
    const base::reffed_ptr<LabelingParams>& params,
    const std::shared_ptr<platform::RunLoop>& thread, bool animate) {
  // On this early return the callout's appeared-in-pass flag is left as it was.
  if (!feature() || !context || !params || !shared_state_) return kFeatureLabelingResultNoLabel;
  const CalloutPositioner positioner(shared_state_);
  // The context writes the label's slot here, or leaves it at -1, and the value is passed back to
  // AddOrCacheLabel.
  long index = -1;
  base::reffed_ptr<GLImageLabel> label(
      dynamic_cast<GLImageLabel*>(context->FindLabelForLabelableFeature(this, &index).get()),
      base::kTakeNewRef);
  FeatureLabelingResult result;
  if (label) {
    const int answer = positioner.UpdateLabelForCallout(label, &callout(), context, params);
    // Both forced answers force the update, and only the animated one animates it.
    const bool force_update = answer == CalloutPositioner::kForcedUpdate ||
                              answer == CalloutPositioner::kForcedAnimatedUpdate;
    result = context->AddOrCacheLabel(
        label, index, answer == CalloutPositioner::kForcedAnimatedUpdate, force_update);
  } else if (context->new_labels_allowed(params)) {
    label = GLImageLabel::CreateLabel(shared_from_this(), params->camera, params->theme,
                                      params->atlases, thread);
    positioner.UpdateLabelForCallout(label, &callout(), context, params);
    result = context->AddOrCacheLabel(label, index, animate, false);
  } else {
    result = kFeatureLabelingResultNewLabelsNotAllowed;
  }
  // The label is null when new labels were not allowed, which records the callout as not shown.
  callout().setCalloutAppearedInLabelingPass(label && !label->hidden());
  return result;
}

}  // namespace vector
}  // namespace krvcore
