#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "base/reffed_ptr.h"
#include "labels/gl_label.h"
#include "labels/label_update_delegate.h"
#include "vector/mutable_state.h"

namespace krvcore {
namespace renderer {
class Behavior;
}
namespace vector {

// What the labelling behaviour asks of the render-side owner of its labels: it hands over the
// clones the worker made, by addition, replacement, fade-out and removal, and lets the owner
// prepare each frame. Everything runs on the rendering thread, the mutating calls inside the
// behaviour's commit step. A label and its clones share one identifier; the owner holds at most
// one label per identifier.
class LabelRendering {
 public:
  using LabelCallback = std::function<void(const base::reffed_ptr<GLLabel>&)>;
  using LabelSet = std::set<base::reffed_ptr<GLLabel>>;

  virtual ~LabelRendering() = default;

  // A label entering or leaving the set calls the matching callback; empty callbacks call
  // nothing. The callbacks must not call back into the behaviour's locked hand-over.
  virtual void SetLabelCallbacks(LabelCallback added, LabelCallback removed) = 0;

  virtual void AddLabels(const std::vector<base::reffed_ptr<GLLabel>>& labels) = 0;
  // Replaces the labels with the same identifiers, or adds them.
  virtual void UpdateLabels(const std::vector<base::reffed_ptr<GLLabel>>& labels) = 0;
  virtual void RemoveLabels(const std::vector<base::reffed_ptr<GLLabel>>& labels) = 0;
  // Identifiers the set does not hold are skipped.
  virtual void RemoveLabelsWithIdentifiers(const std::vector<uintptr_t>& identifiers) = 0;
  // A label that animates its removal stays until its fade has ended.
  virtual void FadeOutLabelsWithIdentifiers(const std::vector<uintptr_t>& identifiers) = 0;
  // The behaviour on whose behalf entities are added and removed; null outside a commit.
  virtual void SetActiveBehavior(const renderer::Behavior* behavior) = 0;
  virtual void SetDrawMode(LabelDrawMode mode) = 0;
  virtual void SetAnimationEnabled(bool enabled) = 0;
  virtual void SetLabelUpdateDelegate(const base::reffed_ptr<LabelUpdateDelegate>& delegate) = 0;
  // The frame step; true while something is still changing.
  virtual bool PrepareToDraw(bool camera_changed, GLLabel::RenderingFlags flags) = 0;

  // True when every label is stable (so for none).
  virtual bool AreLabelsStable() const = 0;
  virtual std::vector<base::reffed_ptr<GLLabel>> CopyLabels() const = 0;
  // The first label in set order made for the feature (by identity), or null.
  virtual base::reffed_ptr<GLLabel> GetRenderedLabelForFeature(
      const std::shared_ptr<LabelableFeature>& feature) const = 0;
  // The set itself, for readers on the rendering thread.
  virtual const LabelSet& labels() const = 0;
  // Bumped whenever labels enter or leave.
  virtual const base::reffed_ptr<MutableState>& labels_mutable_state() const = 0;
};

}  // namespace vector
}  // namespace krvcore
