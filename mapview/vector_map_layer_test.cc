/*
 * Tests the map layer's keys and defaults, its shortest-arc rewriting of bearing and longitude
 * animations, its timing-curve and performance-mode helpers, and how it hands camera values to its
 * owner and camera. LayerHostView stands in for the layer's owner and counts or records each
 * callback it gets. LayerFixture puts that view, a display link on the main run loop and a camera
 * together under manual time. A test changes keys with Set, moves time with the time source and
 * draws with Frame. The view starts outside the window, so most cases add it before they expect
 * anything drawn.
 */
#include "mapview/vector_map_layer.h"

#include <doctest/doctest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "mapview/camera_animation_options.h"
#include "mapview/shortest_arc.h"
#include "platform/animation/display_link.h"
#include "platform/animation/drag_coefficient.h"
#include "platform/animation/layer_animator.h"
#include "platform/animation/media_timing_function.h"
#include "platform/animation/transaction.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/ui/window.h"
#include "renderer/entity_renderer_view.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::vector::Camera;
using krvcore::vector::CameraPosition;
using platform::Value;

// Degrees-to-radians factor; 40 * kRad is the 40° angle the clamping case expects.
constexpr double kRad = std::numbers::pi / 180;

// Counts the start and stop callbacks of camera animations. LayerHostView hands one instance out
// as its camera animation delegate, so a test reads the counts after ticking frames.
class AnimationLog : public platform::AnimationDelegate {
 public:
  void animationDidStart(const std::shared_ptr<platform::Animation>&) override { ++started; }
  void animationDidStop(const std::shared_ptr<platform::Animation>&, bool) override { ++stopped; }
  int started = 0;
  int stopped = 0;
};

// A GL view whose layer is the map layer; it records what the layer tells its owner.
class LayerHostView : public KRVEntityRendererView, public KRVVectorMapLayerOwner {
 public:
  // The view's layer is a KRVVectorMapLayer, which is what lets mapLayer cast it without checking.
  std::shared_ptr<platform::Layer> makeLayer() const override {
    return KRVVectorMapLayer::create();
  }
  KRVVectorMapLayer& mapLayer() const { return static_cast<KRVVectorMapLayer&>(*layer()); }

  krvcore::renderer::EntityRenderer* mapLayerEntityRenderer() const override {
    return entityRenderer();
  }
  // Reads minZoom on each call, so a test can change the floor between frames.
  float minZoomForCamera() const override { return minZoom; }
  void setUserPosition(const krvcore::model::Point2D& position, double bearing,
                       double) override {
    userPosition = position;
    userBearing = bearing;
  }
  // Each time the layer tells its owner of a camera change, this adds one; tests compare counts
  // before and after.
  void layerDidUpdateCameraPosition() override { ++updates; }
  platform::Rect futureFrame() const override { return pendingFrame; }
  void resetGestureState() override { ++gestureResets; }
  void enablePerformanceMode(uint64_t mode) override { modes.push_back(mode); }
  std::shared_ptr<platform::AnimationDelegate> cameraAnimationDelegate() override {
    return animations;
  }
  // Shifts every coordinate by one degree each way, whatever the frames or anchor, so the
  // repositioning test can see which values went through here: 10 becomes 11 and 0 becomes 1.
  KRVCoordinate repositionCoordinate(KRVCoordinate c, const platform::Rect&,
                                     const platform::Rect&, const std::string&) override {
    return {c.latitude + 1, c.longitude + 1};
  }

  float minZoom = 2;
  krvcore::model::Point2D userPosition;
  double userBearing = 0;
  int updates = 0;
  int gestureResets = 0;
  std::vector<uint64_t> modes;
  platform::Rect pendingFrame;
  std::shared_ptr<AnimationLog> animations = std::make_shared<AnimationLog>();
};

struct LayerFixture {
  // Time stands still until a test calls advanceSeconds, so animations sit at exactly the fraction
  // the test chose.
  platform::ManualTimeScope time;
  std::shared_ptr<KRVDisplayLink> link =
      KRVDisplayLink::initWithRenderingThread(platform::RunLoop::main());
  std::shared_ptr<platform::Window> window = platform::Window::create({0, 0, 64, 64});
  std::shared_ptr<LayerHostView> view;
  krvcore::base::reffed_ptr<Camera> camera;

