#pragma once

// The panorama end-to-end tests' set-up (included by tests only): a public panorama view in a
// headless window over the whole service graph, fed on loopback by the demo's map server and its
// made-up streets, under manual time, with fingers and a recorder of what it tells.

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <set>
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
#include "platform/ui/touch_injector.h"
#include "platform/ui/window.h"
#include "tests/end_to_end/map_server_graph.h"
#include "tools/map_server/panorama_picture.h"
#include "tools/map_server/panorama_streets.h"
#include "tools/tile_maker/tile_maker_test_support.h"

namespace panorama_end_to_end {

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
  void panoramaViewErrorOnMoveToPanoramaID(KRVPanoramaView&, const platform::Error&,
                                          const std::string& id) override {
    log.push_back("error " + id);
  }
  void panoramaViewErrorOnMoveNearCoordinate(KRVPanoramaView&, const platform::Error& error,
                                            KRVCoordinate) override {
    log.push_back("error near: " + error.description());
  }
  void panoramaViewDidTap(KRVPanoramaView&, platform::Point) override { log.push_back("tap"); }
  void panoramaViewDidTapMarker(KRVPanoramaView&, std::shared_ptr<KRVMarker> marker) override {
    tappedMarkers.push_back(marker);
  }
  void panoramaViewDidStartRendering(KRVPanoramaView&) override { log.push_back("start"); }
  void panoramaViewDidFinishRendering(KRVPanoramaView&) override { log.push_back("finish"); }

  int Count(const std::string& line) const {
    return static_cast<int>(std::count(log.begin(), log.end(), line));
  }
  std::vector<std::string> log;
  std::vector<std::shared_ptr<KRVMarker>> tappedMarkers;
};

// Stands between the GL view and the public view: passes every message on and notes the tiles
// the GL view added and refused.
class TileWatcher : public KRVKerblineViewDelegate {
 public:
  explicit TileWatcher(std::shared_ptr<KRVPanoramaView> view) : view_(view) {}
  void kerblineViewDidMoveToPanorama(KRVKerblineView& gl, const std::string& id, int type,
                                     std::shared_ptr<KRVAnalyticsTimer> timer,
                                     std::shared_ptr<KRVAnalyticsCounter> counter) override {
    if (auto view = view_.lock()) view->kerblineViewDidMoveToPanorama(gl, id, type, timer, counter);
  }
  void didRequestReloadOfPanoramaForKerblineView(KRVKerblineView& gl) override {
    if (auto view = view_.lock()) view->didRequestReloadOfPanoramaForKerblineView(gl);
  }
  void kerblineViewCameraDidMove(KRVKerblineView& gl,
                                 krvcore::kerbline::CameraPosition position) override {
    if (auto view = view_.lock()) view->kerblineViewCameraDidMove(gl, position);
  }
  void kerblineViewDidRequestPrefetchForPanoramaIDs(KRVKerblineView& gl,
                                                    const std::set<std::string>& ids) override {
    if (auto view = view_.lock()) view->kerblineViewDidRequestPrefetchForPanoramaIDs(gl, ids);
  }
  void kerblineViewDidTap(KRVKerblineView& gl, platform::Point point) override {
    if (auto view = view_.lock()) view->kerblineViewDidTap(gl, point);
  }
  void kerblineViewDidTapMarker(KRVKerblineView& gl, long long id) override {
    if (auto view = view_.lock()) view->kerblineViewDidTapMarker(gl, id);
  }
  void kerblineViewDidAddTile(KRVKerblineView& gl, const KRVKerblineTileIndex& index) override {
    added.push_back(index);
    if (auto view = view_.lock()) view->kerblineViewDidAddTile(gl, index);
  }
  void kerblineViewDidCreateRenderer(KRVKerblineView& gl, KRVPyrelleRenderer& renderer) override {
    if (auto view = view_.lock()) view->kerblineViewDidCreateRenderer(gl, renderer);
  }
  void kerblineViewDidIgnoreTile(KRVKerblineView& gl, const KRVKerblineTileIndex& index) override {
    ignored.push_back(index);
    if (auto view = view_.lock()) view->kerblineViewDidIgnoreTile(gl, index);
  }

