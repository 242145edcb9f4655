#pragma once

#include <memory>
#include <string>

#include "mapview/camera_position.h"
#include "mapview/delegate_forward.h"
#include "platform/location/location_coordinate.h"

class KRVMapView;
class KRVMarker;
class KRVOverlay;

namespace platform {
class View;
}

// What a map view tells the application. Every method is optional: the map view reaches the
// delegate through a KRVDelegateForward, which sends only what the delegate's class overrides.
// All callbacks come on the main thread. Camera changes and idle reports are posted from the
// frame that produced them; everything else is raised directly by the call, touch or report
// that causes it.
class KRVMapViewDelegate {
 public:
  using Coordinate = platform::LocationCoordinate2D;

  virtual ~KRVMapViewDelegate() = default;

  // The camera starts moving: by a gesture (true) or by code or an animation (false).
  virtual void mapViewWillMove(KRVMapView& /*mapView*/, bool /*gesture*/) {}
  virtual void mapViewDidChangeCameraPosition(
      KRVMapView& /*mapView*/, const std::shared_ptr<KRVCameraPosition>& /*position*/) {}
  // The first still frame after a movement.
  virtual void mapViewIdleAtCameraPosition(
      KRVMapView& /*mapView*/, const std::shared_ptr<KRVCameraPosition>& /*position*/) {}
  virtual void mapViewDidTapAtCoordinate(KRVMapView& /*mapView*/, Coordinate /*coordinate*/) {}
  virtual void mapViewDidLongPressAtCoordinate(KRVMapView& /*mapView*/,
                                               Coordinate /*coordinate*/) {}
  // True: handled; the map neither selects the marker nor moves the camera.
  virtual bool mapViewDidTapMarker(KRVMapView& /*mapView*/,
                                   const std::shared_ptr<KRVMarker>& /*marker*/) {
    return false;
  }
  virtual void mapViewDidTapInfoWindowOfMarker(KRVMapView& /*mapView*/,
                                               const std::shared_ptr<KRVMarker>& /*marker*/) {}
  virtual void mapViewDidLongPressInfoWindowOfMarker(
      KRVMapView& /*mapView*/, const std::shared_ptr<KRVMarker>& /*marker*/) {}
  virtual void mapViewDidTapOverlay(KRVMapView& /*mapView*/,
                                    const std::shared_ptr<KRVOverlay>& /*overlay*/) {}
  virtual void mapViewDidTapPOIWithPlaceID(KRVMapView& /*mapView*/,
                                           const std::string& /*placeID*/,
                                           const std::string& /*name*/,
                                           Coordinate /*location*/) {}
  // A view with a non-empty size becomes the whole info window.
  virtual std::shared_ptr<platform::View> mapViewMarkerInfoWindow(
      KRVMapView& /*mapView*/, const std::shared_ptr<KRVMarker>& /*marker*/) {
    return nullptr;
  }
  // Asked when the previous method gave none: placed inside the default window frame.
  virtual std::shared_ptr<platform::View> mapViewMarkerInfoContents(
      KRVMapView& /*mapView*/, const std::shared_ptr<KRVMarker>& /*marker*/) {
    return nullptr;
  }
  virtual void mapViewDidCloseInfoWindowOfMarker(KRVMapView& /*mapView*/,
                                                 const std::shared_ptr<KRVMarker>& /*marker*/) {}
  virtual void mapViewDidBeginDraggingMarker(KRVMapView& /*mapView*/,
                                             const std::shared_ptr<KRVMarker>& /*marker*/) {}
  virtual void mapViewDidEndDraggingMarker(KRVMapView& /*mapView*/,
                                           const std::shared_ptr<KRVMarker>& /*marker*/) {}
  virtual void mapViewDidDragMarker(KRVMapView& /*mapView*/,
                                    const std::shared_ptr<KRVMarker>& /*marker*/) {}
  // True: handled; the map does not move to the location.
  virtual bool didTapMyLocationButtonForMapView(KRVMapView& /*mapView*/) { return false; }
  virtual void mapViewDidStartTileRendering(KRVMapView& /*mapView*/) {}
  virtual void mapViewDidFinishTileRendering(KRVMapView& /*mapView*/) {}
  virtual void mapViewSnapshotReady(KRVMapView& /*mapView*/) {}

