/*
 * Places one callout's image label per labelling pass and tells the caller how to refresh it.
 * UpdateLabelForCallout starts the shared per-pass state and asks the callout's strategy for a
 * position. It hands a found position to UpdateLabelIfNecessary, which writes the point, image,
 * identifier and ground frustum into the label. It then records the label's screen frames in the
 * shared state, so callouts ranked later in the same pass avoid them. UpdateLabelVisibility flips
 * the hidden flag and reports whether it changed.
 */
#include "labels/callout_positioner.h"

#include "labels/callout_geometry.h"
#include "labels/gl_image_label.h"
#include "labels/krv_callout.h"
#include "labels/labeling_params.h"
#include "vector/label_placement_context.h"

namespace krvcore {
namespace vector {

int CalloutPositioner::UpdateLabelForCallout(const base::reffed_ptr<GLImageLabel>& label,
                                             const KRVCallout* callout,
                                             LabelPlacementContext* context,
                                             const base::reffed_ptr<LabelingParams>& params) const {
  // A missing label, callout, strategy or params leaves the label untouched and asks for nothing.
  if (!label || !callout || !callout->strategy() || !params) return kNoUpdate;
  // Called for every callout, with the context's pass id and the params' camera, before the
  // strategy ranks anything against the shared state.
  shared_state_->StartCalloutUpdatePass(static_cast<uint32_t>(context->labeling_pass_id()),
                                        params->camera);
  // Holds the label's current arrow position and size, compared with the result below to decide
  // whether the image must be rebuilt.
  const CalloutImageLabelState state = CalloutImageLabelState::CreateFromLabel(label);
  const CalloutStrategy::StrategyResult result =
      callout->strategy()->FindCalloutPosition(callout, state, calculator_, shared_state_, params);
  // With no position the label is hidden, and only an actual visibility flip asks for a forced
  // update.
  if (!result.found) {
    return UpdateLabelVisibility(label, false) ? kForcedUpdate : kNoUpdate;
  }
  // Read before the label is written, so a label already awaiting an update still gets a forced
  // one when nothing changes now.
  const bool was_pending = label->needs_update();
  const bool changed = UpdateLabelIfNecessary(
      GroundFrustumForScreenRect(result.frame, params->camera), label, state, callout, result);
  // Only a shown label reserves its main and arrow frames, which later callouts of this pass then
  // refuse to cover (rank 1002).
  if (!label->hidden()) {
    shared_state_->add_callout_screen_frame(result.frame);
    shared_state_->add_callout_screen_frame(result.second_frame);
  }
  // With the camera at rest, a change animates unless the camera follows the user, and an
  // unchanged label that was pending still forces an update.
  if (!params->camera_moving) {
    if (changed) return params->camera_following_user ? kForcedUpdate : kForcedAnimatedUpdate;
    return was_pending ? kForcedUpdate : kNoUpdate;
  }
  // With the camera moving, a changed label is hidden until the camera stops, unless its strategy
  // allows updates while moving. A change that may follow the camera asks for nothing, as does no
  // change.
  if (changed && !callout->strategy()->options().update_while_camera_moves) {
    label->set_hidden(true);
    return kForcedUpdate;
  }
  return kNoUpdate;
}

bool CalloutPositioner::UpdateLabelIfNecessary(
    const model::WrappedFrustum2D& ground_frustum, const base::reffed_ptr<GLImageLabel>& label,
    const CalloutImageLabelState& state, const KRVCallout* callout,
    const CalloutStrategy::StrategyResult& result) const {
  // Any rank of 1000 or more hides the label, whether it is the bad rank itself or one of the
  // refusal codes above it.
  const bool hidden = result.rank > kCalloutRankBadRank - 1;
  bool changed = UpdateLabelVisibility(label, !hidden);
  if (hidden) return changed;
  if (result.ground_point != label->world_point()) {
    label->set_world_point(result.ground_point);
    changed = true;
  }
  // The image is rebuilt when there is none, when the callout rejects it for this arrow and size,
  // or when either differs from what the label held.
  if (!label->image() ||
      !callout->isImageValidForPosition(result.arrow_position, result.small_size) ||
      result.arrow_position != state.arrow_position || result.small_size != state.small_size) {
    const CalloutImageLayout layout =
        callout->layoutForArrowPosition(result.arrow_position, result.small_size);
    label->set_image(
        callout->rendererImageDataWithArrowPosition(result.arrow_position, result.small_size),
        static_cast<int32_t>(layout.imageAnchorX), static_cast<int32_t>(layout.imageAnchorY));
    changed = true;
  }
  // Written on every visible update, built from the new point, arrow, size and secondary flag.
  label->set_image_identifier(CalloutImageLabelState(result.ground_point, result.arrow_position,
                                                     result.small_size, result.secondary, false)
                                  .LabelImageIdentifier());
  // A new ground frustum is stored but does not count as a change.
  if (ground_frustum != label->ground_frustum()) label->set_ground_frustum(ground_frustum);
  return changed;
}

bool CalloutPositioner::UpdateLabelVisibility(const base::reffed_ptr<GLImageLabel>& label,
                                              bool visible) const {
  // No change when the label already has the wanted visibility, so hiding a hidden label returns
  // false.
  if (label->hidden() == !visible) return false;
  label->set_hidden(!visible);
  return true;
}

}  // namespace vector
}  // namespace krvcore
