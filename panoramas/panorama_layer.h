#pragma once

#include <memory>
#include <set>
#include <string>

#include "mapview/ca_layer.h"

inline constexpr const char kKRVLayerPanoramaHeadingKey[] = "cameraHeading";
inline constexpr const char kKRVLayerPanoramaPitchKey[] = "cameraPitch";
inline constexpr const char kKRVLayerPanoramaFOVKey[] = "cameraFOV";
inline constexpr const char kKRVLayerPanoramaZoomKey[] = "cameraZoom";

// The four animatable camera keys, shared with the panorama GL view's layer.
const std::set<std::string>& kKRVPanoramaLayerPropertyKeys();

// The public panorama view's layer: its camera keys go to the GL view's layer, in degrees here
// and radians there (the zoom factor unchanged), through a single-precision conversion each way.
class KRVPanoramaLayer : public KRVCALayer {
 public:
  KRVPanoramaLayer();
  KRVPanoramaLayer(const KRVPanoramaLayer& other, PresentationCopy)
      : KRVCALayer(other, PresentationCopy{}) {}

  static const std::set<std::string>& propertiesToForward() { return kKRVPanoramaLayerPropertyKeys(); }
  std::shared_ptr<platform::Layer> makePresentationCopy() const override;

  double cameraHeading() const;
  void setCameraHeading(double heading);
  double cameraPitch() const;
  void setCameraPitch(double pitch);
  double cameraFOV() const;
  void setCameraFOV(double FOV);
  float cameraZoom() const;
  void setCameraZoom(float zoom);

 protected:
  platform::Value wrapValue(const platform::Value& value, const std::string& key) const override;
  platform::Value unwrapValue(const platform::Value& value, const std::string& key) const override;
};
