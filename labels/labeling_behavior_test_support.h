#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/worker_thread.h"
#include "labels/labeling_frame_test_support.h"
#include "labels/labeling_behavior.h"
#include "labels/test_label_test_support.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "renderer/entity_renderer.h"
#include "renderer/gl_render_test_support.h"
#include "renderer/krvx_time.h"
#include "vector/labelable_feature_test_support.h"

namespace krvcore::vector::testing {

// A one-way door a worker block can wait at, with bounded waits on both sides.
class Gate {
 public:
  // Called on the worker: marks arrival, then waits until opened (at most ten seconds).
  void Pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++arrivals_;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::seconds(10), [this] { return open_; });
  }
  bool WaitForArrival() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return arrivals_ > 0; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrivals_ = 0;
  bool open_ = false;
};

// Test labels for points of interest that remember the camera target of each job and can hold
// the worker at a gate while making a label.
class RecordingPointLabelFactory : public TestPointLabelFactory {
 public:
  base::reffed_ptr<GLLabel> CreateLabel(const std::shared_ptr<POILabelableFeature>& feature,
                                        const LabelingParams& params, float min_zoom,
                                        const std::shared_ptr<platform::RunLoop>& thread) override {
    if (gate) gate->Pass();
    std::lock_guard<std::mutex> lock(mutex);
    targets.push_back(params.camera->GetCameraPosition().target());
    return TestPointLabelFactory::CreateLabel(feature, params, min_zoom, thread);
  }

  std::shared_ptr<Gate> gate;
  std::mutex mutex;
  std::vector<model::Point2D> targets;
};

// What the listeners heard, one letter per call: S started, C cancelled, F finished, B stable.
class RecordingListener : public LabelingBehavior::Listener {
 public:
  void LabelingBehaviorStartedLabeling(LabelingBehavior*) override { heard += 'S'; }
  void LabelingBehaviorCancelledLabeling(LabelingBehavior*) override { heard += 'C'; }
  void LabelingBehaviorFinishedLabeling(LabelingBehavior* behavior) override {
    heard += 'F';
    new_or_updated_at_finish = behavior->GetNewOrUpdatedLabels();
  }
  void LabelingBehaviorBecameStable(LabelingBehavior*) override { heard += 'B'; }

  // What was heard since the last call.
  std::string Take() { return std::exchange(heard, std::string()); }

  std::string heard;
  LabelingBehavior::LabelSet new_or_updated_at_finish;
};

// The behaviour as the map view runs it, remembering what its commit answered.
class CommitRecordingBehavior : public LabelingBehavior {
 public:
  using LabelingBehavior::LabelingBehavior;
  bool Commit(renderer::EntityRenderer* renderer) override {
    last_commit = LabelingBehavior::Commit(renderer);
    return last_commit;
  }
  bool last_commit = false;

 protected:
  ~CommitRecordingBehavior() override = default;
};

// A labelling behaviour in a real entity renderer on manual time, over a list provider of
// points of interest labelled with test labels.
struct BehaviorFixture {
  BehaviorFixture() {
    behavior->SetLabelFactories(factory, nullptr);
    behavior->AddLabelProvider(provider);
    behavior->AddListener(listener);
    renderer.AddBehavior(behavior);
  }
  ~BehaviorFixture() {
    renderer.RemoveBehavior(behavior);
    renderer.Draw(false);
    WaitForWorker();
  }

  // Points of interest 100 units apart along x, far enough for their labels not to collide.
  std::vector<std::shared_ptr<LabelableFeature>> Points(int count, int first = 0) {
    std::vector<std::shared_ptr<LabelableFeature>> points;
    for (int i = first; i < first + count; ++i) {
      POISpec poi;
      poi.location = model::Point2D{kOrigin + 100 * i, kOrigin};
      poi.rank = static_cast<int16_t>(100 - i);
      points.push_back(MakePOIFeature(poi, 15, source));
    }
    return points;
  }
  // One frame, then the main thread's queue.
  void Frame() { RunFrame(renderer); }
  // Returns once every block queued on the worker so far has run.
  void WaitForWorker() { testing::WaitForWorker(*behavior); }
  // Frames and waits until labelling is stable; what was heard meanwhile.
  std::string Settle() {
    for (int i = 0; i < 8; ++i) {
      Frame();
      WaitForWorker();
      if (behavior->is_stable()) break;
    }
    return listener->Take();
  }
  std::set<uintptr_t> RenderedIdentifiers(bool with_fading = true) const {
    std::set<uintptr_t> identifiers;
    for (const auto& label : behavior->GetLabels()) {
      if (with_fading || label->removal_state() == GLLabel::kRemovalLive)
        identifiers.insert(label->identifier());
    }
    return identifiers;
  }
  std::set<uintptr_t> PublishedIdentifiers() const {
    std::set<uintptr_t> identifiers;
    for (const auto& label : behavior->published_labels()) identifiers.insert(label->identifier());
    return identifiers;
  }
  void MoveCamera(int32_t dx) { PanCamera(*camera, dx); }

  static constexpr int32_t kOrigin = 1 << 28;
  renderer_gl_test::ScopedKRVContext gl;
  platform::ManualTimeScope time{1000.0, 1000.0};
  std::unique_ptr<renderer::KRVx_Time> clock{renderer::KRVx_Time::CreateTime()};
  renderer::EntityRenderer renderer{clock.get()};
  base::reffed_ptr<Camera> camera = base::MakeReffed<Camera>(
      base::MakeReffed<renderer::RenderTarget>(800, 600, 1.0f),
      CameraPosition(model::Point2D{kOrigin + 200, kOrigin}, 15.0f, 0, 0, 0));
  base::reffed_ptr<LabelSource> source = base::MakeReffed<LabelSource>("base");
  base::reffed_ptr<RecordingPointLabelFactory> factory =
      base::MakeReffed<RecordingPointLabelFactory>();
  base::reffed_ptr<ListLabelProvider> provider = base::MakeReffed<ListLabelProvider>();
  base::reffed_ptr<RecordingListener> listener = base::MakeReffed<RecordingListener>();
  base::reffed_ptr<CommitRecordingBehavior> behavior = base::MakeReffed<CommitRecordingBehavior>(
      50, &renderer, nullptr, camera, nullptr, nullptr, platform::RunLoop::main());
};

}  // namespace krvcore::vector::testing
