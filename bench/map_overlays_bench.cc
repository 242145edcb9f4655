// Overlays put on a live map view: 1,000 markers (the default pin) and 1,000 polylines (four
// points, 3 points wide) scattered over the demo's map (western Europe at zoom 5, 800 x 600
// points) over the demo's map server. Timed: `setMap:` of all of them plus the frame that shows
// them (the renderer's whole step, finished), against the same map's frame without overlays.
// Between runs `clear` takes them off again, outside the timed region.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "base/file_io_queue.h"
#include "bench/bench_timing.h"
#include "bench/served_map.h"
#include "mapview/vector_map_view.h"
#include "overlays/map_overlays.h"
#include "overlays/marker.h"
#include "overlays/path.h"
#include "overlays/polyline.h"
#include "platform/animation/transaction.h"
#include "platform/gl/gles.h"
#include "renderer/entity_renderer.h"
#include "renderer/gl_render_target.h"
#include "renderer/gl_scoped_context.h"

namespace {

constexpr double kWidthPoints = 800, kHeightPoints = 600;
constexpr int kMarkers = 1000;
constexpr int kPolylines = 1000;
constexpr int kRuns = 15;
constexpr double kTarget = 4;

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  bench::ScratchFolder serverCache("map_overlays_bench_server");
  bench::ServerProcess server(bench::DemoGeodata, serverCache.path());
  if (server.url().empty()) {
    std::fprintf(stderr, "map_overlays_bench: the map server did not start\n");
    return 1;
  }
  bench::ScratchFolder data("map_overlays_bench_data");
  bench::PointSDKAt(server.url(), data.path());
  auto served = bench::ServedMap::Make(kWidthPoints, kHeightPoints);
  if (!served.WaitReady()) {
    std::fprintf(stderr, "map_overlays_bench: the map was not ready within 120 s\n");
    return 1;
  }
  // The labels and the last tiles settle.
  platform::RunLoop::main()->runFor(2);
  auto& view = *served.map->mapView();
  auto* target =
      dynamic_cast<krvcore::renderer::ios::GLRenderTarget*>(view.viewRenderTarget().get());
  if (target == nullptr || !view.renderer()) return 1;

  // One frame as the display link draws it, finished so that the GL work is counted.
  bool drew = true;
  auto frame = [&] {
    platform::Transaction::flush();
    krvcore::renderer::GLScopedContext scope(view.context());
    if (!scope.is_current()) {
      drew = false;
      return;
    }
    view.renderer()->draw();
    glFinish();
  };
  // What the main loop does between two frames, outside the timed region.
  auto between = [] { platform::RunLoop::main()->runFor(0.004); };
  const double baseMs = bench::MedianMilliseconds(kRuns, between, frame);

  // Scattered over the middle of the view: about 30 degrees of longitude, 20 of latitude.
  std::mt19937 random(56);
  std::uniform_real_distribution<double> latitude(bench::kServedLatitude - 8,
                                                  bench::kServedLatitude + 8);
  std::uniform_real_distribution<double> longitude(bench::kServedLongitude - 13,
                                                   bench::kServedLongitude + 13);
  std::uniform_real_distribution<double> step(-1, 1);
  std::vector<std::shared_ptr<KRVMarker>> markers;
  for (int i = 0; i < kMarkers; ++i) {
    markers.push_back(KRVMarker::markerWithPosition({latitude(random), longitude(random)}));
  }
  std::vector<std::shared_ptr<KRVPolyline>> lines;
  for (int i = 0; i < kPolylines; ++i) {
    KRVCoordinate c{latitude(random), longitude(random)};
    std::vector<KRVCoordinate> coords{c};
    for (int j = 0; j < 3; ++j) {
      c = {c.latitude + step(random), c.longitude + step(random)};
      coords.push_back(c);
    }
    auto line = KRVPolyline::polylineWithPath(KRVPath::pathWithVector(std::move(coords)));
    line->setStrokeWidth(3);
    lines.push_back(line);
  }
  // Each timed run's two parts, to show where the time goes.
  std::vector<double> setMapMs, frameMs;
  auto put = [&] {
    const auto start = std::chrono::steady_clock::now();
    for (const auto& marker : markers) marker->setMap(served.map);
    for (const auto& line : lines) line->setMap(served.map);
    const auto handedOver = std::chrono::steady_clock::now();
    frame();
    const auto drawn = std::chrono::steady_clock::now();
    setMapMs.push_back(std::chrono::duration<double, std::milli>(handedOver - start).count());
    frameMs.push_back(std::chrono::duration<double, std::milli>(drawn - handedOver).count());
  };
  auto take = [&] {
    served.map->clear();
    frame();
    between();
  };
  // Once untimed, so that the overlays' shared resources (the default pin, shaders) exist.
  put();
  auto& overlays = dynamic_cast<KRVMapOverlays&>(*served.map->overlayHandler());
  const size_t shown = overlays.overlays().size();
  const size_t drawnLines = overlays.markupOverlays().size();
  take();
  setMapMs.clear();
  frameMs.clear();
  const double overlaysMs = bench::MedianMilliseconds(kRuns, take, put);
  const GLenum error = glGetError();
  take();

  std::printf(
      "%d markers and %d polylines put on the demo's map (%.0f x %.0f points, zoom %.0f at "
      "47N 5E), %d runs each, medians:\n",
      kMarkers, kPolylines, kWidthPoints, kHeightPoints, static_cast<double>(bench::kServedZoom),
      kRuns);
  std::printf("setMap: of every overlay plus the frame that shows them: %8.2f ms\n", overlaysMs);
  std::printf(
      "  baseline, the same map's frame without overlays:        %8.2f ms  ratio %.2f"
      " (target <= %.0f)\n",
      baseMs, overlaysMs / baseMs, kTarget);
  std::printf("  of which setMap: %.2f ms and the frame %.2f ms (medians of each part)\n",
              Median(setMapMs), Median(frameMs));
  const bool complete = shown == static_cast<size_t>(kMarkers + kPolylines) &&
                        drawnLines == static_cast<size_t>(kPolylines);
  if (!complete) std::printf("only %zu overlays (%zu lines) were on the map\n", shown, drawnLines);
  if (error != GL_NO_ERROR) std::printf("GL error 0x%x after drawing\n", error);
  served.Destroy();
  KRVServices::resetForTest();
  KRVWaitForFileIOQueueWithTimeout(10);
  return drew && complete && error == GL_NO_ERROR ? 0 : 1;
}