  static constexpr auto kWillMove = KRVDelegateMethod(0, &KRVMapViewDelegate::mapViewWillMove);
  static constexpr auto kDidChangeCameraPosition =
      KRVDelegateMethod(1, &KRVMapViewDelegate::mapViewDidChangeCameraPosition);
  static constexpr auto kIdleAtCameraPosition =
      KRVDelegateMethod(2, &KRVMapViewDelegate::mapViewIdleAtCameraPosition);
  static constexpr auto kDidTapAtCoordinate =
      KRVDelegateMethod(3, &KRVMapViewDelegate::mapViewDidTapAtCoordinate);
  static constexpr auto kDidLongPressAtCoordinate =
      KRVDelegateMethod(4, &KRVMapViewDelegate::mapViewDidLongPressAtCoordinate);
  static constexpr auto kDidTapMarker =
      KRVDelegateMethod(5, &KRVMapViewDelegate::mapViewDidTapMarker);
  static constexpr auto kDidTapInfoWindowOfMarker =
      KRVDelegateMethod(6, &KRVMapViewDelegate::mapViewDidTapInfoWindowOfMarker);
  static constexpr auto kDidLongPressInfoWindowOfMarker =
      KRVDelegateMethod(7, &KRVMapViewDelegate::mapViewDidLongPressInfoWindowOfMarker);
  static constexpr auto kDidTapOverlay =
      KRVDelegateMethod(8, &KRVMapViewDelegate::mapViewDidTapOverlay);
  static constexpr auto kDidTapPOIWithPlaceID =
      KRVDelegateMethod(9, &KRVMapViewDelegate::mapViewDidTapPOIWithPlaceID);
  static constexpr auto kMarkerInfoWindow =
      KRVDelegateMethod(10, &KRVMapViewDelegate::mapViewMarkerInfoWindow);
  static constexpr auto kMarkerInfoContents =
      KRVDelegateMethod(11, &KRVMapViewDelegate::mapViewMarkerInfoContents);
  static constexpr auto kDidCloseInfoWindowOfMarker =
      KRVDelegateMethod(12, &KRVMapViewDelegate::mapViewDidCloseInfoWindowOfMarker);
  static constexpr auto kDidBeginDraggingMarker =
      KRVDelegateMethod(13, &KRVMapViewDelegate::mapViewDidBeginDraggingMarker);
  static constexpr auto kDidEndDraggingMarker =
      KRVDelegateMethod(14, &KRVMapViewDelegate::mapViewDidEndDraggingMarker);
  static constexpr auto kDidDragMarker =
      KRVDelegateMethod(15, &KRVMapViewDelegate::mapViewDidDragMarker);
  static constexpr auto kDidTapMyLocationButton =
      KRVDelegateMethod(16, &KRVMapViewDelegate::didTapMyLocationButtonForMapView);
  static constexpr auto kDidStartTileRendering =
      KRVDelegateMethod(17, &KRVMapViewDelegate::mapViewDidStartTileRendering);
  static constexpr auto kDidFinishTileRendering =
      KRVDelegateMethod(18, &KRVMapViewDelegate::mapViewDidFinishTileRendering);
  static constexpr auto kSnapshotReady =
      KRVDelegateMethod(19, &KRVMapViewDelegate::mapViewSnapshotReady);

