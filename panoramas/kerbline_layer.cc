/*
 * Maps the panorama camera onto four animatable layer keys and back. The model layer serves
 * defaults, display triggers and implicit animations for those keys. Its presentation copy is a
 * plain platform layer, so it needs its own overrides to do the same. Adding a camera animation
 * resets the view's gesture state, heading animations get their angles rewritten by the bearing
 * helper, and display on the model layer asks the view to update its camera. PositionOfLayer and
 * setCameraPosition convert between the key values and a CameraPosition, keeping the stored
 * heading wrapped.
 */
#include "panoramas/kerbline_layer.h"

#include "mapview/camera_animation_options.h"
#include "mapview/shortest_arc.h"
#include "panoramas/kerbline_angles.h"
#include "panoramas/kerbline_view.h"
#include "panoramas/panorama_layer.h"
#include "platform/animation/transaction.h"

using krvcore::kerbline::CameraPosition;
using krvcore::kerbline::WrapKerblineYaw;
using platform::Value;

namespace {

// A default-constructed CameraPosition supplies the field of view and zoom defaults, and other
// camera keys default to 0; a null Value tells the caller to fall back to its base class.
Value DefaultForKey(const std::string& key) {
  const CameraPosition defaults;
  if (key == kKRVLayerPanoramaFOVKey) return Value(static_cast<double>(defaults.max_fov()));
  if (key == kKRVLayerPanoramaZoomKey) return Value(static_cast<double>(defaults.zoom_factor()));
  if (KRVKerblineLayer::IsCameraKey(key)) return Value(0.0);
  return Value();
}

// The presentation copy: the model's values with the same class-level defaults.
class KRVKerblineLayerPresentation : public platform::Layer {
 public:
  explicit KRVKerblineLayerPresentation(const platform::Layer& model)
      : platform::Layer(model, PresentationCopy{}) {}

  bool needsDisplayForKey(const std::string& key) const override {
    return KRVKerblineLayer::IsCameraKey(key) || platform::Layer::needsDisplayForKey(key);
  }
  Value defaultValueForKey(const std::string& key) const override {
    Value value = DefaultForKey(key);
    return value.isNull() ? platform::Layer::defaultValueForKey(key) : value;
  }
};

float FloatForKey(const platform::Layer& layer, const char* key) {
  return static_cast<float>(layer.valueForKey(key).doubleValue());
}

}  // namespace

// The camera keys are exactly the panorama layer's property keys.
bool KRVKerblineLayer::IsCameraKey(const std::string& key) {
  return kKRVPanoramaLayerPropertyKeys().count(key) != 0;
}

std::shared_ptr<platform::Layer> KRVKerblineLayer::makePresentationCopy() const {
  return std::make_shared<KRVKerblineLayerPresentation>(*this);
}

bool KRVKerblineLayer::needsDisplayForKey(const std::string& key) const {
  return IsCameraKey(key) || KRVEAGLLayer::needsDisplayForKey(key);
}

Value KRVKerblineLayer::defaultValueForKey(const std::string& key) const {
  Value value = DefaultForKey(key);
  return value.isNull() ? KRVEAGLLayer::defaultValueForKey(key) : value;
}

std::shared_ptr<platform::Animation> KRVKerblineLayer::actionForKey(const std::string& key) {
  if (auto action = KRVEAGLLayer::actionForKey(key)) return action;
  if (!IsCameraKey(key)) return nullptr;
  auto animation = platform::BasicAnimation::withKeyPath(key);
  // The animation starts from the presented value, so an animation in flight continues from where
  // it is shown.
  animation->setFromValue(presentationLayer()->valueForKey(key));
  // The duration follows the current transaction, scaled by the drag coefficient.
  animation->setDuration(platform::Transaction::animationDuration() *
                         KRVAnimationDragCoefficient());
  animation->setTimingFunction(platform::Transaction::animationTimingFunction());
  KRVAnimationSetPerformanceMode(*animation, KRVTransactionPerformanceMode());
  return animation;
}

void KRVKerblineLayer::addAnimation(const std::shared_ptr<platform::Animation>& animation,
                                    const std::string& key) {
  // A null animation goes straight to the base class, skipping the heading and gesture handling.
  if (!animation) {
    KRVEAGLLayer::addAnimation(animation, key);  // raises
    return;
  }
  // The heading rewrite below works on the object from copy(), and that object is what gets added.
  auto added = animation->copy();
  if (key == kKRVLayerPanoramaHeadingKey) {
    if (auto* basic = dynamic_cast<platform::BasicAnimation*>(added.get())) {
      // A missing target falls back to the model's current heading, and a missing start falls back
      // to the target. With no values at all, the animation runs from the current heading to
      // itself.
      const double to = basic->toValue() ? basic->toValue()->doubleValue()
                                         : valueForKey(key).doubleValue();
      const double from = basic->fromValue() ? basic->fromValue()->doubleValue() : to;
      KRVSetBearingRadiansAnimationAnglesForAngles(*basic, from, to);
    }
  }
  if (IsCameraKey(key)) {
    if (auto view = view_.lock()) view->resetGestureState();
  }
  KRVEAGLLayer::addAnimation(added, key);
}

void KRVKerblineLayer::display() {
  // Presentation copies never drive the view; only the model layer updates the camera.
  if (isPresentationCopy()) return;
  if (auto view = view_.lock()) view->updateCamera();
}

CameraPosition KRVKerblineLayer::PositionOfLayer(const platform::Layer& layer, float width,
                                                 float height) {
  CameraPosition position(FloatForKey(layer, kKRVLayerPanoramaFOVKey),
                          WrapKerblineYaw(FloatForKey(layer, kKRVLayerPanoramaHeadingKey)),
                          FloatForKey(layer, kKRVLayerPanoramaPitchKey),
                          FloatForKey(layer, kKRVLayerPanoramaZoomKey));
  position.UpdateVerticalFov(width, height);
  return position;
}

CameraPosition KRVKerblineLayer::cameraPosition() const {
  auto view = view_.lock();
  // Without a view the bounds are zero-sized.
  const platform::Rect bounds = view ? view->bounds() : platform::Rect{};
  return PositionOfLayer(*this, static_cast<float>(bounds.size.width),
                         static_cast<float>(bounds.size.height));
}

void KRVKerblineLayer::setCameraPosition(const CameraPosition& position) {
  setValue(kKRVLayerPanoramaFOVKey, Value(static_cast<double>(position.max_fov())));
  // The heading is stored wrapped into [0, 2π), so −π/2 is written as 3π/2.
  setValue(kKRVLayerPanoramaHeadingKey, Value(static_cast<double>(WrapKerblineYaw(position.yaw()))));
  setValue(kKRVLayerPanoramaPitchKey, Value(static_cast<double>(position.pitch())));
  setValue(kKRVLayerPanoramaZoomKey, Value(static_cast<double>(position.zoom_factor())));
}