  LayerFixture() {
    window->makeKeyAndVisible();
    // The view is made outside the window; tests that need drawing add it to the window first.
    view = KRVEntityRendererView::create<LayerHostView>({0, 0, 32, 32}, link, nullptr);
    // The camera starts at a default position, so Drawn() equals CameraPosition() until the layer
    // posts something.
    camera = MakeReffed<Camera>(view->viewRenderTarget(), CameraPosition());
    layer().setView(view);
    layer().setCamera(camera);
  }
  ~LayerFixture() { view->removeFromSuperview(); }

  KRVVectorMapLayer& layer() { return view->mapLayer(); }
  // A change without animation, displayed as the run loop's pass would end.
  void Set(const char* key, double value) {
    {
      platform::TransactionScope scope;
      // With actions disabled the change starts no implicit animation, so the model and the
      // presented value both take it at once.
      platform::Transaction::setDisableActions(true);
      layer().setValue(key, Value(value));
    }
    // The flush after the scope closes commits the change as the end of a run-loop pass would.
    platform::Transaction::flush();
  }
  // The layer animations advance, then the map draws.
  void Frame() {
    // Order matters: commit pending changes, advance layer animations so presented values reach
    // the current time, then tick the display link so the map draws those values.
    platform::Transaction::flush();
    platform::LayerAnimator::shared().tick();
    REQUIRE(link->displayLink() != nullptr);
    link->displayLink()->tick();
  }
  const CameraPosition& Drawn() { return camera->GetCameraPosition(); }
};

TEST_CASE("Vector map layer keys and their defaults") {
  auto layer = KRVVectorMapLayer::create();
  CHECK(layer->valueForKey(kKRVLayerCameraZoomLevelKey).doubleValue() == 14);
  // The presentation layer reports the same default zoom before anything is committed.
  CHECK(layer->presentationLayer()->valueForKey(kKRVLayerCameraZoomLevelKey).doubleValue() == 14);
  CHECK(layer->valueForKey(kKRVLayerUserAccuracyKey) == Value(0.0));
  CHECK(layer->needsDisplayForKey(kKRVLayerCameraLookAheadKey));
  CHECK_FALSE(layer->needsDisplayForKey(platform::kLayerOpacityKey));
  layer->setOpaque(false);
  // The layer stays opaque even after setOpaque(false).
  CHECK(layer->isOpaque());
  // Of these three keys only the viewing angle counts as a camera gesture key.
  CHECK(KRVLayerIsCameraGestureKey("cameraViewingAngle"));
  CHECK_FALSE(KRVLayerIsCameraGestureKey("cameraLookAhead"));
  CHECK_FALSE(KRVLayerIsCameraGestureKey("userBearing"));

  // The model position: angles in radians, zoom kept within the engine's range.
  layer->setValue(kKRVLayerCameraBearingKey, Value(90.0));
  // 30 is above the engine's top zoom and comes back as 21; the bearing of 90° comes back as π/2
  // radians.
  layer->setValue(kKRVLayerCameraZoomLevelKey, Value(30.0));
  const CameraPosition position = layer->cameraPosition();
  CHECK(position.bearing_radians() == doctest::Approx(std::numbers::pi / 2));
  CHECK(position.zoom() == 21);
}

TEST_CASE("Shortest-arc rewriting of bearing and longitude animations") {
  struct Case {
    void (*rewrite)(platform::BasicAnimation&, double, double);
    double from, to, wantFrom, wantTo;
  };
  // 2π rounded to float and held as a double; the radian cases build their expected values from
  // it.
  const double pi2 = static_cast<float>(2 * std::numbers::pi);
  // Worked cases: 350→10 becomes -10→10, a 20° turn through north rather than 340° back; -30→720
  // keeps the start and brings the end to 0; 400→100 brings the start to 40. For longitude,
  // 170→-170 becomes -190→-170 across the antimeridian, and 190→0 becomes -170→0.
  const Case cases[] = {
      {KRVSetBearingAnimationAnglesForAngles, 350, 10, -10, 10},
      {KRVSetBearingAnimationAnglesForAngles, 10, 350, 10, -10},
      {KRVSetBearingAnimationAnglesForAngles, 10, 100, 10, 100},
      {KRVSetBearingAnimationAnglesForAngles, -30, 720, -30, 0},
      {KRVSetBearingAnimationAnglesForAngles, 400, 100, 40, 100},
      {KRVSetLongitudeAnimationAnglesForAngles, 170, -170, -190, -170},
      {KRVSetLongitudeAnimationAnglesForAngles, -170, 170, -170, -190},
      {KRVSetLongitudeAnimationAnglesForAngles, 190, 0, -170, 0},
      {KRVSetBearingRadiansAnimationAnglesForAngles, 6.0, 0.5, 6.0 - pi2, 0.5},
      {KRVSetBearingRadiansAnimationAnglesForAngles, -0.5, 0.5, pi2 - 0.5 - pi2, 0.5},
  };
  for (const Case& c : cases) {
    CAPTURE(c.from);
    CAPTURE(c.to);
    // A fresh animation per case, so nothing from an earlier case survives.
    platform::BasicAnimation animation("k");
    c.rewrite(animation, c.from, c.to);
    CHECK(animation.fromValue()->doubleValue() == doctest::Approx(c.wantFrom));
    CHECK(animation.toValue()->doubleValue() == doctest::Approx(c.wantTo));
  }
  platform::BasicAnimation zero("k");
  // -360→0 is a zero-length turn; the start must come out as +0, not -0.
  KRVSetBearingAnimationAnglesForAngles(zero, -360, 0);
  CHECK_FALSE(std::signbit(zero.fromValue()->doubleValue()));
}

