/*
 * Tests the public map layer placed in front of a shown map view's layer. The fixture wraps the
 * view's layer, shows the view and draws once, so the inner map layer has a presented camera
 * before each case. The cases check that camera keys are forwarded and normalised by the view
 * while other keys stay public. They also check that animations and groups on camera keys are
 * copied to the inner layer and removed together, and that capturing the layer posts screenshot
 * notifications and records one usage event.
 */
#include "mapview/map_layer.h"

#include <doctest/doctest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "mapview/api_event_sink_test_support.h"
#include "mapview/screenshot_notifications.h"
#include "mapview/vector_map_view.h"
#include "mapview/vector_map_view_test_support.h"
#include "platform/foundation/notification_center.h"
#include "platform/graphics/bitmap_context.h"

namespace {

using platform::BasicAnimation;
using platform::Value;

std::shared_ptr<BasicAnimation> Basic(const char* key) { return BasicAnimation::withKeyPath(key); }

// The public map layer in front of a map view's layer.
struct PublicLayerFixture : MapViewFixture {
  std::shared_ptr<KRVMapLayer> layer = KRVMapLayer::create();

  PublicLayerFixture() {
    layer->setWrapped(view->layer());
    Show();
    Frame();
  }
  // The map view's own layer, which receives the forwarded keys and the animation copies.
  KRVVectorMapLayer& inner() { return view->mapLayer(); }
  std::shared_ptr<BasicAnimation> Inner(const char* key) {
    return std::dynamic_pointer_cast<BasicAnimation>(inner().animationForKey(key));
  }
};

TEST_CASE_FIXTURE(PublicLayerFixture, "Map layer forwards camera keys to the map view") {
  CHECK(layer->cameraZoomLevel() == 14);
  // One forwarded key for each camera gesture key.
  CHECK(layer->propertiesToForward().size() == 5);

  // First a one-second transaction starts an inner bearing animation. A set with actions disabled
  // must then both normalise the value and remove that animation.
  SUBCASE("without actions the inner layer takes the normalised value at once") {
    {
      platform::TransactionScope scope;
      platform::Transaction::setAnimationDuration(1);
      inner().setValue(kKRVLayerCameraBearingKey, Value(40.0));
    }
    REQUIRE(Inner(kKRVLayerCameraBearingKey) != nullptr);
    {
      platform::TransactionScope scope;
      platform::Transaction::setDisableActions(true);
      layer->setCameraBearing(370);
    }
    // 370 degrees is stored as 370 - 360 = 10, and the public layer reads the normalised value
    // back.
    CHECK(inner().doubleForKey(kKRVLayerCameraBearingKey) == 10);
    CHECK(Inner(kKRVLayerCameraBearingKey) == nullptr);
    CHECK(layer->cameraBearing() == 10);
    // The public layer displays on the next frame to follow the change.
    CHECK(layer->advanceAnimations(platform::TimeSource::mediaTimeSeconds()));
  }
  SUBCASE("in an ordinary transaction the inner layer animates to the normalised value") {
    {
      platform::TransactionScope scope;
      platform::Transaction::setAnimationDuration(0.5);
      layer->setCameraBearing(370);
    }
    auto animation = Inner(kKRVLayerCameraBearingKey);
    REQUIRE(animation != nullptr);
    CHECK(animation->toValue()->doubleValue() == 10);
    // The animation starts from the inner layer's bearing before the change, 0, and ends at the
    // normalised 10, not at 370.
    CHECK(animation->fromValue()->doubleValue() == 0);
    CHECK(layer->cameraBearing() == 10);
    // Read through a presentation copy, the forwarded keys give the presented values.
    platform::TimeSource::advanceSeconds(0.25);
    Frame();
    CHECK(layer->presentationLayer()->valueForKey(kKRVLayerCameraBearingKey).doubleValue() ==
          doctest::Approx(5));
  }
  SUBCASE("other keys stay with the public layer") {
    // Opacity is not a forwarded key, so only the public layer changes.
    layer->setValue("opacity", Value(0.5));
    CHECK(layer->opacity() == 0.5);
    CHECK(inner().opacity() == 1);
  }
}

TEST_CASE_FIXTURE(PublicLayerFixture, "Map layer forwards its animations") {
  // A zoom animation with no from value; the copy on the inner layer takes its start from the
  // inner layer's presented zoom.
  auto zoom = Basic(kKRVLayerCameraZoomLevelKey);
  zoom->setToValue(Value(12.0));
  zoom->setDuration(1);
  layer->addAnimation(zoom, "zoom");

  auto copy = Inner("zoom");
  REQUIRE(copy != nullptr);
  CHECK(copy->fromValue()->doubleValue() == 14);  // the inner layer's presented zoom
  CHECK(copy->toValue()->doubleValue() == 12);
  // The copy carries the public animation's key and a positive id, which tie the two animations
  // together for removal.
  CHECK(copy->valueForKey(kKRVAnimationKeyKey) == Value("zoom"));
  const Value id = layer->animationForKey("zoom")->valueForKey(kKRVAnimationIdKey);
  CHECK(id.intValue() > 0);
  CHECK(copy->valueForKey(kKRVAnimationIdKey) == id);
  // The map view hears of the forwarded animation as of its own.
  Frame();
  CHECK(view->activeCameraAnimationCount() == 1);

  SUBCASE("removing the inner animation early also removes the public one") {
    inner().removeAnimationForKey("zoom");
    CHECK(layer->animationForKey("zoom") == nullptr);
    CHECK(view->activeCameraAnimationCount() == 0);
  }
  // The fade replaces the public zoom animation but is not forwarded, so the inner copy remains.
  // Removing that copy must not remove the newer public animation, which is not the one the copy
  // came from.
  SUBCASE("a newer animation under the same key survives") {
    auto fade = Basic("opacity");  // not forwarded: it replaces the public animation only
    fade->setToValue(Value(0.0));
    layer->addAnimation(fade, "zoom");
    REQUIRE(Inner("zoom") != nullptr);
    inner().removeAnimationForKey("zoom");
    CHECK(layer->animationForKey("zoom") != nullptr);
  }
  // A second forwarded animation under the same key replaces both the inner copy and the public
  // animation.
  SUBCASE("a second forwarded animation under the key replaces both") {
    auto again = Basic(kKRVLayerCameraZoomLevelKey);
    again->setToValue(Value(16.0));
    layer->addAnimation(again, "zoom");
    CHECK(Inner("zoom")->toValue()->doubleValue() == 16);
    CHECK(std::dynamic_pointer_cast<BasicAnimation>(layer->animationForKey("zoom"))
              ->toValue()
              ->doubleValue() == 16);
  }
  SUBCASE("removal acts on both layers") {
    layer->removeAllAnimations();
    CHECK(inner().animationKeys().empty());
    CHECK(layer->animationKeys().empty());
  }
}

// Only a group's camera-key children are copied to the inner layer; a group with none of them
// stays on the public layer alone.
TEST_CASE_FIXTURE(PublicLayerFixture, "Map layer forwards groups by their camera animations") {
  auto group = platform::AnimationGroup::create();
  auto tilt = Basic(kKRVLayerCameraViewingAngleKey);
  tilt->setToValue(Value(20.0));
  group->setAnimations({Basic("opacity"), tilt});
  group->setDuration(1);
  layer->addAnimation(group, "g");
  auto forwarded = std::dynamic_pointer_cast<platform::AnimationGroup>(inner().animationForKey("g"));
  REQUIRE(forwarded != nullptr);
  REQUIRE(forwarded->animations().size() == 1);
  auto child = std::dynamic_pointer_cast<BasicAnimation>(forwarded->animations()[0]);
  CHECK(child->keyPath() == kKRVLayerCameraViewingAngleKey);
  // The copied child starts from the inner layer's viewing angle, 0.
  CHECK(child->fromValue()->doubleValue() == 0);

  auto plain = platform::AnimationGroup::create();
  plain->setAnimations({Basic("opacity"), Basic("position")});
  layer->addAnimation(plain, "p");
  CHECK(inner().animationForKey("p") == nullptr);
  CHECK(layer->animationForKey("p") != nullptr);
}

// Raises while it is drawn.
class FailingLayer : public platform::Layer {
 public:
  void drawInContext(platform::BitmapContext&) const override {
    throw std::runtime_error("no drawing");
  }
};

// Capturing posts the will and did screenshot notifications, even when a sublayer's drawing
// throws, and records one snapshot usage event.
TEST_CASE_FIXTURE(PublicLayerFixture, "Map layer capture posts screenshot notifications") {
  auto center = platform::NotificationCenter::defaultCenter();
  std::vector<std::string> posted;
  std::vector<const void*> objects;
  auto observe = [&](const char* name) {
    return center->addObserver(std::string(name), nullptr, nullptr,
                               [&posted, &objects](const platform::Notification& n) {
                                 posted.push_back(n.name);
                                 objects.push_back(n.object.get());
                               });
  };
  auto will = observe(kKRVWillTakeScreenshotNotification);
  auto did = observe(kKRVDidTakeScreenshotNotification);
  auto sink = std::make_shared<RecordingAPIEventSink>();
  KRVAPIEventSink::setActive(sink);
  auto context = platform::BitmapContext::createRGB(8, 8);

  layer->renderInContext(*context);
  CHECK(posted == std::vector<std::string>{kKRVWillTakeScreenshotNotification,
                                           kKRVDidTakeScreenshotNotification});
  // The will notification's object is the screen of the window showing the view.
  CHECK(objects[0] == window->screen().get());
  CHECK(sink->codes == std::vector<std::string>{"Sn"});
  CHECK(sink->numbers == std::vector<int>{2000});

  posted.clear();
  layer->addSublayer(std::make_shared<FailingLayer>());
  // The throw from FailingLayer comes out of renderInContext, yet did is still posted after will.
  CHECK_THROWS_AS(layer->renderInContext(*context), std::runtime_error);
  CHECK(posted == std::vector<std::string>{kKRVWillTakeScreenshotNotification,
                                           kKRVDidTakeScreenshotNotification});
  // The sink and the observers are process-wide, so they are taken down here for the tests that
  // follow.
  KRVAPIEventSink::setActive(nullptr);
  center->removeObserver(will);
  center->removeObserver(did);
}

}  // namespace