  std::vector<KRVKerblineTileIndex> added;
  std::vector<KRVKerblineTileIndex> ignored;

 private:
  std::weak_ptr<KRVPanoramaView> view_;
};

inline double Wrap360(double degrees) { return std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0); }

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
  // When it does not hold, what the view told and the map server's log go into the test's
  // messages to say why.
  bool FramesUntil(const std::function<bool()>& condition, double step = 0.016) {
    for (int i = 0; i < 600; ++i) {
      if (condition()) return true;
      Frame(step);
      platform::RunLoop::main()->runUntil(condition, 0.05);
    }
    if (condition()) return true;
    for (const auto& line : delegate->log) MESSAGE("the view told: " << line);
    MESSAGE("loading tiles: " << view->isLoadingTiles());
    for (const auto& line : graph.maps.log()) MESSAGE(line);
    return false;
  }
  bool Heard(const std::string& line) const { return delegate->Count(line) > 0; }

  // Whether the view has every tile the camera needs. Not loading alone does not say it: the
  // view reports the end of rendering at the end of a frame whose requested tiles all settled,
  // and a tile added off the main thread asks for the next ones only on the main queue's next
  // turn, so a frame ending in between hears "finish" with tiles still to ask for.
  bool Settled() const {
    return !view->isLoadingTiles() && view->panoramaView()->tilesToLoad().empty();
  }
  // Shows the street's first panorama and waits until every tile it needs is in.
  std::string ShowStreet() {
    view->moveNearCoordinate(kStreetStart);
    REQUIRE(FramesUntil([&] { return Heard("finish"); }));
    REQUIRE(FramesUntil([&] { return Settled(); }));
    REQUIRE(view->panorama());
    return view->panorama()->panoramaID();
  }
  // Sets the camera and waits until the tiles it needs are settled.
  void Look(double heading, double pitch, float zoom = 1) {
    view->setCamera(KRVPanoramaCamera::cameraWithHeading(heading, pitch, zoom));
    // The camera reaches the renderer with a frame, and the tiles it needs are asked for on the
    // main queue's next turn after that.
    for (int i = 0; i < 3; ++i) Frame(0.016);
    REQUIRE(FramesUntil([&] { return Settled(); }));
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

  // A screen point (in points) on the arrow of one of the scene's links, found with the overlay's
  // own tap test over the lower half of the view; none when no arrow is on screen.
  std::optional<platform::Point> PointOnLink() const {
    auto gl = view->panoramaView();
    auto overlay = gl->currentScene() ? gl->currentScene()->overlay() : nullptr;
    if (!overlay) return std::nullopt;
    for (double y = kHeight - 2; y > kHeight / 2; y -= 4) {
      for (double x = 2; x < kWidth; x += 4) {
        if (overlay->GetLinkForTap({static_cast<float>(x), static_cast<float>(y)},
                                   {static_cast<float>(kWidth), static_cast<float>(kHeight)},
                                   gl->overlayCamera()->vp_matrix(), 0, nullptr)) {
          return platform::Point{x, y};
        }
      }
    }
    return std::nullopt;
  }
  // The image tiles the server was asked for since the given count of its requests, as
  // (zoom, x, y), for the panorama.
  std::set<std::vector<int>> TilesAskedSince(size_t from, const std::string& id) {
    std::set<std::vector<int>> tiles;
    const auto requests = streets().server().requests();
    for (size_t i = from; i < requests.size(); ++i) {
      const auto& r = requests[i];
      if (!r.zoom || r.panoramaID != id) continue;
      for (const auto& [x, y] : r.tileIndices) tiles.insert({*r.zoom, x, y});
    }
    return tiles;
  }

  std::vector<uint32_t> picture;
  platform::TouchInjector fingers{window};
};

inline bool IsMarkColor(uint32_t rgb) {
  for (int mark = 0; mark < map_server::kPanoramaMarkCount; ++mark) {
    if (map_server::PanoramaMarkRGB(mark) == rgb) return true;
  }
  return false;
}


}  // namespace panorama_end_to_end
