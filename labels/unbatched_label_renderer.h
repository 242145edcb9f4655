#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "base/reffed_ptr.h"
#include "labels/label_rendering.h"
#include "vector/camera.h"

namespace krvcore {
namespace renderer {
class EntityRenderer;
}
namespace vector {

// Keeps the labels the behaviour publishes and lets each draw itself with its own entities:
// per frame it passes the camera and the draw mode on, runs the fades, drops labels that cannot
// be laid out or have faded away, hides those below their zoom and prepares the rest. It shares
// no batches, so every label costs its own entities.
class UnbatchedLabelRenderer : public LabelRendering {
 public:
  UnbatchedLabelRenderer(renderer::EntityRenderer* renderer, const base::reffed_ptr<Camera>& camera);
  ~UnbatchedLabelRenderer() override;
  UnbatchedLabelRenderer(const UnbatchedLabelRenderer&) = delete;
  UnbatchedLabelRenderer& operator=(const UnbatchedLabelRenderer&) = delete;

  void SetLabelCallbacks(LabelCallback added, LabelCallback removed) override;
  void AddLabels(const std::vector<base::reffed_ptr<GLLabel>>& labels) override;
  void UpdateLabels(const std::vector<base::reffed_ptr<GLLabel>>& labels) override;
  void RemoveLabels(const std::vector<base::reffed_ptr<GLLabel>>& labels) override;
  void RemoveLabelsWithIdentifiers(const std::vector<uintptr_t>& identifiers) override;
  void FadeOutLabelsWithIdentifiers(const std::vector<uintptr_t>& identifiers) override;
  void SetActiveBehavior(const renderer::Behavior* behavior) override { active_ = behavior; }
  void SetDrawMode(LabelDrawMode mode) override;
  void SetAnimationEnabled(bool enabled) override { animation_enabled_ = enabled; }
  void SetLabelUpdateDelegate(const base::reffed_ptr<LabelUpdateDelegate>& delegate) override {
    delegate_ = delegate;
  }
  bool PrepareToDraw(bool camera_changed, GLLabel::RenderingFlags flags) override;

  bool AreLabelsStable() const override;
  std::vector<base::reffed_ptr<GLLabel>> CopyLabels() const override;
  base::reffed_ptr<GLLabel> GetRenderedLabelForFeature(
      const std::shared_ptr<LabelableFeature>& feature) const override;
  const LabelSet& labels() const override { return labels_; }
  const base::reffed_ptr<MutableState>& labels_mutable_state() const override {
    return mutable_state_;
  }

  base::reffed_ptr<GLLabel> FindLabelWithIdentifier(uintptr_t identifier) const;
  bool animation_enabled() const { return animation_enabled_; }

 private:
  void AddOrReplaceLabel(const base::reffed_ptr<GLLabel>& label);
  void RemoveLabelWithIdentifier(uintptr_t identifier);
  void RemoveLabelsUnlocked(const std::vector<base::reffed_ptr<GLLabel>>& labels);
  void RemoveFromRenderer(const base::reffed_ptr<GLLabel>& label);

  renderer::EntityRenderer* renderer_;
  base::reffed_ptr<Camera> camera_;
  LabelCallback added_;
  LabelCallback removed_;
  LabelSet labels_;
  base::reffed_ptr<MutableState> mutable_state_;
  // Guards the set and the identifier map against CopyLabels and GetRenderedLabelForFeature.
  mutable std::mutex mutex_;
  std::map<uintptr_t, base::reffed_ptr<GLLabel>> by_identifier_;
  const renderer::Behavior* active_ = nullptr;
  LabelDrawMode draw_mode_ = kDefaultLabelDrawMode;
  bool draw_mode_changed_ = false;
  bool labels_added_ = false;
  base::reffed_ptr<LabelUpdateDelegate> delegate_;
  bool animation_enabled_ = true;
};

}  // namespace vector
}  // namespace krvcore