TEST_CASE_FIXTURE(LayerFixture, "Vector map layer posts nothing while its view has no renderer") {
  Set(kKRVLayerCameraLatitudeKey, 20);
  // Before the view is in the window the layer keeps the value but calls its owner for nothing and
  // leaves the camera untouched.
  CHECK(view->updates == 0);
  CHECK(layer().doubleForKey(kKRVLayerCameraLatitudeKey) == 20);
  CHECK(Drawn() == CameraPosition());

  // The first display once the renderer exists posts the values held meanwhile.
  window->addSubview(view);
  Set(kKRVLayerCameraLongitudeKey, 5);
  Frame();
  CHECK(view->updates == 1);
  // A single update carries both the latitude set before and the longitude set after the view
  // joined the window.
  CHECK(Drawn().target() == krvcore::model::Point2D::MakeWithLatLong(20, 5));
}

TEST_CASE_FIXTURE(LayerFixture, "Vector map layer clamps what it presents") {
  window->addSubview(view);
  SUBCASE("a steep angle is held at the zoom's maximum plus ten") {
    Set(kKRVLayerCameraZoomLevelKey, 10);
    Set(kKRVLayerCameraViewingAngleKey, 80);
    Frame();
    // At zoom 10 the requested 80° is drawn as 40°, and the zoom itself is left at 10.
    CHECK(Drawn().viewing_angle_radians() == doctest::Approx(40 * kRad));
    CHECK(Drawn().zoom() == 10);
  }
  SUBCASE("an angle below -15 is posted as -15") {
    Set(kKRVLayerCameraViewingAngleKey, -20);
    Frame();
    // -15° in radians, compared exactly.
    CHECK(Drawn().viewing_angle_radians() == -0.2617993877991494);
  }
  SUBCASE("a zoom below the view's minimum is posted at the minimum") {
    view->minZoom = 4.5f;
    Set(kKRVLayerCameraZoomLevelKey, 3);
    Frame();
    CHECK(Drawn().zoom() == 4.5f);
    // Only the drawn camera is raised to the 4.5 floor; the layer's own zoom value stays 3.
    CHECK(layer().doubleForKey(kKRVLayerCameraZoomLevelKey) == 3);
  }
  SUBCASE("a longitude of 190 is drawn at -170, the user position goes to the view") {
    Set(kKRVLayerCameraLongitudeKey, 190);
    Set(kKRVLayerUserLatitudeKey, 1);
    Set(kKRVLayerUserBearingKey, 33);
    Frame();
    CHECK(Drawn().target() == krvcore::model::Point2D::MakeWithLatLong(0, -170));
    // The user latitude of 1 with the default longitude reaches the view as (1, 0), and the
    // bearing of 33 as given.
    CHECK(view->userPosition == krvcore::model::Point2D::MakeWithLatLong(1, 0));
    CHECK(view->userBearing == 33);
  }
}

TEST_CASE_FIXTURE(LayerFixture, "Vector map layer applies only the newest of several positions") {
  window->addSubview(view);
  Frame();
  // Token and behaviour count are taken after a first frame, so later comparisons measure only the
  // three sets below.
  const int64_t token = camera->camera_token()->get_state_token();
  const size_t behaviors = view->entityRenderer()->behavior_count();
  Set(kKRVLayerCameraLatitudeKey, 10);
  Set(kKRVLayerCameraLatitudeKey, 20);
  Set(kKRVLayerCameraBearingKey, 90);
  // With the renderer in place each set tells the owner once, before any frame.
  CHECK(view->updates == 3);
  Frame();
  CHECK(Drawn().target() == krvcore::model::Point2D::MakeWithLatLong(20, 0));
  CHECK(Drawn().bearing_radians() == doctest::Approx(std::numbers::pi / 2));
  // The camera's state token moves by exactly one and the renderer holds as many behaviours as
  // before, so three positions reach the camera as a single change.
  CHECK(camera->camera_token()->get_state_token() == token + 1);
  CHECK(view->entityRenderer()->behavior_count() == behaviors);
}

