// Street-level panoramas end to end: a public panorama view in a headless window over the whole
// service graph, fed on loopback by the demo's map server and its made-up streets, under manual
// time. What the frame shows is checked against the server's own picture looked up here with the
// equirectangular and camera formulas written out in the test.

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panoramas/kerbline_view.h"
#include "panoramas/panorama_view.h"
#include "platform/animation/display_link.h"
#include "platform/animation/layer_animator.h"
#include "platform/animation/transaction.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/gl/gl_frame.h"
#include "platform/ui/window.h"
#include "tests/end_to_end/map_server_graph.h"
#include "tools/map_server/panorama_picture.h"
#include "tools/map_server/panorama_streets.h"
#include "tools/tile_maker/tile_maker_test_support.h"

namespace {

constexpr double kWidth = 400;
constexpr double kHeight = 300;
// Anywhere: the server makes a street where it is asked for one.
constexpr KRVCoordinate kStreetStart{46.52, 6.63};
// The size the test looks the server's picture up at (that of its finest tiles).
constexpr int kPictureWidth = 2048;
constexpr int kPictureHeight = 1024;

class Recorder : public KRVPanoramaViewDelegate {
 public:
  void panoramaViewWillMoveToPanoramaID(KRVPanoramaView&, const std::string& id) override {
    log.push_back("will move " + id);
  }
  void panoramaViewDidMoveToPanorama(KRVPanoramaView&, std::shared_ptr<KRVPanorama> p) override {
    log.push_back("moved " + (p ? p->panoramaID() : std::string("nil")));
  }
  void panoramaViewDidMoveToPanoramaNearCoordinate(KRVPanoramaView&, std::shared_ptr<KRVPanorama> p,
                                                   KRVCoordinate) override {
    log.push_back("near " + p->panoramaID());
  }
  void panoramaViewDidTap(KRVPanoramaView&, platform::Point) override { log.push_back("tap"); }
  void panoramaViewDidStartRendering(KRVPanoramaView&) override { log.push_back("start"); }
  void panoramaViewDidFinishRendering(KRVPanoramaView&) override { log.push_back("finish"); }

  int Count(const std::string& line) const {
    return static_cast<int>(std::count(log.begin(), log.end(), line));
  }
  std::vector<std::string> log;
};

double Wrap360(double degrees) { return std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0); }

struct PanoramaEndToEnd {
  platform::ManualTimeScope time{static_cast<double>(std::time(nullptr)), 1000.0};
  end_to_end::MapServerGraph graph{tile_maker::Island()};
  std::shared_ptr<platform::Window> window = platform::Window::create({0, 0, kWidth, kHeight});
  std::shared_ptr<Recorder> delegate = std::make_shared<Recorder>();
  std::shared_ptr<KRVPanoramaView> view;

  PanoramaEndToEnd() {
    window->makeKeyAndVisible();
    view = KRVPanoramaView::create({0, 0, kWidth, kHeight});
    view->setDelegate(delegate);
    window->addSubview(view);
    platform::Transaction::flush();
  }
  ~PanoramaEndToEnd() {
    view->removeFromSuperview();
    platform::Transaction::flush();
    platform::RunLoop::main()->runUntilIdle();
  }

  map_server::PanoramaStreets& streets() { return graph.maps.panoramaStreets(); }

  // Layer animations advance, queued work runs, then the view draws one frame.
  void Frame(double seconds = 0) {
    if (seconds > 0) time.advanceSeconds(seconds);
    platform::Transaction::flush();
    platform::LayerAnimator::shared().tick();
    platform::RunLoop::main()->runUntilIdle();
    auto link = view->panoramaView()->displayLink();
    if (link && link->displayLink()) link->displayLink()->tick();
    platform::RunLoop::main()->runUntilIdle();
  }
  // Frames of 16 ms until the condition holds (bounded; the server answers on its own threads).
  bool FramesUntil(const std::function<bool()>& condition, double step = 0.016) {
    for (int i = 0; i < 600; ++i) {
      if (condition()) return true;
      Frame(step);
      platform::RunLoop::main()->runUntil(condition, 0.05);
    }
    return condition();
  }
  bool Heard(const std::string& line) const { return delegate->Count(line) > 0; }

