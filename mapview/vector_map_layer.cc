/*
 * Carries the map camera and the user position as animatable layer keys and turns their presented
 * values into render-side positions. Model writes and animations go through the layer machinery.
 * display, which runs on the main thread, reads the presentation copy, wraps and clamps the values
 * and queues a one-shot behaviour on the owner's renderer that sets the camera. addAnimation
 * rewrites bearing and longitude animations onto the shortest arc and tags camera target
 * animations made while a frame change is pending. repositionAnimationsForFrameChange later
 * replaces such a tagged latitude and longitude pair and leaves a coordinate that the next display
 * uses once.
 */
#include "mapview/vector_map_layer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "mapview/camera_angles.h"
#include "mapview/camera_animation_options.h"
#include "mapview/shortest_arc.h"
#include "mapview/zoom_limits.h"
#include "model/model_constants.h"
#include "platform/animation/transaction.h"
#include "platform/foundation/dispatch_queue.h"
#include "platform/foundation/run_loop.h"
#include "renderer/block_based_behavior.h"

const char kKRVVectorMapLayerCameraPositionBehaviorID[] = "KRVVectorMapLayerCameraPosition";

namespace {

using platform::Value;

// Defined once so the layer and its presentation copy agree on which keys redraw and which default
// to zero; the order matches the header's constants.
constexpr std::array<const char*, 10> kAnimatableKeys = {
    kKRVLayerUserLatitudeKey,   kKRVLayerUserLongitudeKey,   kKRVLayerUserBearingKey,
    kKRVLayerUserAccuracyKey,   kKRVLayerCameraLatitudeKey,  kKRVLayerCameraLongitudeKey,
    kKRVLayerCameraBearingKey,  kKRVLayerCameraZoomLevelKey, kKRVLayerCameraViewingAngleKey,
    kKRVLayerCameraLookAheadKey};

constexpr float kDefaultZoomLevel = 14.0f;
using krvcore::model::kRadiansPerDegree;
// The lowest angle a tilt gesture may show while it springs back: 15 degrees below level.
constexpr double kMinPresentedViewingAngleRadians = -0.2617993877991494;
// Degree and radian forms of the same floor: the test on the presented angle is made in degrees,
// while the clamped result is needed in radians.
constexpr double kMinPresentedViewingAngleDegrees = -15;
// How far above the zoom's maximum an over-tilting gesture may show the angle.
constexpr double kOverTiltAllowanceDegrees = 10;

// A null Value means the key is not one of the layer's own, and callers then ask their base class.
// Zoom defaults to kDefaultZoomLevel, every other animatable key to 0.
Value DefaultForKey(const std::string& key) {
  if (key == kKRVLayerCameraZoomLevelKey) return Value(static_cast<double>(kDefaultZoomLevel));
  if (KRVVectorMapLayerIsAnimatableKey(key)) return Value(0.0);
  return Value();
}

// The presentation copy: the model's values with the same class-level defaults.
class KRVVectorMapLayerPresentation : public platform::Layer {
 public:
  // Overrides the same two key hooks as the model layer, so an interpolated key on the copy
  // redraws and an unset key reads the same default as on the model.
  explicit KRVVectorMapLayerPresentation(const platform::Layer& model)
      : platform::Layer(model, PresentationCopy{}) {}

  bool needsDisplayForKey(const std::string& key) const override {
    return KRVVectorMapLayerIsAnimatableKey(key) || platform::Layer::needsDisplayForKey(key);
  }
  Value defaultValueForKey(const std::string& key) const override {
    Value value = DefaultForKey(key);
    return value.isNull() ? platform::Layer::defaultValueForKey(key) : value;
  }
};

}  // namespace

const std::array<const char*, 5>& KRVLayerCameraGestureKeys() {
  static constexpr std::array<const char*, 5> kKeys = {
      kKRVLayerCameraLatitudeKey, kKRVLayerCameraLongitudeKey, kKRVLayerCameraBearingKey,
      kKRVLayerCameraZoomLevelKey, kKRVLayerCameraViewingAngleKey};
  return kKeys;
}

