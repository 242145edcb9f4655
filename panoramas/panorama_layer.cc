/*
 * Forwards the four camera keys of the public panorama layer to a wrapped layer, converting angles
 * from degrees to radians on the way out (wrapValue) and back on the way in (unwrapValue). The
 * typed getters and setters go through wrappedValueForKey and wrappedSetValue, and the test shows
 * their values reaching the wrapped layer converted.
 */
#include "panoramas/panorama_layer.h"

#include "panoramas/panorama_camera.h"

const std::set<std::string>& kKRVPanoramaLayerPropertyKeys() {
  // Built once, on the first call, and shared by every layer and by propertiesToForward.
  static const std::set<std::string> keys = {kKRVLayerPanoramaHeadingKey, kKRVLayerPanoramaPitchKey,
                                             kKRVLayerPanoramaFOVKey, kKRVLayerPanoramaZoomKey};
  return keys;
}

namespace {

// Angles cross between the layers as single-precision numbers times the given factor; the zoom
// factor and missing values pass unchanged.
platform::Value Convert(const platform::Value& value, const std::string& key, float factor) {
  // Zoom is a plain factor, and a null value has no number to convert.
  if (value.isNull() || key == kKRVLayerPanoramaZoomKey) return value;
  // The value is narrowed to float before scaling, so 45 degrees goes out as about 0.7853982 and
  // comes back only to within float precision.
  return platform::Value(
      static_cast<double>(static_cast<float>(value.doubleValue()) * factor));
}

}  // namespace

KRVPanoramaLayer::KRVPanoramaLayer() : KRVCALayer(kKRVPanoramaLayerPropertyKeys()) {}

std::shared_ptr<platform::Layer> KRVPanoramaLayer::makePresentationCopy() const {
  // The copy is made as a KRVPanoramaLayer so the presentation layer keeps the same conversions.
  return std::make_shared<KRVPanoramaLayer>(*this, PresentationCopy{});
}

platform::Value KRVPanoramaLayer::wrapValue(const platform::Value& value,
                                            const std::string& key) const {
  return Convert(value, key, KRVPanoramaCamera::kRadiansPerDegree);
}

platform::Value KRVPanoramaLayer::unwrapValue(const platform::Value& value,
                                              const std::string& key) const {
  return Convert(value, key, KRVPanoramaCamera::kDegreesPerRadian);
}

double KRVPanoramaLayer::cameraHeading() const {
  return wrappedValueForKey(kKRVLayerPanoramaHeadingKey).doubleValue();
}
void KRVPanoramaLayer::setCameraHeading(double heading) {
  wrappedSetValue(kKRVLayerPanoramaHeadingKey, platform::Value(heading));
}
double KRVPanoramaLayer::cameraPitch() const {
  return wrappedValueForKey(kKRVLayerPanoramaPitchKey).doubleValue();
}
void KRVPanoramaLayer::setCameraPitch(double pitch) {
  wrappedSetValue(kKRVLayerPanoramaPitchKey, platform::Value(pitch));
}
double KRVPanoramaLayer::cameraFOV() const {
  return wrappedValueForKey(kKRVLayerPanoramaFOVKey).doubleValue();
}
void KRVPanoramaLayer::setCameraFOV(double FOV) {
  wrappedSetValue(kKRVLayerPanoramaFOVKey, platform::Value(FOV));
}
float KRVPanoramaLayer::cameraZoom() const {
  // Zoom travels as a double across the layers and is narrowed here.
  return static_cast<float>(wrappedValueForKey(kKRVLayerPanoramaZoomKey).doubleValue());
}
void KRVPanoramaLayer::setCameraZoom(float zoom) {
  wrappedSetValue(kKRVLayerPanoramaZoomKey, platform::Value(static_cast<double>(zoom)));
}
