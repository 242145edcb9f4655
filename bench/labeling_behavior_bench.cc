// The labelling behaviour per frame for 2,000 candidate labels (1,500 points of interest and 500
// road lines) with labels of fixed bounds, on one core for the worker and one for the rendering
// thread: the first job, which makes every label in slices of 20 ms; a relabelling job after a
// pan, with every label already made; and the rendering thread's frame that applies a job's
// operations and prepares the shown labels. Prints medians and the targets.

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "labels/labeling_behavior.h"
#include "labels/labeling_frame_test_support.h"
#include "labels/test_label_test_support.h"
#include "platform/foundation/run_loop.h"
#include "renderer/entity_renderer.h"
#include "renderer/krvx_time.h"
#include "vector/labelable_feature_test_support.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using namespace krvcore::vector;

constexpr int kPointCount = 1500;
constexpr int kLineCount = 500;
constexpr int kRuns = 21;
constexpr int32_t kOrigin = 1 << 28;
constexpr int32_t kSpan = 100000;  // the region the features are spread over

std::vector<std::shared_ptr<LabelableFeature>> MakeFeatures() {
  auto source = MakeReffed<LabelSource>("base");
  std::mt19937 random(41);
  std::uniform_int_distribution<int32_t> offset(-kSpan / 2, kSpan / 2);
  std::uniform_int_distribution<int> rank(0, 30000);
  std::vector<std::shared_ptr<LabelableFeature>> features;
  for (int i = 0; i < kPointCount; ++i) {
    testing::POISpec poi;
    poi.location = {kOrigin + offset(random), kOrigin + offset(random)};
    poi.rank = static_cast<int16_t>(rank(random));
    features.push_back(testing::MakePOIFeature(poi, 15, source));
  }
  for (int i = 0; i < kLineCount; ++i) {
    const krvcore::model::Point2D start{kOrigin + offset(random), kOrigin + offset(random)};
    features.push_back(std::make_shared<LineLabelableFeature>(
        testing::MakeLineLabel({{start, {start.x + 2000, start.y + 300}}},
                               static_cast<int16_t>(rank(random)), 0),
        15, source, std::set<krvcore::model::IndoorID>(), false, KRVTileTypeBase(), nullptr, 0));
  }
  return features;
}

// A behaviour in an entity renderer over one provider of the features.
struct Scene {
  explicit Scene(const std::vector<std::shared_ptr<LabelableFeature>>& features) {
    provider->SetFeatures(features);
    behavior->SetLabelFactories(MakeReffed<testing::TestPointLabelFactory>(400),
                                MakeReffed<testing::TestLineLabelFactory>());
    behavior->AddLabelProvider(provider);
    renderer.AddBehavior(behavior);
  }
  ~Scene() {
    renderer.RemoveBehavior(behavior);
    renderer.Draw(false);
    WaitForWorker();
  }
  void Frame() { testing::RunFrame(renderer); }
  void WaitForWorker() { testing::WaitForWorker(*behavior); }
  void Pan(int32_t dx) { testing::PanCamera(*camera, dx); }
  // The CPU time the worker thread has used so far, read on that thread.
  double WorkerCpuMilliseconds() {
    double milliseconds = 0;
    behavior->worker_thread()->KRVx_qxb_performWaitingUntilDone(true, [&milliseconds] {
      timespec now{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
      milliseconds = static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    });
    return milliseconds;
  }

  std::unique_ptr<krvcore::renderer::KRVx_Time> clock{krvcore::renderer::KRVx_Time::CreateTime()};
  krvcore::renderer::EntityRenderer renderer{clock.get()};
  reffed_ptr<Camera> camera = MakeReffed<Camera>(
      MakeReffed<krvcore::renderer::RenderTarget>(1600, 1200, 1.0f),
      CameraPosition(krvcore::model::Point2D{kOrigin, kOrigin}, 14.0f, 0, 0, 0));
  reffed_ptr<testing::ListLabelProvider> provider = MakeReffed<testing::ListLabelProvider>();
  reffed_ptr<LabelingBehavior> behavior = MakeReffed<LabelingBehavior>(
      50, &renderer, nullptr, camera, nullptr, nullptr, platform::RunLoop::main());
};

}  // namespace

