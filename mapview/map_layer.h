#pragma once

#include <memory>
#include <string>

#include "mapview/ca_layer.h"

// The layer of the public map view. It forwards the five camera gesture keys to the internal
// map view, whose own key setters normalise a value before they write it to the inner layer; an
// application can so animate the map with plain animations of this layer's keys.
class KRVMapLayer : public KRVCALayer {
 public:
  static std::shared_ptr<KRVMapLayer> create() { return std::make_shared<KRVMapLayer>(); }

  KRVMapLayer();
  KRVMapLayer(const KRVMapLayer& other, PresentationCopy) : KRVCALayer(other, PresentationCopy{}) {}

  std::shared_ptr<platform::Layer> makePresentationCopy() const override;
  bool assignToDelegate() const override { return true; }

  double cameraLatitude() const;
  void setCameraLatitude(double latitude);
  double cameraLongitude() const;
  void setCameraLongitude(double longitude);
  double cameraBearing() const;
  void setCameraBearing(double bearing);
  float cameraZoomLevel() const;
  void setCameraZoomLevel(float zoom);
  double cameraViewingAngle() const;
  void setCameraViewingAngle(double angle);

  // Counts a map snapshot before drawing.
  void renderInContext(platform::BitmapContext& context) const override;

 protected:
  void assignValueToDelegate(platform::LayerDelegate& delegate, const std::string& key,
                             const platform::Value& value) override;
};