// Linear search over five entries, comparing string contents through string_view.
bool KRVLayerIsCameraGestureKey(std::string_view key) {
  const auto& keys = KRVLayerCameraGestureKeys();
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

bool KRVVectorMapLayerIsAnimatableKey(std::string_view key) {
  return std::find(kAnimatableKeys.begin(), kAnimatableKeys.end(), key) != kAnimatableKeys.end();
}

std::shared_ptr<platform::Layer> KRVVectorMapLayer::makePresentationCopy() const {
  return std::make_shared<KRVVectorMapLayerPresentation>(*this);
}

bool KRVVectorMapLayer::needsDisplayForKey(const std::string& key) const {
  return KRVVectorMapLayerIsAnimatableKey(key) || KRVEAGLLayer::needsDisplayForKey(key);
}

Value KRVVectorMapLayer::defaultValueForKey(const std::string& key) const {
  Value value = DefaultForKey(key);
  return value.isNull() ? KRVEAGLLayer::defaultValueForKey(key) : value;
}

// The argument is ignored: whatever a caller passes, the base is told the layer is opaque.
void KRVVectorMapLayer::setOpaque(bool) { KRVEAGLLayer::setOpaque(true); }

// Reads model values, not presented ones; the keys hold degrees, and the two angles are converted
// here to radians.
krvcore::vector::CameraPosition KRVVectorMapLayer::cameraPosition() const {
  return krvcore::vector::CameraPosition(
      krvcore::model::Point2D::MakeWithLatLong(doubleForKey(kKRVLayerCameraLatitudeKey),
                                               doubleForKey(kKRVLayerCameraLongitudeKey)),
      static_cast<float>(doubleForKey(kKRVLayerCameraZoomLevelKey)),
      doubleForKey(kKRVLayerCameraViewingAngleKey) * kRadiansPerDegree,
      doubleForKey(kKRVLayerCameraBearingKey) * kRadiansPerDegree,
      static_cast<float>(doubleForKey(kKRVLayerCameraLookAheadKey)));
}

void KRVVectorMapLayer::display() {
  // Off the main thread the call is re-posted to the main queue; the weak pointer lets a layer
  // freed in between be skipped.
  if (!platform::RunLoop::isMainThread()) {
    std::weak_ptr<platform::Layer> weak = weak_from_this();
    platform::DispatchQueue::main()->async([weak] {
      if (auto layer = weak.lock()) layer->display();
    });
    return;
  }
  // Only the model layer pushes positions, reading interpolated values from its presentation copy.
  // Without a presentation, an owner or a renderer the frame is skipped.
  if (isPresentationCopy()) return;
  auto presentation = presentationLayer();
  auto view = view_.lock();
  if (!presentation || !view || view->mapLayerEntityRenderer() == nullptr) return;
  auto presented = [&presentation](const char* key) {
    return presentation->valueForKey(key).doubleValue();
  };

  double latitude;
  double longitude;
  // The override left by repositionAnimationsForFrameChange serves a single display and is then
  // cleared, so later frames read the presented coordinate again.
  if (!KRVCoordinateIsInvalid(oneTimeCoordinateOverride_)) {
    latitude = oneTimeCoordinateOverride_.latitude;
    longitude = oneTimeCoordinateOverride_.longitude;
    oneTimeCoordinateOverride_ = kKRVCoordinateInvalid;
  } else {
    latitude = presented(kKRVLayerCameraLatitudeKey);
    longitude = presented(kKRVLayerCameraLongitudeKey);
  }
  longitude = KRVWrapLongitude(longitude);
  // Zoom is never below the owner's minimum, and that clamped zoom also sets the tilt limit below.
  const float zoom = std::max(view->minZoomForCamera(),
                              static_cast<float>(presented(kKRVLayerCameraZoomLevelKey)));
  // A tilt gesture may show the angle beyond the setters' limits while it springs back.
  const double angle = presented(kKRVLayerCameraViewingAngleKey);
  // Example: were KRVMaxViewingAngle(zoom) 45, a presented 70 degrees becomes 55 degrees in
  // radians, -20 becomes the -15 degree floor, and 30 passes unchanged.
  const double viewingAngle =
      angle < kMinPresentedViewingAngleDegrees
          ? kMinPresentedViewingAngleRadians
          : std::min(angle, KRVMaxViewingAngle(zoom) + kOverTiltAllowanceDegrees) *
                kRadiansPerDegree;
  setRendererCameraPosition(krvcore::vector::CameraPosition(
      krvcore::model::Point2D::MakeWithLatLong(latitude, longitude), zoom, viewingAngle,
      presented(kKRVLayerCameraBearingKey) * kRadiansPerDegree,
      static_cast<float>(presented(kKRVLayerCameraLookAheadKey))));

  // User position values go to the owner as presented, in degrees, without the camera's wrapping
  // or clamping.
  view->setUserPosition(
      krvcore::model::Point2D::MakeWithLatLong(presented(kKRVLayerUserLatitudeKey),
                                               presented(kKRVLayerUserLongitudeKey)),
      presented(kKRVLayerUserBearingKey), presented(kKRVLayerUserAccuracyKey));
  view->layerDidUpdateCameraPosition();
}

void KRVVectorMapLayer::setRendererCameraPosition(const krvcore::vector::CameraPosition& position) {
  auto view = view_.lock();
  krvcore::renderer::EntityRenderer* renderer = view ? view->mapLayerEntityRenderer() : nullptr;
  if (renderer == nullptr) return;
  using krvcore::renderer::Behavior;
  // The closure holds its own reference to camera_ and a copy of position, so it does not reach
  // back into the layer when the renderer runs it; it always returns true.
  auto behavior = krvcore::base::MakeReffed<krvcore::renderer::ios::BlockBasedBehavior>(
      kKRVVectorMapLayerCameraPositionBehaviorID, kKRVVectorMapLayerCameraPositionPriority,
      Behavior::kBlocking | Behavior::kOneShot,
      [camera = camera_, position](krvcore::renderer::EntityRenderer*) {
        if (camera) camera->SetCameraPosition(position);
        return true;
      });
  renderer->AddBehavior(behavior);
}

std::shared_ptr<platform::Animation> KRVVectorMapLayer::actionForKey(const std::string& key) {
  // An action from the base class wins; otherwise only animatable keys of a layer inside a
  // superlayer animate implicitly. Starting from the presented value lets a new move continue from
  // where the map is shown, and the duration is the transaction's scaled by the drag coefficient.
  if (auto action = KRVEAGLLayer::actionForKey(key)) return action;
  if (!KRVVectorMapLayerIsAnimatableKey(key) || !superlayer()) return nullptr;
  auto animation = platform::BasicAnimation::withKeyPath(key);
  animation->setFromValue(presentationLayer()->valueForKey(key));
  if (auto view = view_.lock()) animation->setDelegate(view->cameraAnimationDelegate());
  animation->setDuration(platform::Transaction::animationDuration() *
                         KRVAnimationDragCoefficient());
  animation->setTimingFunction(platform::Transaction::animationTimingFunction());
  KRVAnimationSetPerformanceMode(*animation, KRVTransactionPerformanceMode());
  return animation;
}

void KRVVectorMapLayer::addAnimation(const std::shared_ptr<platform::Animation>& animation,
                                     const std::string& key) {
  // A null animation goes on to the base unchanged.
  if (!animation) {
    KRVEAGLLayer::addAnimation(animation, key);  // raises
    return;
  }
  // The layer keeps a copy anyway; rewriting a copy leaves the caller's animation as it was.
  auto added = animation->copy();
  auto* basic = dynamic_cast<platform::BasicAnimation*>(added.get());
  const bool isBearing = key == kKRVLayerCameraBearingKey || key == kKRVLayerUserBearingKey;
  const bool isLongitude = key == kKRVLayerCameraLongitudeKey || key == kKRVLayerUserLongitudeKey;
  // Missing ends are filled before the shortest-arc rewrite: a missing to value becomes the model
  // value of the key, a missing from value becomes 0.
  if (basic != nullptr && (isBearing || isLongitude) &&
      !basic->valueForKey(kKRVVectorMapLayerDontUseShortestArcKey).boolValue()) {
    const double to =
        basic->toValue() ? basic->toValue()->doubleValue() : doubleForKey(key.c_str());
    const double from = basic->fromValue() ? basic->fromValue()->doubleValue() : 0;
    if (isBearing) {
      KRVSetBearingAnimationAnglesForAngles(*basic, from, to);
    } else {
      KRVSetLongitudeAnimationAnglesForAngles(*basic, from, to);
    }
  }
  auto view = view_.lock();
  // Only camera target keys are tagged, and only while the owner reports a non-zero future frame;
  // repositionAnimationsForFrameChange acts only on tagged animations.
  if (view && (key == kKRVLayerCameraLatitudeKey || key == kKRVLayerCameraLongitudeKey) &&
      view->futureFrame() != platform::Rect{}) {
    added->setValue(kKRVLayerAutoRepositioningEnabledKey, Value(true));
  }
  if (view && KRVLayerIsCameraGestureKey(key)) view->resetGestureState();
  // The performance mode is read from the copy, after any rewriting.
  if (view) view->enablePerformanceMode(KRVAnimationPerformanceMode(*added));
  KRVEAGLLayer::addAnimation(added, key);
}

void KRVVectorMapLayer::repositionAnimationsForFrameChange(const platform::Rect& newFrame,
                                                           const platform::Rect& oldFrame,
                                                           const std::string& contentsGravity) {
  struct Ends {
    std::shared_ptr<platform::BasicAnimation> animation;
    double from = 0;
    double to = 0;
  };
  Ends latitude;
  Ends longitude;
  // Any camera latitude or longitude animation that is not basic or lacks the tag stops the whole
  // repositioning.
  for (const std::string& key : animationKeys()) {
    const bool isLatitude = key == kKRVLayerCameraLatitudeKey;
    if (!isLatitude && key != kKRVLayerCameraLongitudeKey) continue;
    auto basic = std::dynamic_pointer_cast<platform::BasicAnimation>(animationForKey(key));
    if (!basic || !basic->valueForKey(kKRVLayerAutoRepositioningEnabledKey).boolValue()) return;
    Ends& ends = isLatitude ? latitude : longitude;
    ends.animation = basic;
    ends.from = basic->fromValue() ? basic->fromValue()->doubleValue() : 0;
    ends.to = basic->toValue() ? basic->toValue()->doubleValue() : doubleForKey(key.c_str());
  }
  // Both keys must be animating and move in lockstep, within 0.01 in begin time and duration and
  // with the same or no timing function, because the pair is repositioned as one coordinate.
  if (!latitude.animation || !longitude.animation) return;
  const auto& a = *latitude.animation;
  const auto& b = *longitude.animation;
  const bool sameTiming =
      (a.timingFunction() == nullptr && b.timingFunction() == nullptr) ||
      (a.timingFunction() && b.timingFunction() && *a.timingFunction() == *b.timingFunction());
  if (std::fabs(a.beginTime() - b.beginTime()) > 0.01 ||
      std::fabs(a.duration() - b.duration()) > 0.01 || !sameTiming) {
    return;
  }
  auto view = view_.lock();
  if (!view) return;
  auto presentation = presentationLayer();
  // The start, the currently presented point and the end are all moved by the owner; if it cannot
  // place any of them, the animations are left as they are.
  auto reposition = [&](KRVCoordinate c) {
    return view->repositionCoordinate(c, newFrame, oldFrame, contentsGravity);
  };
  const KRVCoordinate from = reposition({latitude.from, longitude.from});
  const KRVCoordinate current =
      reposition({presentation->valueForKey(kKRVLayerCameraLatitudeKey).doubleValue(),
                  presentation->valueForKey(kKRVLayerCameraLongitudeKey).doubleValue()});
  const KRVCoordinate to = reposition({latitude.to, longitude.to});
  if (KRVCoordinateIsInvalid(from) || KRVCoordinateIsInvalid(current) ||
      KRVCoordinateIsInvalid(to)) {
    return;
  }
  // Actions are disabled so that setValue below does not go through actionForKey and add an
  // implicit animation on top of the replacement.
  platform::TransactionScope transaction;
  platform::Transaction::setDisableActions(true);
  // Goes straight to the base addAnimation, so the replacement is neither rewritten onto the
  // shortest arc nor tagged again, and gesture state is left alone. The model value is set to the
  // new end to match it.
  auto replace = [this](const char* key, const platform::BasicAnimation& old, double newFrom,
                        double newTo) {
    auto animation = platform::BasicAnimation::withKeyPath(key);
    animation->setFromValue(Value(newFrom));
    animation->setToValue(Value(newTo));
    animation->setBeginTime(old.beginTime());
    animation->setDuration(old.duration());
    animation->setTimingFunction(old.timingFunction());
    KRVEAGLLayer::addAnimation(animation, key);
    setValue(key, Value(newTo));
  };
  replace(kKRVLayerCameraLatitudeKey, a, from.latitude, to.latitude);
  replace(kKRVLayerCameraLongitudeKey, b, from.longitude, to.longitude);
  // The next display shows the repositioned current coordinate in place of the presented one, for
  // that display only.
  oneTimeCoordinateOverride_ = current;
}
