// The demo host: shows the map the way an application would. It points the SDK at the map
// server given on the command line, opens a map view of the given camera in a headless window,
// waits until the view reports that its snapshot is ready (every tile present, the camera
// idle) and its picture has settled, and writes that frame to a PNG. When no complete map came
// within the time-out it writes nothing and exits with 1. With --panorama it shows a
// street-level panorama instead (panorama_demo.h). See demo_options.h for the options.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "examples/map_demo/demo_options.h"
#include "examples/map_demo/panorama_demo.h"
#if KRV_DEMO_HAS_WINDOW
#include "examples/map_demo/demo_window.h"
#endif
#include "mapview/gl_view_snapshot.h"
#include "mapview/map_view.h"
#include "mapview/map_view_delegate.h"
#include "mapview/vector_map_view.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/directories.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/url.h"
#include "platform/graphics/image_codec.h"
#include "platform/ui/window.h"
#include "services/services.h"

namespace {

class ReadyDelegate : public KRVMapViewDelegate {
 public:
  void mapViewSnapshotReady(KRVMapView&) override { ready = true; }
  bool ready = false;
};

uint32_t MapTypeNamed(const std::string& name) {
  if (name == "satellite") return kKRVTypeSatellite;
  if (name == "hybrid") return kKRVTypeHybrid;
  if (name == "terrain") return kKRVTypeTerrain;
  return kKRVTypeNormal;
}

// The view's frame once the map is ready and its picture stays the same over kSettleSeconds;
// null when that did not come before the deadline. The ready report comes with the first frame
// that has every tile; what the map learns from those tiles afterwards (the indoor buildings
// whose footprints they carry, whose levels the indoor layer then draws from the same tiles)
// reaches the picture a few frames later, with no second report, as does the fade-in of tiles
// shown for the first time.
std::shared_ptr<platform::Image> SettledFrame(KRVMapView& map, const ReadyDelegate& delegate,
                                              std::chrono::steady_clock::time_point deadline) {
  constexpr double kSettleSeconds = 0.5;
  auto remaining = [&] {
    return std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
  };
  if (!platform::RunLoop::main()->runUntil([&] { return delegate.ready; }, remaining())) {
    return nullptr;
  }
  auto before = KRVImageFromSelfSnapshot(*map.mapView());
  while (before && remaining() > 0) {
    platform::RunLoop::main()->runFor(std::clamp(remaining(), 0.0, kSettleSeconds));
    if (!platform::RunLoop::main()->runUntil([&] { return map.isSnapshotReady(); }, remaining())) {
      return nullptr;
    }
    auto after = KRVImageFromSelfSnapshot(*map.mapView());
    if (!after) return nullptr;
    const auto a = before->bytes(), b = after->bytes();
    if (std::equal(a.begin(), a.end(), b.begin(), b.end())) return after;
    before = std::move(after);
  }
  return nullptr;
}

bool WriteFile(const std::string& path, const platform::Data& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.bytes()), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

// Shows the view's frames in a desktop window until it is closed; mouse drags, clicks and the
// wheel move the view through its own gestures.
void ShowInWindow(const map_demo::DemoOptions& options,
                  const std::shared_ptr<platform::Window>& sdkWindow,
                  const map_demo::FrameSource& frames) {
#if KRV_DEMO_HAS_WINDOW
  auto window = map_demo::DemoWindow::Open(options.width, options.height, sdkWindow);
  if (!window) {
    std::fprintf(stderr, "map_demo: no display for a window\n");
    return;
  }
  constexpr double kFrameSeconds = 1.0 / 30;
  while (!window->shouldClose()) {
    window->pollEvents();
    platform::RunLoop::main()->runFor(kFrameSeconds);
    if (auto frame = frames()) window->present(*frame);
  }
#else
  (void)options;
  (void)sdkWindow;
  (void)frames;
  std::fprintf(stderr, "map_demo: built without GLFW, no window\n");
#endif
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto options = map_demo::ParseDemoOptions(std::vector<std::string>(argv + 1, argv + argc), &error);
  if (!options) {
    std::fprintf(stderr, "map_demo: %s\n", error.c_str());
    return 2;
  }
  auto serverURL = platform::URL::fromString(options->server);
  if (!serverURL) {
    std::fprintf(stderr, "map_demo: %s is not a URL\n", options->server.c_str());
    return 2;
  }
  // The SDK's resources come from the build; the caches and defaults live in the demo's own
  // folder, so that a second run reads its tiles from disk.
  platform::Bundle::setMainBundlePath(KRV_DEMO_BUNDLE_PARENT);
  platform::Directories::setRoot(options->dataDirectory);
  // Plain HTTP only reaches a loopback server.
  KRVServices::setDefaultServerURLForTesting(*serverURL);
  KRVServices::setAllowsLoopbackServerURLOverrideForTesting(true);

  const platform::Rect frame{0, 0, double(options->width), double(options->height)};
  auto window = platform::Window::create(frame);
  if (options->panorama) {
    return map_demo::RunPanoramaDemo(*options, window, [&](const map_demo::FrameSource& frames) {
      ShowInWindow(*options, window, frames);
    });
  }
  auto camera = KRVCameraPosition::cameraWithLatitude(options->latitude, options->longitude,
                                                      static_cast<float>(options->zoom),
                                                      options->bearing, options->tilt);
  auto map = KRVMapView::mapWithFrame(frame, camera);
  auto delegate = std::make_shared<ReadyDelegate>();
  map->setDelegate(delegate);
  map->setMapType(MapTypeNamed(options->type));
  window->addSubview(map);
  window->makeKeyAndVisible();
  const map_demo::FrameSource mapFrames = [&] { return KRVImageFromSelfSnapshot(*map->mapView()); };

  // A picture from an earlier run must not pass for this one's.
  std::remove(options->out.c_str());
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(options->timeoutSeconds));
  auto image = SettledFrame(*map, *delegate, deadline);
  if (!image) {
    // Whatever is on screen now is not the map that was asked for (a server that is late or
    // failing leaves it blank or partial): no picture is written.
    std::fprintf(stderr,
                 "map_demo: no complete map within %.0f s (is the map server at %s answering?); "
                 "nothing written\n",
                 options->timeoutSeconds, options->server.c_str());
    if (options->window) ShowInWindow(*options, window, mapFrames);
    return 1;
  }
  auto png = platform::EncodePNG(*image);
  if (!png || !WriteFile(options->out, *png)) {
    std::fprintf(stderr, "map_demo: could not write %s\n", options->out.c_str());
    return 1;
  }
  std::printf("map_demo: wrote %s (%dx%d)\n", options->out.c_str(), image->pixelWidth(),
              image->pixelHeight());
  if (options->window) ShowInWindow(*options, window, mapFrames);
  return 0;
}
