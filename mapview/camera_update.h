#pragma once

#include <functional>
#include <memory>

#include "mapview/camera_position.h"
#include "mapview/coordinate_bounds.h"
#include "platform/graphics/geometry.h"
#include "platform/location/location_coordinate.h"

class KRVMapView;

// A camera change described relative to the map's state: a function from the current camera
// and the map view to the new camera. It is evaluated only when the map view applies it, so one
// update can be applied again and again, each time to the state of that moment. Every result
// is a KRVCameraPosition and therefore clamped.
class KRVCameraUpdate {
 public:
  using Coordinate = platform::LocationCoordinate2D;
  using Action = std::function<std::shared_ptr<KRVCameraPosition>(
      const std::shared_ptr<KRVCameraPosition>& camera, KRVMapView& map)>;

  explicit KRVCameraUpdate(Action action) : action_(std::move(action)) {}
  static std::shared_ptr<KRVCameraUpdate> updateWithAction(Action action);

  // The action's answer for the camera on the map. Without a current camera the relative
  // updates have nothing to work from and answer none.
  std::shared_ptr<KRVCameraPosition> applyToCamera(const std::shared_ptr<KRVCameraPosition>& camera,
                                                   KRVMapView& map) const;

  static std::shared_ptr<KRVCameraUpdate> zoomIn();
  static std::shared_ptr<KRVCameraUpdate> zoomOut();
  static std::shared_ptr<KRVCameraUpdate> zoomTo(float zoom);
  static std::shared_ptr<KRVCameraUpdate> zoomBy(float delta);
  static std::shared_ptr<KRVCameraUpdate> setTarget(Coordinate target);
  static std::shared_ptr<KRVCameraUpdate> setTarget(Coordinate target, float zoom);
  static std::shared_ptr<KRVCameraUpdate> setCamera(std::shared_ptr<KRVCameraPosition> camera);
  // Positive dx moves the content left (the camera right), positive dy moves it up. A scroll
  // whose moved point shows sky, or that is no finite distance, leaves the camera where it is.
  static std::shared_ptr<KRVCameraUpdate> scrollByX(double dx, double dy);
  // The coordinate under the point stays (to first order) under the point; where the point
  // shows sky the zoom is about the target.
  static std::shared_ptr<KRVCameraUpdate> zoomBy(float delta, platform::Point point);
  // 32 points of padding on every side.
  static std::shared_ptr<KRVCameraUpdate> fitBounds(std::shared_ptr<KRVCoordinateBounds> bounds);
  static std::shared_ptr<KRVCameraUpdate> fitBounds(std::shared_ptr<KRVCoordinateBounds> bounds,
                                                    double padding);
  static std::shared_ptr<KRVCameraUpdate> fitBounds(std::shared_ptr<KRVCoordinateBounds> bounds,
                                                    platform::EdgeInsets insets);

 private:
  Action action_;
};