TEST_CASE_FIXTURE(LayerFixture, "Vector map layer animates its keys implicitly") {
  window->addSubview(view);
  // Starts at 350 without animation, so the animated change below has a from value.
  Set(kKRVLayerCameraBearingKey, 350);
  {
    platform::TransactionScope scope;
    platform::Transaction::setAnimationDuration(0.5);
    // Performance mode 3 set on the transaction is copied onto the animation and passed to the
    // view once.
    KRVTransactionSetPerformanceMode(3);
    layer().setValue(kKRVLayerCameraBearingKey, Value(10.0));
  }
  auto animation = std::dynamic_pointer_cast<platform::BasicAnimation>(
      layer().animationForKey(kKRVLayerCameraBearingKey));
  REQUIRE(animation != nullptr);
  // 350→10 is rewritten to the shortest arc, -10→10.
  CHECK(animation->fromValue()->doubleValue() == -10);
  CHECK(animation->toValue()->doubleValue() == 10);
  CHECK(animation->duration() == 0.5);
  CHECK(KRVAnimationPerformanceMode(*animation) == 3);
  CHECK(view->modes == std::vector<uint64_t>{3});
  // Starting the implicit camera animation resets the gesture state once.
  CHECK(view->gestureResets == 1);

  // Half way the presented bearing is north, and the frame draws it.
  platform::TimeSource::advanceSeconds(0.25);
  // At 0.25 s of 0.5 the bearing is half way from -10 to 10, that is 0.
  Frame();
  CHECK(view->animations->started == 1);
  CHECK(std::fabs(Drawn().bearing_radians()) < 1e-9);
  // At 0.75 s the animation is past its end, so it stops and the delegate hears it.
  platform::TimeSource::advanceSeconds(0.5);
  Frame();
  CHECK(view->animations->stopped == 1);

  // Doctest reruns the case from the top for each subcase, so each one starts after the bearing
  // animation above has stopped.
  SUBCASE("the long way when asked for") {
    auto longWay = platform::BasicAnimation::withKeyPath(kKRVLayerCameraBearingKey);
    longWay->setFromValue(Value(350.0));
    longWay->setToValue(Value(10.0));
    // This flag on the animation keeps the layer from rewriting 350→10.
    longWay->setValue(kKRVVectorMapLayerDontUseShortestArcKey, Value(true));
    layer().addAnimation(longWay, kKRVLayerCameraBearingKey);
    auto added = std::dynamic_pointer_cast<platform::BasicAnimation>(
        layer().animationForKey(kKRVLayerCameraBearingKey));
    CHECK(added->fromValue()->doubleValue() == 350);
  }
  SUBCASE("the drag coefficient stretches implicit animations") {
    // With a coefficient of 2 the 0.5 s transaction duration becomes 1 s; it is set back to 1
    // before the check so later cases are not stretched.
    platform::SetAnimationDragCoefficientForTesting(2);
    {
      platform::TransactionScope scope;
      platform::Transaction::setAnimationDuration(0.5);
      layer().setValue(kKRVLayerCameraZoomLevelKey, Value(12.0));
    }
    platform::SetAnimationDragCoefficientForTesting(1);
    CHECK(layer().animationForKey(kKRVLayerCameraZoomLevelKey)->duration() == 1.0);
  }
  SUBCASE("a longitude animation without a to value runs to the model value") {
    // Model longitude -170; the caller's animation supplies only a start of 170.
    Set(kKRVLayerCameraLongitudeKey, -170);
    view->pendingFrame = {0, 0, 10, 10};
    auto move = platform::BasicAnimation::withKeyPath(kKRVLayerCameraLongitudeKey);
    move->setFromValue(Value(170.0));
    layer().addAnimation(move, kKRVLayerCameraLongitudeKey);
    auto added = std::dynamic_pointer_cast<platform::BasicAnimation>(
        layer().animationForKey(kKRVLayerCameraLongitudeKey));
    // The layer fills in the end from the model value, -170, and moves the start by -360 to -190,
    // so the arc is 20° rather than 340°.
    CHECK(added->fromValue()->doubleValue() == -190);
    CHECK(added->toValue()->doubleValue() == -170);
    CHECK(added->valueForKey(kKRVLayerAutoRepositioningEnabledKey).boolValue());
    // The rewriting was done on a copy; the animation passed in keeps its own start.
    CHECK_FALSE(move->fromValue()->doubleValue() == -190);  // the caller's stays as it was
  }
}

