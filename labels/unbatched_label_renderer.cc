/*
 * Keeps a set of labels plus a map from identifier to label, and moves them through each frame on
 * an EntityRenderer with a camera. Every insertion goes through AddOrReplaceLabel, which first
 * evicts whatever label holds the same identifier, so the map names at most one label per
 * identifier. Insertions and removals happen under mutex_, fire the added or removed callbacks and
 * bump the shared mutable state. PrepareToDraw then applies the draw mode and camera to the
 * labels, drops those that fail or have faded out, and prepares the visible ones.
 */
#include "labels/unbatched_label_renderer.h"

#include <utility>

#include "renderer/entity_renderer.h"

namespace krvcore {
namespace vector {

// The mutable state is created once here and exposed through labels_mutable_state(). AddLabels,
// RemoveLabels and each removal by identifier bump it.
UnbatchedLabelRenderer::UnbatchedLabelRenderer(renderer::EntityRenderer* renderer,
                                               const base::reffed_ptr<Camera>& camera)
    : renderer_(renderer), camera_(camera), mutable_state_(base::MakeReffed<MutableState>()) {}

UnbatchedLabelRenderer::~UnbatchedLabelRenderer() = default;

// Both callbacks run from inside the locked sections, with mutex_ held. Because std::mutex is not
// recursive, a callback must not call CopyLabels or GetRenderedLabelForFeature.
void UnbatchedLabelRenderer::SetLabelCallbacks(LabelCallback added, LabelCallback removed) {
  added_ = std::move(added);
  removed_ = std::move(removed);
}

void UnbatchedLabelRenderer::AddLabels(const std::vector<base::reffed_ptr<GLLabel>>& labels) {
  // An empty batch returns before locking, so it neither bumps the state nor reaches the delegate.
  if (labels.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& label : labels) AddOrReplaceLabel(label);
  }
  mutable_state_->mutate_state();
  // The delegate is told only about this batch, not the whole set.
  if (delegate_) delegate_->UpdateLabels(labels);
}

// This does the same set work as AddLabels but skips the state bump and the delegate. The state
// changes only if AddOrReplaceLabel replaced an existing label.
void UnbatchedLabelRenderer::UpdateLabels(const std::vector<base::reffed_ptr<GLLabel>>& labels) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& label : labels) AddOrReplaceLabel(label);
}

void UnbatchedLabelRenderer::RemoveLabels(const std::vector<base::reffed_ptr<GLLabel>>& labels) {
  if (labels.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    RemoveLabelsUnlocked(labels);
  }
  mutable_state_->mutate_state();
}

void UnbatchedLabelRenderer::RemoveLabelsUnlocked(
    const std::vector<base::reffed_ptr<GLLabel>>& labels) {
  for (const auto& label : labels) {
    // The label itself, which need not be the one stored under its identifier.
    const auto found = by_identifier_.find(label->identifier());
    // Entities go first, then the set entry. The map entry is erased only if it still names this
    // label, so a newer label with the same identifier survives.
    RemoveFromRenderer(label);
    labels_.erase(label);
    if (found != by_identifier_.end() && found->second == label) by_identifier_.erase(found);
    // The callback fires for every label passed in, whether or not it was in the set.
    if (removed_) removed_(label);
  }
}

void UnbatchedLabelRenderer::RemoveLabelsWithIdentifiers(const std::vector<uintptr_t>& identifiers) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const uintptr_t identifier : identifiers) RemoveLabelWithIdentifier(identifier);
}

void UnbatchedLabelRenderer::FadeOutLabelsWithIdentifiers(
    const std::vector<uintptr_t>& identifiers) {
  // With animation off there is no fade, so removal happens at once.
  if (!animation_enabled_) {
    RemoveLabelsWithIdentifiers(identifiers);
    return;
  }
  for (const uintptr_t identifier : identifiers) {
    const auto found = by_identifier_.find(identifier);
    // This only starts the fade. PrepareToDraw drops the label once its removal_state reaches
    // kRemovalGone. Unknown identifiers are skipped.
    if (found != by_identifier_.end()) found->second->PrepareForRemoval();
  }
}

