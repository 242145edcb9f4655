/*
 * Keeps the set of published labels, one per identifier, and runs their frame step. Additions and
 * removals go through the identifier map and fire the added and removed callbacks. They bump the
 * mutable state token, which marks the set as changed. PrepareToDraw brings each label up to date
 * with the camera, draw mode, animation and zoom. It then reassigns labels to the text and icon
 * batches and prepares labels and batches. A label that no batch takes, or whose icons have no
 * batch for their pass, draws through its own entities in the entity renderer.
 */
#include "labels/label_renderer.h"

#include <cmath>

#include "labels/gl_billboarded_point_label_batch.h"
#include "labels/gl_base_label_icon_batch.h"
#include "labels/gl_line_label.h"
#include "labels/gl_point_label.h"
#include "labels/gl_simple_line_label_batch.h"
#include "model/model_constants.h"
#include "renderer/sprite_camera.h"
#include "renderer/vector_map_passes.h"
#include "vector/camera.h"

namespace krvcore {
namespace vector {

namespace passes = renderer::KRVVectorMap;

LabelRenderer::LabelRenderer(renderer::EntityRenderer* entity_renderer,
                             const base::reffed_ptr<Camera>& camera,
                             const base::reffed_ptr<TextureAtlasesContext>& /*atlases*/)
    : entity_renderer_(entity_renderer),
      camera_(camera),
      mutable_state_(base::MakeReffed<MutableState>()) {
  // Order matters for text: TryToAddLabelToBatches gives a label to the first batch that accepts
  // it. Per the line label test, index 0 holds opaque line labels and index 1 fading ones.
  auto text = [this](base::reffed_ptr<GLBaseLabelBatch> batch) {
    text_batches_.push_back(std::move(batch));
  };
  // Icon batches are keyed by pass, so only labels whose icon pass is listed here can be batched.
  // The constructor builds 15 batches in all: 4 text, 1 ground-plane icon, 4 billboarded icon, 2
  // search-result text and 4 more billboarded icon.
  auto icons = [this](renderer::PassID pass, base::reffed_ptr<GLBaseLabelBatch> batch) {
    icon_batches_[pass].push_back(std::move(batch));
  };
  text(base::MakeReffed<GLSimpleLineLabelBatch>(passes::kPassIDLabelTextStrokes,
                                                passes::kPassIDLabelTextOutlines, false));
  text(base::MakeReffed<GLSimpleLineLabelBatch>(passes::kPassIDLabelTextStrokes,
                                                passes::kPassIDLabelTextOutlines, true));
  text(base::MakeReffed<GLBillboardedPointLabelBatch>(passes::kPassIDLabelTextStrokes,
                                                      passes::kPassIDLabelTextOutlines, false));
  text(base::MakeReffed<GLBillboardedPointLabelBatch>(passes::kPassIDLabelTextStrokes,
                                                      passes::kPassIDLabelTextOutlines, true));
  icons(passes::kPassIDGroundPlaneLabelIcons,
        base::MakeReffed<GLGroundPlaneLabelIconBatch>(passes::kPassIDGroundPlaneLabelIcons));
  for (renderer::PassID pass : {passes::kPassIDBillboardedLabelIcons, passes::kPassIDIncidents,
                                passes::kPassIDRouteIncidents, passes::kPassIDSearchResultIcons}) {
    icons(pass, base::MakeReffed<GLBillboardedLabelIconBatch>(pass));
  }
  text(base::MakeReffed<GLBillboardedPointLabelBatch>(
      passes::kPassIDSearchResultTextStrokes, passes::kPassIDSearchResultTextOutlines, false));
  text(base::MakeReffed<GLBillboardedPointLabelBatch>(
      passes::kPassIDSearchResultTextStrokes, passes::kPassIDSearchResultTextOutlines, true));
  for (renderer::PassID pass :
       {passes::kPassIDAds, passes::kPassIDPlacemarks, passes::kPassIDSharedLocationSelected,
        passes::kPassIDSharedLocationUnselected}) {
    icons(pass, base::MakeReffed<GLBillboardedLabelIconBatch>(pass));
  }
}

LabelRenderer::~LabelRenderer() = default;

void LabelRenderer::WrapBatchesForTesting(
    const std::function<base::reffed_ptr<GLBaseLabelBatch>(base::reffed_ptr<GLBaseLabelBatch>)>&
        wrap) {
  // Replaces each entry in place, so the position of each batch in its list and the pass it is
  // keyed under stay the same.
  for (auto& batch : text_batches_) batch = wrap(batch);
  for (auto& [pass, batches] : icon_batches_) {
    for (auto& batch : batches) batch = wrap(batch);
  }
}

template <class F>
void LabelRenderer::ForEachBatch(F&& f) {
  for (const auto& batch : text_batches_) f(*batch);
  for (const auto& [pass, batches] : icon_batches_) {
    for (const auto& batch : batches) f(*batch);
  }
}

// Nothing happens on an empty vector: no token bump and no delegate call.
void LabelRenderer::AddLabels(const std::vector<base::reffed_ptr<GLLabel>>& labels) {
  if (labels.empty()) return;
  {
    base::MutexLock lock(&mutex_);
    for (const auto& label : labels) AddOrReplaceLabel(label);
    // One bump per call, on top of the one from each label a replacement pushes out. Replacing one
    // label therefore raises the token by 2.
    mutable_state_->mutate_state();
  }
  // Runs after the lock is released, with only the labels of this call.
  if (delegate_) delegate_->UpdateLabels(labels);
}

void LabelRenderer::UpdateLabels(const std::vector<base::reffed_ptr<GLLabel>>& labels) {
  for (const auto& label : labels) AddOrReplaceLabel(label);
}

void LabelRenderer::RemoveLabels(const std::vector<base::reffed_ptr<GLLabel>>& labels) {
  if (labels.empty()) return;
  // PrepareToDraw calls this without holding the mutex, so it can be reached from there. An empty
  // vector returns before locking, so it causes no bump.
  base::MutexLock lock(&mutex_);
  for (const auto& label : labels) {
    // The lookup runs before anything is erased so that it can be compared with this label below.
    const auto found = labels_by_identifier_.find(label->identifier());
    RemoveLabelFromBatches(label);
    label->RemoveEntitiesFromRenderer(entity_renderer_, active_behavior_);
    labels_.erase(label);
    // Only the entry of this very label: a newer instance under the identifier stays.
    if (found != labels_by_identifier_.end() && found->second == label) {
      labels_by_identifier_.erase(found);
    }
    // Fires for each label passed in, whether or not it was still in the set.
    if (removed_) removed_(label);
  }
  mutable_state_->mutate_state();
}

void LabelRenderer::RemoveLabelsWithIdentifiers(const std::vector<uintptr_t>& identifiers) {
  base::MutexLock lock(&mutex_);
  // Identifiers that are not present are skipped. Each one that is found bumps the token on its
  // own.
  for (uintptr_t identifier : identifiers) RemoveLabelWithIdentifier(identifier);
}

void LabelRenderer::FadeOutLabelsWithIdentifiers(const std::vector<uintptr_t>& identifiers) {
  // With animation off there is no fade, so the labels go at once and are reported as removed.
  if (!animation_enabled_) {
    RemoveLabelsWithIdentifiers(identifiers);
    return;
  }
  for (uintptr_t identifier : identifiers) {
    // Unknown identifiers are ignored. A marked label stays in the set until PrepareToDraw sees
    // its removal state reach gone.
    const auto found = labels_by_identifier_.find(identifier);
    if (found != labels_by_identifier_.end()) found->second->PrepareForRemoval();
  }
}

void LabelRenderer::SetDrawMode(LabelDrawMode mode) {
  if (mode == draw_mode_) return;
  // Applied to the labels on the next PrepareToDraw. Labels added before then get the new mode in
  // AddOrReplaceLabel.
  draw_mode_ = mode;
  draw_mode_changed_ = true;
}

bool LabelRenderer::AreLabelsStable() const {
  // An empty set counts as stable.
  for (const auto& label : labels_) {
    if (!label->IsStable()) return false;
  }
  return true;
}

std::vector<base::reffed_ptr<GLLabel>> LabelRenderer::CopyLabels() const {
  base::MutexLock lock(&mutex_);
  return std::vector<base::reffed_ptr<GLLabel>>(labels_.begin(), labels_.end());
}

base::reffed_ptr<GLLabel> LabelRenderer::GetRenderedLabelForFeature(
    const std::shared_ptr<LabelableFeature>& feature) const {
  // A linear scan comparing raw feature pointers. It returns the first match in set order, or null
  // if there is none.
  base::MutexLock lock(&mutex_);
  for (const auto& label : labels_) {
    if (label->feature().get() == feature.get()) return label;
  }
  return nullptr;
}

base::reffed_ptr<GLLabel> LabelRenderer::FindLabelWithIdentifier(uintptr_t identifier) const {
  // Reads the map without taking the mutex.
  const auto found = labels_by_identifier_.find(identifier);
  return found == labels_by_identifier_.end() ? nullptr : found->second;
}

void LabelRenderer::AddOrReplaceLabel(const base::reffed_ptr<GLLabel>& label) {
  // The old label under this identifier is removed first, so the callbacks report its removal
  // before the new label's addition.
  RemoveLabelWithIdentifier(label->identifier());
  label->SetDrawMode(draw_mode_);
  if (animation_enabled_) label->PrepareForAddition();
  labels_.insert(label);
  // Makes the next PrepareToDraw run UpdateCamera on every label even if the camera did not
  // change, so a new label gets its first layout.
  labels_added_ = true;
  labels_by_identifier_[label->identifier()] = label;
  if (added_) added_(label);
}

void LabelRenderer::RemoveLabelWithIdentifier(uintptr_t identifier) {
  const auto found = labels_by_identifier_.find(identifier);
  if (found == labels_by_identifier_.end()) return;
  // Holds a reference so that the label outlives its erasure from the map and the set, through the
  // calls below and the callback.
  const base::reffed_ptr<GLLabel> label = found->second;
  RemoveLabelFromBatches(label);
  label->RemoveEntitiesFromRenderer(entity_renderer_, active_behavior_);
  labels_by_identifier_.erase(found);
  labels_.erase(label);
  if (removed_) removed_(label);
  mutable_state_->mutate_state();
}

bool LabelRenderer::IconPassOf(const GLLabel& label, renderer::PassID* pass, bool* in_batch) {
  // Checks the label type before the cast. It returns false when the type does not match either
  // kind or the cast fails.
  if (label.label_type() == GLLabel::kPointLabel) {
    if (const auto* point = dynamic_cast<const GLPointLabel*>(&label)) {
      *pass = point->icons_pass();
      *in_batch = point->icons_rendered_in_batch();
      return true;
    }
  } else if (label.label_type() == GLLabel::kLineLabel) {
    if (const auto* line = dynamic_cast<const GLLineLabel*>(&label)) {
      *pass = line->icons_pass();
      *in_batch = line->icons_rendered_in_batch();
      return true;
    }
  }
  return false;
}

void LabelRenderer::TryToAddLabelToBatches(const base::reffed_ptr<GLLabel>& label) {
  // A label that is already batched keeps its text batch. Otherwise the first batch that accepts
  // it takes it.
  if (!label->batched()) {
    for (const auto& batch : text_batches_) {
      if (batch->CanRenderLabel(label)) {
        batch->AddLabel(label);
        break;
      }
    }
  }
  renderer::PassID pass = nullptr;
  bool in_batch = false;
  // Icons already in a batch are left where they are. A label that is neither point nor line has
  // none to place.
  if (!IconPassOf(*label, &pass, &in_batch) || in_batch) return;
  const auto found = icon_batches_.find(pass);
  // No batch for this pass: the label keeps drawing its icons through its own entities.
  if (found == icon_batches_.end()) return;
  for (const auto& batch : found->second) {
    if (batch->CanRenderLabel(label)) {
      batch->AddLabel(label);
      break;
    }
  }
}

void LabelRenderer::RemoveLabelFromBatches(const base::reffed_ptr<GLLabel>& label) {
  if (label->batched()) {
    for (const auto& batch : text_batches_) {
      if (batch->RemoveLabel(label)) break;
    }
  }
  renderer::PassID pass = nullptr;
  bool in_batch = false;
  // Only labels whose icons are in a batch are searched for. The first batch that reports removing
  // the label ends the search.
  if (!IconPassOf(*label, &pass, &in_batch) || !in_batch) return;
  const auto found = icon_batches_.find(pass);
  if (found == icon_batches_.end()) return;
  for (const auto& batch : found->second) {
    if (batch->RemoveLabel(label)) break;
  }
}

void LabelRenderer::PerformBatchAssignment() {
  // Batches first drop labels they can no longer render, for example a fading label that has
  // become opaque. The labels loop can then hand those labels to another batch.
  ForEachBatch([](GLBaseLabelBatch& batch) { batch.RemoveNonRenderableLabels(); });
  for (const auto& label : labels_) {
    // Hidden labels leave their batches and the renderer but stay in the set.
    if (!label->visible()) {
      RemoveLabelFromBatches(label);
      label->RemoveEntitiesFromRenderer(entity_renderer_, active_behavior_);
    } else {
      TryToAddLabelToBatches(label);
    }
  }
}

bool LabelRenderer::PrepareToDraw(bool camera_changed, GLLabel::RenderingFlags flags) {
  if (camera_changed && camera_) {
    const model::Point2D target = camera_->GetSpriteCameraValues().target;
    const double dx = static_cast<double>(target.x) - last_camera_target_.x;
    const double dy = static_cast<double>(target.y) - last_camera_target_.y;
    // Invalidates only when the target's x changes sign and the jump is longer than half the world
    // width. For example, moving from 10 to -10 changes sign but covers only 20, so nothing
    // happens. In the test, 2^29 - 10 to -2^29 + 10 triggers it.
    if ((target.x > 0) != (last_camera_target_.x > 0) &&
        std::hypot(dx, dy) > static_cast<double>(KRVx_kModel_HalfWorldWidth)) {
      ForEachBatch([](GLBaseLabelBatch& batch) { batch.InvalidateAllLabelCoordinates(); });
    }
    // The target is stored only on frames with a camera change.
    last_camera_target_ = target;
  }
  if (draw_mode_changed_) {
    for (const auto& label : labels_) label->SetDrawMode(draw_mode_);
    draw_mode_changed_ = false;
  }
  if (camera_changed || labels_added_) {
    // A label that finds no layout for the camera is removed in the same frame.
    std::vector<base::reffed_ptr<GLLabel>> failed;
    for (const auto& label : labels_) {
      if (!label->UpdateCamera(camera_)) failed.push_back(label);
    }
    RemoveLabels(failed);
  }
  labels_added_ = false;
  // The delegate receives the full set here, but only when it asks for it.
  if (delegate_ && delegate_->ShouldUpdate()) delegate_->UpdateLabels(labels_);
  std::vector<base::reffed_ptr<GLLabel>> gone;
  for (const auto& label : labels_) {
    label->UpdateAnimationState(entity_renderer_);
    // Labels whose fade-out has finished are collected here and removed just below.
    if (label->removal_state() == GLLabel::kRemovalGone) gone.push_back(label);
  }
  RemoveLabels(gone);
  // Without a camera, visibility is judged at zoom 0.
  const float zoom = camera_ ? camera_->GetCameraPosition().zoom() : 0.0f;
  for (const auto& label : labels_) label->UpdateVisibility(zoom);
  PerformBatchAssignment();
  bool result = camera_changed;
  // Only visible labels are prepared. Any label or batch reporting a change makes the result true,
  // as does a camera change.
  for (const auto& label : labels_) {
    if (label->visible() &&
        label->PrepareToDraw(entity_renderer_, camera_, camera_changed, flags, active_behavior_)) {
      result = true;
    }
  }
  ForEachBatch([&](GLBaseLabelBatch& batch) {
    if (batch.PrepareToDraw(entity_renderer_, camera_, camera_changed, flags, active_behavior_)) {
      result = true;
    }
  });
  // Cleared last, after both the labels and the batches have seen this frame's alpha changes.
  for (const auto& label : labels_) label->clear_alpha_changed();
  return result;
}

}  // namespace vector
}  // namespace krvcore
