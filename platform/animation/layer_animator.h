#pragma once

#include <memory>
#include <vector>

namespace platform {

class DisplayLink;
class Layer;

// Drives every layer animation of the main thread from one display link on the main run loop
// (in the common modes): each tick advances the layers that have animations, and the link is
// paused while no layer animates, so an idle tree wakes nothing. It also lays out the layers
// marked as needing layout, then displays those marked as needing display, when the outermost
// transaction commits.
class LayerAnimator {
 public:
  static LayerAnimator& shared();

  void layerDidAddAnimation(const std::shared_ptr<Layer>& layer);
  void layerNeedsDisplay(const std::shared_ptr<Layer>& layer);
  void displayLayersNeedingDisplay();
  void layerNeedsLayout(const std::shared_ptr<Layer>& layer);
  void layOutLayersNeedingLayout();

  // Whether the display link runs (some layer animates).
  bool isTicking() const;
  // One tick at the current media time; the display link calls it.
  void tick();

 private:
  LayerAnimator() = default;
  void ensureLink();

  std::shared_ptr<DisplayLink> link_;
  std::vector<std::weak_ptr<Layer>> animating_;
  std::vector<std::weak_ptr<Layer>> needingDisplay_;
  std::vector<std::weak_ptr<Layer>> needingLayout_;
  // Layers given an animation while the tick runs stay for the next tick whatever their
  // advance answered.
  bool ticking_ = false;
  std::vector<std::weak_ptr<Layer>> addedDuringTick_;
};

}  // namespace platform
