/*
 * Test doubles and a fixture for driving a map view in a headless window. MapViewFixture builds a
 * window and a view on a display link bound to the main run loop and attaches a
 * RecordingMapDelegate. When the view asks that delegate for a shared cache, it gets a
 * TestSharedResourceCache, which hands out one TestSharedResources. Tests call Show to put the
 * view in the window, then use Now for instant changes and Frame to advance animations and draw.
 * The delegate logs each message as a line of text. The cache logs every scale it is asked for,
 * counts the map resources it makes and keeps the last context and thread.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mapview/vector_map_view.h"
#include "platform/animation/display_link.h"
#include "platform/animation/layer_animator.h"
#include "platform/animation/transaction.h"
#include "platform/foundation/application.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/gl/gles.h"
#include "platform/ui/window.h"
#include "renderer/fixed_function_states.h"

// Shared resources as the map's drawing sets them up: straight-alpha blending.
class TestSharedResources : public KRVSharedResources {
 public:
  // Hands out the one BlendState held in blend, so every caller shares it; replacing blend changes
  // what later calls return.
  krvcore::base::reffed_ptr<krvcore::renderer::BlendState> basicBlend() const override {
    return blend;
  }
  // Standard straight-alpha weights: with source alpha 0.25 a pixel becomes 0.25 × source + 0.75 ×
  // destination.
  krvcore::base::reffed_ptr<krvcore::renderer::BlendState> blend =
      krvcore::base::MakeReffed<krvcore::renderer::BlendState>(GL_SRC_ALPHA,
                                                               GL_ONE_MINUS_SRC_ALPHA);
};

// The least shared cache a map view draws with: fixed shared resources, the sprite sheets the
// test registers, and a count of the map resources made.
class TestSharedResourceCache : public KRVSharedResourceCache {
 public:
  // Always the same object, so a test can compare pointers with shared.
  std::shared_ptr<KRVSharedResources> resources() const override { return shared; }
  std::vector<krvcore::base::reffed_ptr<krvcore::vector::KRVGeneratedTextureAtlas>>
  spritesForScale(double scale) override {
    // Every call is logged, repeats included, and the same sprites come back whatever the scale.
    scalesAsked.push_back(scale);
    return sprites;
  }
  std::shared_ptr<KRVVectorMapResources> makeVectorMapResources(
      const std::shared_ptr<KRVIOSGLContext>& context,
      const std::shared_ptr<platform::RunLoop>& thread) override {
    // Counted on each call; each call returns a fresh, default-made resources object.
    ++mapResourcesMade;
    lastContext = context;
    lastThread = thread;
    return std::make_shared<KRVVectorMapResources>();
  }

  std::shared_ptr<TestSharedResources> shared = std::make_shared<TestSharedResources>();
  std::vector<krvcore::base::reffed_ptr<krvcore::vector::KRVGeneratedTextureAtlas>> sprites;
  std::vector<double> scalesAsked;
  int mapResourcesMade = 0;
  std::shared_ptr<KRVIOSGLContext> lastContext;
  std::shared_ptr<platform::RunLoop> lastThread;
};

// Records what the map view tells its delegate, one line per message.
class RecordingMapDelegate : public KRVVectorMapViewDelegate {
 public:
  void vectorMapViewDidMoveFromCameraPosition(KRVVectorMapView&,
                                              const krvcore::vector::CameraPosition&,
                                              const krvcore::vector::CameraPosition& to,
                                              uint64_t reason) override {
    // Only the reason and the destination are kept, e.g. "move 3"; the starting position is
    // ignored.
    log.push_back("move " + std::to_string(reason));
    lastPosition = to;
  }
  void vectorMapViewMapSettled(KRVVectorMapView&) override { log.push_back("settled"); }
  void vectorMapViewDidZoom(KRVVectorMapView&, float zoom) override {
    log.push_back("zoom");
    lastZoom = zoom;
  }
  void vectorMapViewDidTilt(KRVVectorMapView&, double angle) override {
    log.push_back("tilt");
    lastTilt = angle;
  }
  void vectorMapViewDidRotate(KRVVectorMapView&, double bearing) override {
    log.push_back("rotate");
    lastBearing = bearing;
  }
  void vectorMapViewGesturesWillStart(KRVVectorMapView&) override { log.push_back("gestures"); }
  void vectorMapViewGesturesDidEnd(KRVVectorMapView&) override { log.push_back("gestures end"); }
  void vectorMapViewCameraMovementWillStart(KRVVectorMapView&, int type,
                                            uint64_t flags) override {
    // Type and flags both go into the line, e.g. "start 1/4", so a test can match the exact pair.
    log.push_back("start " + std::to_string(type) + "/" + std::to_string(flags));
  }
  void vectorMapViewCameraMovementWillContinue(KRVVectorMapView&, int type,
                                               uint64_t flags) override {
    log.push_back("continue " + std::to_string(type) + "/" + std::to_string(flags));
  }
  void vectorMapViewCameraMovementDidEnd(KRVVectorMapView&, int type, uint64_t flags) override {
    log.push_back("end " + std::to_string(type) + "/" + std::to_string(flags));
  }
  void vectorMapViewDidStartLoadingTiles(KRVVectorMapView&) override {
    log.push_back("loading");
  }
  void vectorMapViewDidFinishLoadingTiles(KRVVectorMapView&) override {
    log.push_back("loaded");
  }
  void vectorMapViewDidCreateRenderer(KRVVectorMapView&, KRVPyrelleRenderer&) override {
    log.push_back("renderer");
  }
  std::shared_ptr<KRVSharedResourceCache> vectorMapViewDeferredSharedCache(
      KRVVectorMapView&) override {
    // The request itself is logged, so its order against other messages can be checked.
    log.push_back("shared cache");
    return sharedCache;
  }

  // The lines that start with `prefix`, in order.
  std::vector<std::string> Lines(const std::string& prefix) const {
    std::vector<std::string> lines;
    for (const auto& line : log) {
      // rfind from position 0 matches only at the start: Lines("gestures") returns both "gestures"
      // and "gestures end", while Lines("end") misses "gestures end".
      if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    }
    return lines;
  }

  std::vector<std::string> log;
  std::shared_ptr<TestSharedResourceCache> sharedCache =
      std::make_shared<TestSharedResourceCache>();
  krvcore::vector::CameraPosition lastPosition;
  float lastZoom = 0;
  double lastTilt = 0;
  double lastBearing = 0;
};

// A map view of 64 x 48 points in a headless window under manual time.
struct MapViewFixture {
  // Declared first, so the manual clock is constructed before the link and view and destroyed
  // after them.
  platform::ManualTimeScope time;
  std::shared_ptr<KRVDisplayLink> link =
      KRVDisplayLink::initWithRenderingThread(platform::RunLoop::main());
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<int> networkMonitor = std::make_shared<int>(0);
  std::shared_ptr<KRVVectorMapView> view;
  std::shared_ptr<RecordingMapDelegate> delegate = std::make_shared<RecordingMapDelegate>();

  // Window and view share the frame, but the view only joins the window in Show.
  explicit MapViewFixture(const platform::Rect& frame = {0, 0, 64, 48})
      : window(platform::Window::create(frame)),
        view(KRVVectorMapView::create(frame, link, nullptr, networkMonitor, 1)) {
    window->makeKeyAndVisible();
    view->setDelegate(delegate);
  }
  ~MapViewFixture() {
    // Flushing commits any pending transaction work before the members are torn down.
    view->removeFromSuperview();
    platform::Transaction::flush();
  }

  void Show() {
    window->addSubview(view);
    view->layoutIfNeeded();
    platform::Transaction::flush();
  }
  // Layer animations advance, then the map draws one frame.
  void Frame() {
    // Flushing first commits pending changes, so the layer tick animates from them; the display
    // link is null-checked because it may have none yet.
    platform::Transaction::flush();
    platform::LayerAnimator::shared().tick();
    if (link->displayLink() != nullptr) link->displayLink()->tick();
  }
  // A change outside any animation, as made between two frames.
  template <typename F>
  void Now(F change) {
    {
      // With actions disabled inside the scope, the change is applied without animation; the flush
      // after the scope closes commits it.
      platform::TransactionScope scope;
      platform::Transaction::setDisableActions(true);
      change();
    }
    platform::Transaction::flush();
  }
};