  // Shows the street's first panorama and waits until its rendering finished.
  std::string ShowStreet() {
    view->moveNearCoordinate(kStreetStart);
    REQUIRE(FramesUntil([&] { return Heard("finish"); }));
    REQUIRE(view->panorama());
    return view->panorama()->panoramaID();
  }
  // Sets the camera and waits until the tiles it needs are settled.
  void Look(double heading, double pitch, float zoom = 1) {
    view->setCamera(KRVPanoramaCamera::cameraWithHeading(heading, pitch, zoom));
    // The camera reaches the renderer with a frame, and the tiles it needs are asked for on the
    // main queue's next turn after that.
    for (int i = 0; i < 3; ++i) Frame(0.016);
    REQUIRE(FramesUntil([&] { return !view->isLoadingTiles(); }));
    Frame();
  }
  std::shared_ptr<const platform::GLFrame> Shown() {
    auto frame = view->panoramaView()->drawable()->lastPresentedFrame();
    REQUIRE(frame);
    REQUIRE(frame->width() == static_cast<int>(std::lround(kWidth * frame->scale())));
    return frame;
  }

  // The colour of the server's picture of the panorama in a world direction: the picture's
  // column runs over the image yaw, world heading minus the vehicle yaw plus 180 degrees, from
  // its left edge; its row over the angle from straight up.
  uint32_t PictureRGB(const std::string& id, double heading, double pitch) {
    const auto made = streets().panorama(id);
    REQUIRE(made);
    if (picture.empty()) picture = map_server::PanoramaPictureRGB(*made, kPictureWidth, kPictureHeight);
    const double yaw = Wrap360(heading - made->panoYawDegreeE6 * 1e-6 + 180);
    const int column = std::min(kPictureWidth - 1, static_cast<int>(yaw / 360 * kPictureWidth));
    const int row = std::clamp(static_cast<int>((90 - pitch) / 180 * kPictureHeight), 0,
                               kPictureHeight - 1);
    return picture[static_cast<size_t>(row) * kPictureWidth + column];
  }

  std::vector<uint32_t> picture;
};

bool IsMarkColor(uint32_t rgb) {
  for (int mark = 0; mark < map_server::kPanoramaMarkCount; ++mark) {
    if (map_server::PanoramaMarkRGB(mark) == rgb) return true;
  }
  return false;
}

TEST_CASE_FIXTURE(PanoramaEndToEnd,
                  "a view moved near a coordinate tells its delegate in order and shows the street's picture") {
  const std::string id = ShowStreet();
  CHECK(delegate->log == std::vector<std::string>{"moved " + id, "near " + id, "start", "finish"});
  CHECK(view->panorama()->panoramaData()->streetName() == map_server::kStreetName);
  CHECK(view->loadingIndicator() == nullptr);

  // Where the camera looks first, then other ways: the centre of the frame is the direction of
  // the camera's heading and pitch.
  struct Case {
    const char* name;
    std::optional<double> heading, pitch;
    bool mark;
  };
  const Case cases[] = {{"as shown", std::nullopt, std::nullopt, true},
                        {"east of north-north-east", 35, 0, true},
                        {"south-south-west", 208, 0, true},
                        {"north-north-west, across the picture's seam", 327, 0, true},
                        {"up into the sky", 35, 45, false},
                        {"down onto the ground", 35, -45, false}};
  for (const Case& c : cases) {
    CAPTURE(std::string(c.name));
    if (c.heading) Look(*c.heading, *c.pitch);
    const auto camera = view->camera()->orientation();
    const uint32_t wanted = PictureRGB(id, camera.heading, camera.pitch);
    CHECK(IsMarkColor(wanted) == c.mark);
    const auto frame = Shown();
    CHECK(end_to_end::Near(frame->rgbaAt(frame->width() / 2, frame->height() / 2), wanted, 28));
  }
}

}  // namespace
