/*
 * Opens a panorama view in the given window, points it at the options' coordinate with their
 * heading and pitch, and waits on the main run loop for the delegate's answer. The wait ends on
 * failure, on time-out, or once tiles have settled and a frame has been presented. The last
 * presented frame is then written as a PNG. When a window is wanted, frames keep being shown
 * through the caller's shower after success or failure.
 */
#include "examples/map_demo/panorama_demo.h"

#include <cstdio>
#include <string>

#include "panoramas/kerbline_view.h"
#include "panoramas/panorama_camera.h"
#include "panoramas/panorama_view.h"
#include "panoramas/panorama_view_delegate.h"
#include "platform/foundation/run_loop.h"
#include "platform/gl/gl_frame.h"
#include "platform/graphics/image.h"
#include "platform/ui/window.h"

namespace map_demo {
namespace {

// Records the outcome of the one move the demo asks for. found and failed start false and are
// polled by the wait below, and the will-move callback only prints the id it is given.
class PanoramaDelegate : public KRVPanoramaViewDelegate {
 public:
  void panoramaViewDidMoveToPanoramaNearCoordinate(KRVPanoramaView&, std::shared_ptr<KRVPanorama>,
                                                   KRVCoordinate) override {
    found = true;
  }
  void panoramaViewErrorOnMoveNearCoordinate(KRVPanoramaView&, const platform::Error&,
                                             KRVCoordinate) override {
    failed = true;
  }
  void panoramaViewWillMoveToPanoramaID(KRVPanoramaView&, const std::string& id) override {
    std::printf("map_demo: walking to panorama %s\n", id.c_str());
  }
  bool found = false;
  bool failed = false;
};

// Gives the frame last presented by the view's drawable. It is null while there is no drawable or
// nothing has been presented.
std::shared_ptr<const platform::GLFrame> LastFrame(KRVPanoramaView& view) {
  auto drawable = view.panoramaView()->drawable();
  return drawable ? drawable->lastPresentedFrame() : nullptr;
}

}  // namespace

int RunPanoramaDemo(const DemoOptions& options, const std::shared_ptr<platform::Window>& window,
                    const FrameShower& show) {
  const platform::Rect frame{0, 0, double(options.width), double(options.height)};
  auto view = KRVPanoramaView::create(frame);
  auto delegate = std::make_shared<PanoramaDelegate>();
  view->setDelegate(delegate);
  window->addSubview(view);
  window->makeKeyAndVisible();
  // Nothing is shown until the view is in a key, visible window, so the move and camera come after
  // that.
  view->moveNearCoordinate({options.latitude, options.longitude});
  view->setCamera(KRVPanoramaCamera::cameraWithHeading(options.heading, options.pitch, 1));

  // A picture from an earlier run must not pass for this one's.
  std::remove(options.out.c_str());
  // Shown and settled: the panorama was found, rendering ran its course and a frame came after.
  const bool ready = platform::RunLoop::main()->runUntil(
      [&] {
        // A failure ends the wait at once. Otherwise the panorama must be found, no tiles may be
        // loading, the tile isTileLoadedAtZoomLevel(0, 0, 0) names must be loaded, and some frame
        // must exist.
        return delegate->failed ||
               (delegate->found && !view->isLoadingTiles() &&
                view->panoramaView()->isTileLoadedAtZoomLevel(0, 0, 0) && LastFrame(*view));
      },
      options.timeoutSeconds);
  // Keeps its own copy of view, so the shower can pull each newer frame for as long as it runs. It
  // yields null until a frame exists.
  const FrameSource frames = [view]() -> std::shared_ptr<platform::Image> {
    auto last = LastFrame(*view);
    return last ? last->toImage() : nullptr;
  };
  // The predicate also returns true on failure, so ready can be true with failed set; both cases
  // take this path.
  if (!ready || delegate->failed) {
    std::fprintf(stderr,
                 "map_demo: no panorama near %.6f, %.6f within %.0f s (is the map server at %s "
                 "answering?); nothing written\n",
                 options.latitude, options.longitude, options.timeoutSeconds,
                 options.server.c_str());
    // With a window the user still sees whatever was drawn, yet the status stays 1.
    if (options.window) show(frames);
    return 1;
  }
  // One more turn, so that the frame drawn after the last tile settled is the one written.
  platform::RunLoop::main()->runFor(0.1);
  // Read after the extra turn, so this is the frame drawn once the last tile settled.
  auto last = LastFrame(*view);
  // An empty optional from writePNG means success. Without a frame nothing is attempted, and the
  // same message is printed.
  const auto error = last ? last->writePNG(options.out) : std::nullopt;
  if (!last || error) {
    std::fprintf(stderr, "map_demo: could not write %s\n", options.out.c_str());
    return 1;
  }
  std::printf("map_demo: wrote %s (%dx%d), panorama %s\n", options.out.c_str(), last->width(),
              last->height(), view->panorama()->panoramaID().c_str());
  if (options.window) show(frames);
  return 0;
}

}  // namespace map_demo