TEST_CASE_FIXTURE(LayerFixture, "Vector map layer displayed off the main thread displays on it") {
  window->addSubview(view);
  Frame();
  const int before = view->updates;
  // A display on another thread posts nothing there; the update waits for the main run loop.
  std::thread([this] { layer().display(); }).join();
  CHECK(view->updates == before);
  platform::RunLoop::main()->runUntilIdle();
  CHECK(view->updates == before + 1);
}

TEST_CASE("Timing curves and performance modes of map animations") {
  using platform::MediaTimingFunction;
  const char* names[] = {platform::kMediaTimingFunctionEaseInEaseOut,
                         platform::kMediaTimingFunctionEaseIn,
                         platform::kMediaTimingFunctionEaseOut,
                         platform::kMediaTimingFunctionLinear};
  // Curves 0 to 3 map in order to ease-in-ease-out, ease-in, ease-out and linear, both on an
  // animation and on the current transaction.
  for (int curve = 0; curve < 4; ++curve) {
    platform::BasicAnimation animation("k");
    KRVAnimationSetAnimationCurve(animation, curve);
    REQUIRE(animation.timingFunction() != nullptr);
    CHECK(*animation.timingFunction() == *MediaTimingFunction::named(names[curve]));
    platform::TransactionScope scope;
    KRVTransactionSetAnimationCurve(curve);
    CHECK(*platform::Transaction::animationTimingFunction() ==
          *MediaTimingFunction::named(names[curve]));
  }
  platform::BasicAnimation plain("k");
  // A curve number outside 0 to 3, here 7, leaves the animation with no timing function.
  KRVAnimationSetAnimationCurve(plain, 7);
  CHECK(plain.timingFunction() == nullptr);
  CHECK(KRVAnimationPerformanceMode(plain) == 0);
  KRVAnimationSetPerformanceMode(plain, 5);
  CHECK(KRVAnimationPerformanceMode(plain) == 5);
  {
    platform::TransactionScope scope;
    // A new transaction starts with performance mode 0, as an animation does.
    CHECK(KRVTransactionPerformanceMode() == 0);
    KRVTransactionSetPerformanceMode(4);
    CHECK(KRVTransactionPerformanceMode() == 4);
  }
}

TEST_CASE("Vector map layer outside a layer tree has no implicit actions") {
  auto layer = KRVVectorMapLayer::create();
  platform::TransactionScope scope;
  platform::Transaction::setAnimationDuration(0.5);
  layer->setValue(kKRVLayerCameraZoomLevelKey, Value(3.0));
  // A layer never put in a tree starts no animation, even inside a transaction with a duration.
  CHECK(layer->animationKeys().empty());
}

TEST_CASE_FIXTURE(LayerFixture, "Vector map layer moves its target animations for a new frame") {
  window->addSubview(view);
  view->pendingFrame = {0, 0, 40, 40};
  {
    platform::TransactionScope scope;
    platform::Transaction::setAnimationDuration(1);
    layer().setValue(kKRVLayerCameraLatitudeKey, Value(10.0));
    layer().setValue(kKRVLayerCameraLongitudeKey, Value(20.0));
  }
  // Both animations are moved from the 40-point frame to the 32-point one through the host, which
  // adds one degree: the model goes from (10, 20) to (11, 21) and the latitude animation's start
  // becomes 1.
  layer().repositionAnimationsForFrameChange({0, 0, 40, 40}, {0, 0, 32, 32}, "topLeft");
  CHECK(layer().doubleForKey(kKRVLayerCameraLatitudeKey) == 11);
  CHECK(layer().doubleForKey(kKRVLayerCameraLongitudeKey) == 21);
  auto latitude = std::dynamic_pointer_cast<platform::BasicAnimation>(
      layer().animationForKey(kKRVLayerCameraLatitudeKey));
  CHECK(latitude->fromValue()->doubleValue() == 1);
  // The repositioned start is also held as a one-time coordinate override.
  CHECK(layer().oneTimeCoordinateOverride().latitude == 1);
  Frame();
  // The next frame uses the override once and clears it; since time has not moved, the camera is
  // drawn at the repositioned start, (1, 1).
  CHECK(KRVCoordinateIsInvalid(layer().oneTimeCoordinateOverride()));
  CHECK(Drawn().target() == krvcore::model::Point2D::MakeWithLatLong(1, 1));
}

}  // namespace