// With --pan-job-only only relabelling jobs after a pan run, many of them (for profiling).
int main(int argc, char** argv) {
  const auto features = MakeFeatures();
  if (argc > 1 && std::string(argv[1]) == "--pan-job-only") {
    Scene scene(features);
    scene.Frame();
    scene.WaitForWorker();
    scene.Frame();
    const double pan_job = bench::MedianMilliseconds(
        500,
        [&] {
          scene.Pan(scene.camera->GetCameraPosition().target().x % 2 == 0 ? 40 : -40);
          scene.Frame();
        },
        [&] { scene.WaitForWorker(); });
    std::printf("relabelling job after a pan (worker): %8.3f ms\n", pan_job);
    return 0;
  }

  // The first job of a fresh behaviour: the frame queues it, the worker makes every label.
  std::unique_ptr<Scene> fresh;
  size_t shown = 0;
  const double first_job = bench::MedianMilliseconds(
      kRuns,
      [&] {
        fresh.reset();
        fresh = std::make_unique<Scene>(features);
        fresh->Frame();
      },
      [&] { fresh->WaitForWorker(); });
  const double first_apply = bench::MedianMilliseconds(
      kRuns,
      [&] {
        fresh.reset();
        fresh = std::make_unique<Scene>(features);
        fresh->Frame();
        fresh->WaitForWorker();
      },
      [&] { fresh->Frame(); });
  shown = fresh->behavior->GetLabels().size();
  fresh.reset();

  // After a pan of a few pixels: every label is made already.
  Scene scene(features);
  scene.Frame();
  scene.WaitForWorker();
  scene.Frame();
  const double pan_job = bench::MedianMilliseconds(
      kRuns,
      [&] {
        scene.Pan(scene.camera->GetCameraPosition().target().x % 2 == 0 ? 40 : -40);
        scene.Frame();
      },
      [&] { scene.WaitForWorker(); });
  // The same jobs by the worker's own CPU clock: unaffected by when the one core lets it run.
  std::vector<double> pan_cpu;
  for (int i = 0; i < kRuns; ++i) {
    scene.Pan(scene.camera->GetCameraPosition().target().x % 2 == 0 ? 40 : -40);
    const double start = scene.WorkerCpuMilliseconds();
    scene.Frame();
    scene.WaitForWorker();
    pan_cpu.push_back(scene.WorkerCpuMilliseconds() - start);
  }
  std::nth_element(pan_cpu.begin(), pan_cpu.begin() + kRuns / 2, pan_cpu.end());
  const double pan_job_cpu = pan_cpu[kRuns / 2];
  const double pan_apply = bench::MedianMilliseconds(
      kRuns,
      [&] {
        scene.Pan(scene.camera->GetCameraPosition().target().x % 2 == 0 ? 40 : -40);
        scene.Frame();
        scene.WaitForWorker();
      },
      [&] { scene.Frame(); });

  // What one job after a pan hands to the rendering thread.
  size_t handed_over = 0;
  scene.Pan(40);
  scene.Frame();
  scene.WaitForWorker();
  {
    std::lock_guard<std::mutex> lock(scene.behavior->mutex());
    for (const auto& op : scene.behavior->pending_operations())
      handed_over += op.labels.size() + op.identifiers.size();
  }
  scene.Frame();

  std::printf("labelling behaviour, %d candidate labels (%d points, %d lines), %zu shown\n",
              kPointCount + kLineCount, kPointCount, kLineCount, shown);
  std::printf("  first job, making every label (worker):     %8.3f ms  (target < 60 ms)\n",
              first_job);
  std::printf("  its frame: operations applied and prepared:  %8.3f ms\n", first_apply);
  std::printf("  relabelling job after a pan (worker):        %8.3f ms  (target < 4 ms)\n",
              pan_job);
  std::printf("  the same, the worker's CPU time:              %8.3f ms\n", pan_job_cpu);
  std::printf("  frame after the pan job (rendering thread):  %8.3f ms  (target < 2 ms)\n",
              pan_apply);
  std::printf("  labels handed over by one job after a pan:   %8zu\n", handed_over);
  return 0;
}
