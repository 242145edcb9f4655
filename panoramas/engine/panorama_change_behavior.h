#pragma once

#include <memory>
#include <string>

#include "renderer/behavior.h"

namespace krvcore::kerbline {

// The view side of a move between panoramas, as the change behaviour sees it.
class KerblineTransitionView {
 public:
  // Transition statuses the view reports.
  static constexpr int kTransitionCancelled = 2;
  static constexpr int kTransitionFirstTileArrived = 3;

  virtual ~KerblineTransitionView() = default;
  virtual int transitionStatus() const = 0;
  virtual void restoreLastScene() = 0;
  virtual void fadeOutLastScene() = 0;
};

// Waits, frame by frame, for a move to be cancelled or for the new panorama's first tile, then
// hands over to the view and leaves the renderer.
class PanoramaChangeBehavior : public krvcore::renderer::Behavior {
 public:
  explicit PanoramaChangeBehavior(std::shared_ptr<KerblineTransitionView> view)
      : view_(std::move(view)) {}

  bool Commit(krvcore::renderer::EntityRenderer* renderer) override;
  std::string StringValue() const override { return "<PanoramaChangeBehavior>"; }

 protected:
  ~PanoramaChangeBehavior() override = default;

 private:
  std::shared_ptr<KerblineTransitionView> view_;
};

}  // namespace krvcore::kerbline
