#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "base/reffed_ptr.h"
#include "labels/label_provider.h"
#include "labels/labeler.h"
#include "labels/labeling_behavior.h"
#include "platform/foundation/run_loop.h"
#include "renderer/entity_renderer.h"
#include "vector/camera.h"
#include "vector/mutable_state.h"

namespace krvcore::vector::testing {

// A provider over lists of features the test sets; each change bumps its state.
class ListLabelProvider : public LabelProvider {
 public:
  base::reffed_ptr<MutableState> LabelProviderState() const override { return state_; }
  void CollectSortedLabelableFeatures(
      const std::function<void(const LabelableFeatureList&)>& callback) const override {
    std::vector<std::shared_ptr<LabelableFeature>> sorted = features_;
    std::sort(sorted.begin(), sorted.end(), Labeler::CompareByLabelingOrder);
    callback(sorted);
  }
  LabelableFeatureSelectorSet LabelableFeatureFilters() override { return {}; }
  ExcludedRegionList ExcludedRegions() override { return {}; }

  void SetFeatures(std::vector<std::shared_ptr<LabelableFeature>> features) {
    features_ = std::move(features);
    state_->mutate_state();
  }

 private:
  base::reffed_ptr<MutableState> state_ = base::MakeReffed<MutableState>();
  std::vector<std::shared_ptr<LabelableFeature>> features_;
};

// One frame of the renderer, then the main thread's queue.
inline void RunFrame(renderer::EntityRenderer& renderer) {
  renderer.Draw(false);
  platform::RunLoop::main()->runUntilIdle();
}

// Returns once every block queued on the behaviour's worker so far has run, and the main
// thread's queue after them.
inline void WaitForWorker(const LabelingBehavior& behavior) {
  behavior.worker_thread()->KRVx_qxb_performWaitingUntilDone(true, [] {});
  platform::RunLoop::main()->runUntilIdle();
}

inline void PanCamera(Camera& camera, int32_t dx) {
  const CameraPosition& position = camera.GetCameraPosition();
  camera.SetCameraPosition(position.PositionWithTarget(
      model::Point2D{position.target().x + dx, position.target().y}));
}

}  // namespace krvcore::vector::testing
