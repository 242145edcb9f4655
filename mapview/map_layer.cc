/*
 * Implements the public map layer. The five camera accessors store doubles under the layer's own
 * keys, and assignValueToDelegate carries each forwarded key's value to the matching setter of the
 * internal map view. The constructor takes the forwarded key set from KRVLayerCameraGestureKeys,
 * and drawing records a usage event before the base layer draws.
 */
#include "mapview/map_layer.h"

#include <set>

#include "mapview/api_event_sink.h"
#include "mapview/vector_map_layer.h"
#include "mapview/vector_map_view.h"

namespace {

// The usage event of a map snapshot.
constexpr char kSnapshotEventCode[] = "Sn";
// Recorded together, once for each renderInContext call.
constexpr int kSnapshotEventNumber = 2000;

// Copies the gesture key list into the set that KRVCALayer takes as the keys it forwards; the
// tests expect five.
std::set<std::string> CameraGestureKeys() {
  const auto& keys = KRVLayerCameraGestureKeys();
  return {keys.begin(), keys.end()};
}

}  // namespace

KRVMapLayer::KRVMapLayer() : KRVCALayer(CameraGestureKeys()) {}

// Keeps the KRVMapLayer type in presentation copies, so forwarded keys read through a copy give
// presented values.
std::shared_ptr<platform::Layer> KRVMapLayer::makePresentationCopy() const {
  return std::make_shared<KRVMapLayer>(*this, PresentationCopy{});
}

void KRVMapLayer::assignValueToDelegate(platform::LayerDelegate& delegate,
                                        const std::string& key, const platform::Value& value) {
  // Any delegate other than the internal map view is ignored, and keys outside the five fall
  // through with no effect. Every value is read as a double, with zoom narrowed to float.
  auto* view = dynamic_cast<KRVVectorMapView*>(&delegate);
  if (view == nullptr) return;
  const double v = value.doubleValue();
  if (key == kKRVLayerCameraLatitudeKey) {
    view->setCameraLatitude(v);
  } else if (key == kKRVLayerCameraLongitudeKey) {
    view->setCameraLongitude(v);
  } else if (key == kKRVLayerCameraBearingKey) {
    view->setCameraBearing(v);
  } else if (key == kKRVLayerCameraZoomLevelKey) {
    view->setCameraZoomLevel(static_cast<float>(v));
  } else if (key == kKRVLayerCameraViewingAngleKey) {
    view->setCameraViewingAngle(v);
  }
}

double KRVMapLayer::cameraLatitude() const {
  return valueForKey(kKRVLayerCameraLatitudeKey).doubleValue();
}
void KRVMapLayer::setCameraLatitude(double v) {
  setValue(kKRVLayerCameraLatitudeKey, platform::Value(v));
}
double KRVMapLayer::cameraLongitude() const {
  return valueForKey(kKRVLayerCameraLongitudeKey).doubleValue();
}
void KRVMapLayer::setCameraLongitude(double v) {
  setValue(kKRVLayerCameraLongitudeKey, platform::Value(v));
}
double KRVMapLayer::cameraBearing() const {
  return valueForKey(kKRVLayerCameraBearingKey).doubleValue();
}
void KRVMapLayer::setCameraBearing(double v) {
  setValue(kKRVLayerCameraBearingKey, platform::Value(v));
}
float KRVMapLayer::cameraZoomLevel() const {
  return static_cast<float>(valueForKey(kKRVLayerCameraZoomLevelKey).doubleValue());
}
void KRVMapLayer::setCameraZoomLevel(float v) {
  setValue(kKRVLayerCameraZoomLevelKey, platform::Value(static_cast<double>(v)));
}
double KRVMapLayer::cameraViewingAngle() const {
  return valueForKey(kKRVLayerCameraViewingAngleKey).doubleValue();
}
void KRVMapLayer::setCameraViewingAngle(double v) {
  setValue(kKRVLayerCameraViewingAngleKey, platform::Value(v));
}

// The event is recorded before the base draw, so it is counted even when a sublayer throws.
void KRVMapLayer::renderInContext(platform::BitmapContext& context) const {
  KRVRecordAPIEvent(kSnapshotEventCode, kSnapshotEventNumber);
  KRVCALayer::renderInContext(context);
}
