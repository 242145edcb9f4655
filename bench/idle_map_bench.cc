// What an idle map costs: a 320 x 320 normal map at zoom 4 over the demo's map server on
// loopback (a small island made by the tile maker), once it reported its snapshot ready with a
// still camera. The server runs in a child process, as a real map server would run elsewhere, so
// its connection threads are not counted as the map's. Process CPU time (user and system) over 5 s of the main loop running, for:
// - baseline: the same process before any map exists, its main loop running;
// - ticking: the map with its display link kept awake (no idle check), as before;
// - idle: the map as it is, its display link asleep while nothing is pending.
// Prints each as a share of one core, the ratios to the baseline, and the renderer's frame rate.

#include <sys/resource.h>

#include <cstdio>
#include <memory>

#include "bench/served_map.h"
#include "mapview/map_view.h"
#include "mapview/map_view_delegate.h"
#include "mapview/vector_map_view.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/window.h"
#include "renderer/display_link.h"
#include "renderer/shared_display_link.h"
#include "services/services.h"
#include "tools/tile_maker/tile_maker_test_support.h"

namespace {

constexpr double kSeconds = 5;
constexpr double kSettleSeconds = 5;

class ReadyDelegate : public KRVMapViewDelegate {
 public:
  void mapViewSnapshotReady(KRVMapView&) override { ready = true; }
  bool ready = false;
};

double ProcessCPUSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The share of one core the process used while its main loop ran that long.
double CoreShareOverRun(const char* phase) {
  // Marks the phase on stderr so that a profiler run beside the bench can tell them apart.
  std::fprintf(stderr, "idle_map_bench: measuring %s\n", phase);
  const double before = ProcessCPUSeconds();
  platform::RunLoop::main()->runFor(kSeconds);
  return (ProcessCPUSeconds() - before) / kSeconds;
}

}  // namespace

int main() {
  // The SDK's caches and defaults go to a scratch folder, removed at the end.
  bench::ScratchFolder scratch("idle_map_bench");
  if (scratch.path().empty()) {
    std::fprintf(stderr, "idle_map_bench: no scratch folder\n");
    return 1;
  }
  bench::ServerProcess server([] { return tile_maker::Island(3); }, "");
  if (server.url().empty()) {
    std::fprintf(stderr, "idle_map_bench: the map server did not start\n");
    return 1;
  }
  bench::PointSDKAt(server.url(), scratch.path());
  const double baseline = CoreShareOverRun("the baseline");

  constexpr double kSize = 320;
  auto window = platform::Window::create({0, 0, kSize, kSize});
  auto map = KRVMapView::mapWithFrame({0, 0, kSize, kSize},
                                      KRVCameraPosition::cameraWithLatitude(0, 0, 4.0f));
  auto delegate = std::make_shared<ReadyDelegate>();
  map->setDelegate(delegate);
  map->setMapType(kKRVTypeNormal);
  window->addSubview(map);
  window->makeKeyAndVisible();
  if (!platform::RunLoop::main()->runUntil([&] { return delegate->ready; }, 60)) {
    std::fprintf(stderr, "idle_map_bench: the map was not ready within 60 s\n");
    return 1;
  }
  // Settled: labels placed, the last frames drawn.
  platform::RunLoop::main()->runFor(kSettleSeconds);

  const double idle = CoreShareOverRun("the idle map");
  const bool asleep = KRVSharedDisplayLink()->isAsleep();
  const double idleRate = map->mapView()->renderer()->framesPerSecond();

  map->mapView()->setIdleCheck(nullptr);
  KRVDisplayLink::WakeAll();
  const double ticking = CoreShareOverRun("the ticking map");

  std::printf("idle map, process CPU over %.0f s of the main loop, share of one core\n", kSeconds);
  std::printf("  baseline (no map)      %7.3f %%\n", baseline * 100);
  std::printf("  map, link kept ticking %7.3f %%  ratio %6.2f\n", ticking * 100,
              baseline > 0 ? ticking / baseline : 0.0);
  std::printf("  map, link asleep       %7.3f %%  ratio %6.2f  (asleep: %s, frames/s %.1f)\n",
              idle * 100, baseline > 0 ? idle / baseline : 0.0, asleep ? "yes" : "no", idleRate);
  std::printf("  the idle map's own cost %6.3f %% of a core (target < 0.2 %%)\n",
              (idle - baseline) * 100);
  map->removeFromSuperview();
  map.reset();
  KRVServices::resetForTest();
  return 0;
}
