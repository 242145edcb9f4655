#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "model/coordinate.h"
#include "platform/animation/layer.h"

// The marker layer's own keys; "opacity" is the layer's own opacity.
inline constexpr const char kKRVMarkerLayerLatitudeKey[] = "latitude";
inline constexpr const char kKRVMarkerLayerLongitudeKey[] = "longitude";
inline constexpr const char kKRVMarkerLayerRotationKey[] = "rotation";
inline constexpr const char kKRVMarkerLayerOpacityKey[] = "opacity";

// Animations shorter than this may show their end state for a frame before they start; for this
// long after an animation is added a display that would show nothing new is skipped.
inline constexpr double kKRVMarkerLayerNoFlickWindow = 0.05;

// The layer that keeps a marker's position (degrees), rotation (degrees) and opacity, so that an
// application animates a marker like any layer. The layer displays whenever one of these changes
// and on every frame while one animates; its display goes to its delegate (the marker), which
// hands the marker to its map at the presented values. Implicit animations need the layer to be
// in a layer tree. Main thread.
class KRVMarkerLayer : public platform::Layer {
 public:
  static std::shared_ptr<KRVMarkerLayer> create() { return std::make_shared<KRVMarkerLayer>(); }
  static bool isMarkerLayerKey(std::string_view key);

  KRVMarkerLayer() = default;
  KRVMarkerLayer(const KRVMarkerLayer& other, PresentationCopy);

  std::shared_ptr<platform::Layer> makePresentationCopy() const override;
  bool needsDisplayForKey(const std::string& key) const override;
  // A change of an own key is followed by a display even when no animation runs.
  void setValue(const std::string& key, platform::Value value) override;
  // The inherited action; otherwise, in a layer tree and for an own key, an animation from the
  // presented value over the transaction's duration.
  std::shared_ptr<platform::Animation> actionForKey(const std::string& key) override;
  // Fills a basic animation's ends from the layer, turns rotations and longitudes the shorter way
  // round, and opens the no-flick window.
  void addAnimation(const std::shared_ptr<platform::Animation>& animation,
                    const std::string& key) override;
  // Skipped while the no-flick window is open and the layer presents exactly its model values.
  void display() override;

  double latitude() const { return valueForKey(kKRVMarkerLayerLatitudeKey).doubleValue(); }
  double longitude() const { return valueForKey(kKRVMarkerLayerLongitudeKey).doubleValue(); }
  double rotation() const { return valueForKey(kKRVMarkerLayerRotationKey).doubleValue(); }
  void setLatitude(double latitude);
  void setLongitude(double longitude);
  void setRotation(double rotation);
  // The position with the longitude brought into [-180, 180).
  KRVCoordinate coord() const;
  // Latitude, longitude, rotation and opacity all exactly equal.
  bool equalsLayer(const platform::Layer& other) const;

  double noFlickCheckBefore() const { return noFlickCheckBefore_; }
  double noFlickCheckAfter() const { return noFlickCheckAfter_; }

 private:
  double noFlickCheckBefore_ = 0;
  double noFlickCheckAfter_ = 0;
};

// Degrees brought into [-180, 180), and [0, 360); values already there are returned unchanged.
double KRVMarkerWrapLongitude(double longitude);
double KRVMarkerWrapRotation(double rotation);
