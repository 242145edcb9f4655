/*
 * Provides a headless test harness for the panorama view: manual time, a display link on the main
 * run loop, a window (400×300 by default) and a delegate that logs each callback as a short line.
 * The view is created off-window, so it has no renderer until Show() adds it. Tests then drive
 * everything through Frame(): commit the transaction, tick layer animations, drain queued work,
 * draw once through the link and drain again. Now() applies a change without implicit animation,
 * and AddTile() waits until the delegate reports the tile added or ignored. The destructor
 * detaches the view and drains the run loop so no queued work outlives the test.
 */
#pragma once

// Test support (included by tests only): a panorama GL view in a headless window under manual
// time, with a delegate that writes down what it hears, frames drawn on demand and a finger
// injector; records and tiles come from the scene's test support.

#include <doctest/doctest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "panoramas/engine/kerbline_scene_test_support.h"
#include "panoramas/kerbline_view.h"
#include "platform/animation/display_link.h"
#include "platform/animation/layer_animator.h"
#include "platform/animation/transaction.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/ui/touch_injector.h"
#include "platform/ui/window.h"

namespace kerbline_view_test {

class RecordingKerblineDelegate : public KRVKerblineViewDelegate {
 public:
  void kerblineViewDidMoveToPanorama(KRVKerblineView&, const std::string& panoramaID,
                                     int interactionType, std::shared_ptr<KRVAnalyticsTimer>,
                                     std::shared_ptr<KRVAnalyticsCounter>) override {
    log.push_back("move " + panoramaID + " " + std::to_string(interactionType));
  }
  void didRequestReloadOfPanoramaForKerblineView(KRVKerblineView&) override {
    log.push_back("reload");
  }
  void kerblineViewCameraDidMove(KRVKerblineView&,
                                 krvcore::kerbline::CameraPosition position) override {
    ++cameraMoves;
    lastCamera = position;
  }
  void kerblineViewDidRequestPrefetchForPanoramaIDs(KRVKerblineView&,
                                                    const std::set<std::string>& ids) override {
    prefetched = ids;
  }
  void kerblineViewDidTap(KRVKerblineView&, platform::Point point) override {
    log.push_back("tap");
    taps.push_back(point);
  }
  void kerblineViewDidTapMarker(KRVKerblineView&, long long entityID) override {
    log.push_back("marker " + std::to_string(entityID));
  }
  void kerblineViewDidAddTile(KRVKerblineView&, const KRVKerblineTileIndex& index) override {
    log.push_back("added " + index.stringValue());
  }
  void kerblineViewDidCreateRenderer(KRVKerblineView&, KRVPyrelleRenderer&) override {
    log.push_back("renderer");
  }
  void kerblineViewDidIgnoreTile(KRVKerblineView&, const KRVKerblineTileIndex& index) override {
    log.push_back("ignored " + index.stringValue());
  }

  // This is an exact match anywhere in the log and ignores order; tests that need order compare
  // log directly.
  bool Heard(const std::string& line) const {
    for (const auto& l : log) {
      if (l == line) return true;
    }
    return false;
  }

