// A frame of the map during a cross-fade between two levels of a building against a still frame
// of the same building, both timed in the same run: the demo's hall in Tokyo at zoom 18 over the
// demo's map server in a child process (npm ci in tools/wirecheck), 1024 x 768 points at screen
// scale 2. Both levels' tiles are in the caches first; the clock is then held by hand, so that
// every frame of the fade is drawn at the same point of it, halfway. Each frame is the
// renderer's whole step, finished. Prints both medians and their ratio (target <= 2).

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/served_map.h"
#include "base/file_io_queue.h"
#include "indoor/indoor_display.h"
#include "indoor/indoor_map_view_hooks.h"
#include "mapview/gl_tile_updater_behavior.h"
#include "mapview/tiles_entity_provider.h"
#include "mapview/vector_map_view.h"
#include "platform/foundation/device.h"
#include "platform/foundation/time_source.h"
#include "renderer/entity_renderer_view.h"
#include "renderer/gl_render_target.h"
#include "renderer/gl_scoped_context.h"

namespace {

constexpr double kWidthPoints = 1024, kHeightPoints = 768;
constexpr double kLatitude = 35.6811, kLongitude = 139.767;
constexpr float kZoom = 18;
constexpr int kFrames = 60;

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// Draws `count` frames with the map view's renderer into its own framebuffer, each finished, and
// returns their times in milliseconds; empty when there is no renderer.
std::vector<double> DrawFrames(KRVVectorMapView& view, int count) {
  std::vector<double> times;
  auto* target =
      dynamic_cast<krvcore::renderer::ios::GLRenderTarget*>(view.viewRenderTarget().get());
  if (target == nullptr || !view.renderer()) return times;
  krvcore::renderer::GLScopedContext scope(view.context());
  if (!scope.is_current()) return times;
  target->set_present(false);
  for (int i = 0; i < count; ++i) {
    const double start = bench::NowSeconds();
    view.renderer()->draw();
    glFinish();
    times.push_back((bench::NowSeconds() - start) * 1000);
  }
  target->set_present(true);
  return times;
}

bool Fail(const char* why) {
  std::fprintf(stderr, "indoor_crossfade_bench: %s\n", why);
  return false;
}

bool Measure(const std::string& url, std::vector<double>* still, std::vector<double>* fading) {
  bench::ScratchFolder data("indoor_crossfade_bench_data");
  bench::PointSDKAt(url, data.path());
  platform::Device::current()->setScreenScale(2);
  KRVIndoorMapViewHooks::registerWithMapView();
  auto served = bench::ServedMap::Make(kWidthPoints, kHeightPoints, kLatitude, kLongitude, kZoom);
  if (!served.WaitReady()) return Fail("the map was not ready within 120 s");
  auto& map = *served.map;
  auto& view = *map.mapView();
  auto display = map.indoorDisplay();
  auto main = platform::RunLoop::main();
  if (!display ||
      !main->runUntil([&] { return display->activeBuilding() && display->activeLevel(); }, 60)) {
    return Fail("no building came into focus");
  }
  const auto building = display->activeBuilding();
  if (building->levels().size() < 2) return Fail("the building has fewer than two levels");
  const auto tiles = std::static_pointer_cast<KRVTilesEntityProvider>(view.tilesEntityProvider());
  const auto fade = tiles->tileUpdaterBehavior()->indoor_tile_animation();
  if (!fade) return Fail("the map has no cross-fade");
  // The two levels: the default one and the next one up, which lies above ground.
  const auto from = display->activeLevel();
  std::shared_ptr<KRVIndoorLevel> to;
  for (const auto& level : building->levels()) {
    if (level != from && level->relativeElevation() >= from->relativeElevation()) to = level;
  }
  if (!to) return Fail("the building has no level above its default one");
  // Both levels' tiles into the caches, then back to the first.
  for (const auto& level : {to, from}) {
    display->setActiveLevel(level);
    main->runFor(3);
    if (!main->runUntil([&] { return !fade->inProgress(); }, 10)) {
      return Fail("a level's cross-fade did not end");
    }
  }

  platform::ManualTimeScope time;
  main->runUntilIdle();
  *still = DrawFrames(view, kFrames);
  display->setActiveLevel(to);
  for (int i = 0; i < 10 && !fade->inProgress(); ++i) {
    time.advanceMillis(16);
    main->runUntilIdle();
    DrawFrames(view, 1);
  }
  if (!fade->inProgress()) return Fail("the level change did not cross-fade");
  time.advanceMillis(150);
  main->runUntilIdle();
  *fading = DrawFrames(view, kFrames);
  if (!fade->inProgress()) return Fail("the cross-fade ended while it was timed");
  // The fade lands; the other level's still frames join the baseline.
  time.advanceMillis(1000);
  main->runUntilIdle();
  DrawFrames(view, 2);
  main->runUntilIdle();
  if (fade->inProgress()) return Fail("the cross-fade did not end");
  const auto after = DrawFrames(view, kFrames);
  still->insert(still->end(), after.begin(), after.end());

  served.Destroy();
  KRVServices::resetForTest();
  KRVWaitForFileIOQueueWithTimeout(10);
  return !still->empty() && !fading->empty();
}

}  // namespace

int main() {
  bench::ScratchFolder serverCache("indoor_crossfade_bench_server");
  bench::ServerProcess server(bench::DemoGeodata, serverCache.path());
  if (server.url().empty()) {
    std::fprintf(stderr, "indoor_crossfade_bench: the map server did not start\n");
    return 1;
  }
  std::vector<double> still, fading;
  if (!Measure(server.url(), &still, &fading)) return 1;
  const double baseline = Median(still), crossFade = Median(fading);
  std::printf("indoor cross-fade: the demo's hall at zoom %.0f, %.0f x %.0f points at scale 2\n",
              static_cast<double>(kZoom), kWidthPoints, kHeightPoints);
  std::printf("  still frame of the building (baseline) %7.2f ms\n", baseline);
  std::printf("  frame during the cross-fade             %7.2f ms   ratio %5.2f (target <= 2)\n",
              crossFade, baseline > 0 ? crossFade / baseline : 0.0);
  return 0;
}