  template <class D>
  static KRVDelegateMethodSet implementedMethods() {
    return KRVDelegateMethodSet()
        .with(kWillMove, KRV_DELEGATE_IMPLEMENTS(D, kWillMove, mapViewWillMove))
        .with(kDidChangeCameraPosition, KRV_DELEGATE_IMPLEMENTS(D, kDidChangeCameraPosition,
                                                                mapViewDidChangeCameraPosition))
        .with(kIdleAtCameraPosition,
              KRV_DELEGATE_IMPLEMENTS(D, kIdleAtCameraPosition, mapViewIdleAtCameraPosition))
        .with(kDidTapAtCoordinate,
              KRV_DELEGATE_IMPLEMENTS(D, kDidTapAtCoordinate, mapViewDidTapAtCoordinate))
        .with(kDidLongPressAtCoordinate, KRV_DELEGATE_IMPLEMENTS(D, kDidLongPressAtCoordinate,
                                                                 mapViewDidLongPressAtCoordinate))
        .with(kDidTapMarker, KRV_DELEGATE_IMPLEMENTS(D, kDidTapMarker, mapViewDidTapMarker))
        .with(kDidTapInfoWindowOfMarker,
              KRV_DELEGATE_IMPLEMENTS(D, kDidTapInfoWindowOfMarker,
                                      mapViewDidTapInfoWindowOfMarker))
        .with(kDidLongPressInfoWindowOfMarker,
              KRV_DELEGATE_IMPLEMENTS(D, kDidLongPressInfoWindowOfMarker,
                                      mapViewDidLongPressInfoWindowOfMarker))
        .with(kDidTapOverlay, KRV_DELEGATE_IMPLEMENTS(D, kDidTapOverlay, mapViewDidTapOverlay))
        .with(kDidTapPOIWithPlaceID,
              KRV_DELEGATE_IMPLEMENTS(D, kDidTapPOIWithPlaceID, mapViewDidTapPOIWithPlaceID))
        .with(kMarkerInfoWindow,
              KRV_DELEGATE_IMPLEMENTS(D, kMarkerInfoWindow, mapViewMarkerInfoWindow))
        .with(kMarkerInfoContents,
              KRV_DELEGATE_IMPLEMENTS(D, kMarkerInfoContents, mapViewMarkerInfoContents))
        .with(kDidCloseInfoWindowOfMarker,
              KRV_DELEGATE_IMPLEMENTS(D, kDidCloseInfoWindowOfMarker,
                                      mapViewDidCloseInfoWindowOfMarker))
        .with(kDidBeginDraggingMarker, KRV_DELEGATE_IMPLEMENTS(D, kDidBeginDraggingMarker,
                                                               mapViewDidBeginDraggingMarker))
        .with(kDidEndDraggingMarker,
              KRV_DELEGATE_IMPLEMENTS(D, kDidEndDraggingMarker, mapViewDidEndDraggingMarker))
        .with(kDidDragMarker, KRV_DELEGATE_IMPLEMENTS(D, kDidDragMarker, mapViewDidDragMarker))
        .with(kDidTapMyLocationButton, KRV_DELEGATE_IMPLEMENTS(D, kDidTapMyLocationButton,
                                                               didTapMyLocationButtonForMapView))
        .with(kDidStartTileRendering,
              KRV_DELEGATE_IMPLEMENTS(D, kDidStartTileRendering, mapViewDidStartTileRendering))
        .with(kDidFinishTileRendering,
              KRV_DELEGATE_IMPLEMENTS(D, kDidFinishTileRendering, mapViewDidFinishTileRendering))
        .with(kSnapshotReady, KRV_DELEGATE_IMPLEMENTS(D, kSnapshotReady, mapViewSnapshotReady));
  }
};

// The second protocol a map view's delegate may adopt: points of interest by their feature id,
// raised just before mapViewDidTapPOIWithPlaceID.
class KRVMapViewOrvaneDelegate {
 public:
  using Coordinate = platform::LocationCoordinate2D;

  virtual ~KRVMapViewOrvaneDelegate() = default;

  virtual void mapViewDidTapPOIWithID(KRVMapView& /*mapView*/, const std::string& /*featureID*/,
                                      const std::string& /*name*/, Coordinate /*location*/) {}

  static constexpr auto kDidTapPOIWithID =
      KRVDelegateMethod(0, &KRVMapViewOrvaneDelegate::mapViewDidTapPOIWithID);

  template <class D>
  static KRVDelegateMethodSet implementedMethods() {
    return KRVDelegateMethodSet().with(
        kDidTapPOIWithID, KRV_DELEGATE_IMPLEMENTS(D, kDidTapPOIWithID, mapViewDidTapPOIWithID));
  }
};

using KRVMapViewDelegateForward =
    KRVDelegateForward<KRVMapViewDelegate, KRVMapViewOrvaneDelegate>;