  std::vector<std::string> log;
  std::vector<platform::Point> taps;
  std::set<std::string> prefetched;
  int cameraMoves = 0;
  krvcore::kerbline::CameraPosition lastCamera;
};

struct KerblineViewFixture {
  // The manual time scope is declared first so that time is already manual when the link, window
  // and view are built, since members initialise in declaration order.
  platform::ManualTimeScope time{1'700'000'000.0, 500.0};
  std::shared_ptr<KRVDisplayLink> link =
      KRVDisplayLink::initWithRenderingThread(platform::RunLoop::main());
  // The view's frame in points is kept here for PointOnLink's scan.
  const platform::Rect frame;
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<KRVKerblineView> view;
  std::shared_ptr<RecordingKerblineDelegate> delegate =
      std::make_shared<RecordingKerblineDelegate>();
  platform::TouchInjector fingers;

  explicit KerblineViewFixture(const platform::Rect& viewFrame = {0, 0, 400, 300})
      : frame(viewFrame), window(platform::Window::create(viewFrame)), fingers(window) {
    kerbline_scene_test::UseBuiltCoreResources();
    window->makeKeyAndVisible();
    // The view is created but not added to the window; this renderer-less state is what the "no
    // scene" subcase relies on.
    view = KRVKerblineView::create(frame, link, nullptr);
    REQUIRE(view);
    view->setDelegate(delegate);
  }
  // Teardown flushes and drains after detaching so that callbacks posted during removal run while
  // the delegate and view are still alive.
  ~KerblineViewFixture() {
    view->removeFromSuperview();
    platform::Transaction::flush();
    platform::RunLoop::main()->runUntilIdle();
  }

  void Show() {
    window->addSubview(view);
    view->layoutIfNeeded();
    platform::Transaction::flush();
    Frame();
  }
  // Layer animations advance, queued work runs, then the view draws one frame.
  void Frame() {
    platform::Transaction::flush();
    platform::LayerAnimator::shared().tick();
    platform::RunLoop::main()->runUntilIdle();
    // If the link has no display link yet, no frame is drawn.
    if (link->displayLink() != nullptr) link->displayLink()->tick();
    platform::RunLoop::main()->runUntilIdle();
  }
  void Advance(double seconds) {
    time.advanceSeconds(seconds);
    Frame();
  }
  template <typename F>
  void Now(F change) {
    {
      platform::TransactionScope scope;
      platform::Transaction::setDisableActions(true);
      change();
    }
    Frame();
  }
  // Hands the tile to the view and waits until it is settled one way or the other.
  void AddTile(const std::string& id, int zoom, int x, int y,
               const std::string& bytes = kerbline_scene_test::Jpeg()) {
    // The key is built up front to match the "added …" or "ignored …" line the delegate writes.
    const std::string key = KRVKerblineTileIndex(id, zoom, x, y).stringValue();
    view->addTile(kerbline_scene_test::Tile(id, zoom, x, y, bytes));
    // The wait gives up after 20, and REQUIRE then ends the test.
    REQUIRE(platform::RunLoop::main()->runUntil(
        [&] { return delegate->Heard("added " + key) || delegate->Heard("ignored " + key); },
        20.0));
    Frame();
  }
  // A screen point on the arrow of the scene's link, found through the overlay's own tap test.
  std::optional<platform::Point> PointOnLink() const {
    auto overlay = view->currentScene()->overlay();
    if (!overlay) return std::nullopt;
    // The scan goes bottom-up through the lower half of the view in 4-point steps and returns the
    // first point the overlay's tap test accepts. The view size passed in is in points.
    for (double y = frame.size.height - 2; y > frame.size.height / 2; y -= 4) {
      for (double x = 2; x < frame.size.width; x += 4) {
        if (overlay->GetLinkForTap(
                {static_cast<float>(x), static_cast<float>(y)},
                {static_cast<float>(frame.size.width), static_cast<float>(frame.size.height)},
                view->overlayCamera()->vp_matrix(), 0, nullptr)) {
          return platform::Point{x, y};
        }
      }
    }
    return std::nullopt;
  }
};

// Panorama "pano-a" with a link to "pano-b" at the given heading (degrees), and "pano-b" 10 m
// north of it linking back.
inline std::shared_ptr<const KRVKerblinePanoramaData> LinkedRecord(const std::string& id,
                                                                   const std::string& to,
                                                                   int32_t linkDegrees = 0) {
  kerbline_scene_test::RecordFields fields;
  fields.id = id;
  // Only "pano-a" gets the southern latitude; every other id is placed 90 millionths of a degree
  // north.
  fields.latitudeE6 = id == "pano-a" ? 10000000 : 10000090;
  // The link heading is given in millionths of a degree.
  fields.links.push_back({to, linkDegrees * 1000000, "Next"});
  return kerbline_scene_test::Record(fields);
}

}  // namespace kerbline_view_test