void UnbatchedLabelRenderer::SetDrawMode(LabelDrawMode mode) {
  // Repeating the current mode does nothing, so PrepareToDraw is not made to reapply the mode to
  // every label.
  if (mode == draw_mode_) return;
  draw_mode_ = mode;
  draw_mode_changed_ = true;
}

bool UnbatchedLabelRenderer::PrepareToDraw(bool camera_changed, GLLabel::RenderingFlags flags) {
  if (draw_mode_changed_) {
    for (const auto& label : labels_) label->SetDrawMode(draw_mode_);
    draw_mode_changed_ = false;
  }
  // labels_added_ is set by AddOrReplaceLabel. Failures are collected and removed after the loop,
  // because erasing from labels_ while iterating it would break the loop.
  if (camera_changed || labels_added_) {
    std::vector<base::reffed_ptr<GLLabel>> failed;
    for (const auto& label : labels_) {
      if (!label->UpdateCamera(camera_)) failed.push_back(label);
    }
    RemoveLabels(failed);
  }
  labels_added_ = false;
  if (delegate_ && delegate_->ShouldUpdate()) delegate_->UpdateLabels(labels_);

  std::vector<base::reffed_ptr<GLLabel>> gone;
  for (const auto& label : labels_) {
    // Labels that have finished fading out are gathered here and removed in one batch afterwards.
    label->UpdateAnimationState(renderer_);
    if (label->removal_state() == GLLabel::kRemovalGone) gone.push_back(label);
  }
  RemoveLabels(gone);

  const float zoom = camera_->GetCameraPosition().zoom();
  bool changed = camera_changed;
  for (const auto& label : labels_) {
    // A label below its zoom loses its entities but stays in the set, so it can reappear later.
    if (!label->UpdateVisibility(zoom)) {
      label->RemoveEntitiesFromRenderer(renderer_, active_);
      continue;
    }
    if (label->PrepareToDraw(renderer_, camera_, camera_changed, flags, active_)) changed = true;
  }
  // The result is true when the camera changed or any label reported a change.
  return changed;
}

// An empty set counts as stable.
bool UnbatchedLabelRenderer::AreLabelsStable() const {
  for (const auto& label : labels_) {
    if (!label->IsStable()) return false;
  }
  return true;
}

std::vector<base::reffed_ptr<GLLabel>> UnbatchedLabelRenderer::CopyLabels() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The references are copied under the lock so the caller can iterate without holding it.
  return std::vector<base::reffed_ptr<GLLabel>>(labels_.begin(), labels_.end());
}

base::reffed_ptr<GLLabel> UnbatchedLabelRenderer::GetRenderedLabelForFeature(
    const std::shared_ptr<LabelableFeature>& feature) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& label : labels_) {
    // A linear scan comparing shared_ptr identity; the first match wins.
    if (label->feature() == feature) return label;
  }
  return nullptr;
}

base::reffed_ptr<GLLabel> UnbatchedLabelRenderer::FindLabelWithIdentifier(
    uintptr_t identifier) const {
  const auto found = by_identifier_.find(identifier);
  return found == by_identifier_.end() ? nullptr : found->second;
}

void UnbatchedLabelRenderer::AddOrReplaceLabel(const base::reffed_ptr<GLLabel>& label) {
  // Re-adding the same label object removes it and inserts it again, which fires removed and then
  // added.
  RemoveLabelWithIdentifier(label->identifier());
  label->SetDrawMode(draw_mode_);
  if (animation_enabled_) label->PrepareForAddition();
  labels_.insert(label);
  labels_added_ = true;
  by_identifier_[label->identifier()] = label;
  if (added_) added_(label);
}

void UnbatchedLabelRenderer::RemoveLabelWithIdentifier(uintptr_t identifier) {
  const auto found = by_identifier_.find(identifier);
  if (found == by_identifier_.end()) return;
  // A local reference keeps the label alive after the map erase, through the removed callback.
  const base::reffed_ptr<GLLabel> label = found->second;
  RemoveFromRenderer(label);
  by_identifier_.erase(found);
  labels_.erase(label);
  if (removed_) removed_(label);
  mutable_state_->mutate_state();
}

void UnbatchedLabelRenderer::RemoveFromRenderer(const base::reffed_ptr<GLLabel>& label) {
  label->RemoveEntitiesFromRenderer(renderer_, active_);
}

}  // namespace vector
}  // namespace krvcore
