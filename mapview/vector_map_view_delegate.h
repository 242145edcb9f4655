#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/reffed_ptr.h"
#include "labels/gl_label.h"
#include "model/coordinate.h"
#include "platform/graphics/geometry.h"
#include "vector/camera_position.h"

class KRVFeature;
class KRVIndoorBuilding;
class KRVIndoorLevel;
class KRVPyrelleRenderer;
class KRVSharedResourceCache;
class KRVVectorMapView;

// Reasons of a camera change, collected between two displayed frames.
inline constexpr uint64_t kKRVCameraChangeReasonRotate = 1;
inline constexpr uint64_t kKRVCameraChangeReasonTilt = 2;
inline constexpr uint64_t kKRVCameraChangeReasonPan = 4;
inline constexpr uint64_t kKRVCameraChangeReasonZoom = 8;

// Kinds of camera movement: an animation of a camera key, a deceleration after a gesture, a
// gesture, a zoom step.
inline constexpr int kKRVCameraMovementAnimation = 0;
inline constexpr int kKRVCameraMovementDeceleration = 1;
inline constexpr int kKRVCameraMovementGesture = 2;
inline constexpr int kKRVCameraMovementZoomStep = 3;

// What the internal map view reports to the public map view. Every method has an empty default;
// the public map view overrides what it needs.
class KRVVectorMapViewDelegate {
 public:
  virtual ~KRVVectorMapViewDelegate() = default;

  // A tapped map feature (a point of interest, a line, an area) or callout.
  virtual void vectorMapViewDidTapFeature(KRVVectorMapView& /*view*/,
                                          const std::shared_ptr<const KRVFeature>& /*feature*/) {}
  virtual void vectorMapViewDidTapCallout(KRVVectorMapView& /*view*/,
                                          const std::shared_ptr<const KRVFeature>& /*callout*/) {}
  // Optional: whether a firm press on the feature was handled; nothing when not implemented.
  virtual std::optional<bool> vectorMapViewHandleForceTouchOnFeature(
      KRVVectorMapView& /*view*/, const std::shared_ptr<const KRVFeature>& /*feature*/) {
    return std::nullopt;
  }
  virtual void vectorMapViewDidMoveFromCameraPosition(
      KRVVectorMapView& /*view*/, const krvcore::vector::CameraPosition& /*from*/,
      const krvcore::vector::CameraPosition& /*to*/, uint64_t /*reason*/) {}
  virtual void vectorMapViewMapSettled(KRVVectorMapView& /*view*/) {}
  virtual void vectorMapViewDidRotate(KRVVectorMapView& /*view*/, double /*bearing*/) {}
  virtual void vectorMapViewDidZoom(KRVVectorMapView& /*view*/, float /*zoom*/) {}
  virtual void vectorMapViewDidTilt(KRVVectorMapView& /*view*/, double /*viewingAngle*/) {}
  virtual void updateFrameRateToCurrentModeWithView(KRVVectorMapView& /*view*/) {}
  virtual void vectorMapViewGesturesWillStart(KRVVectorMapView& /*view*/) {}
  virtual void vectorMapViewGesturesDidEnd(KRVVectorMapView& /*view*/) {}
  virtual void vectorMapViewCameraMovementWillStart(KRVVectorMapView& /*view*/, int /*type*/,
                                                    uint64_t /*aggregatedTypes*/) {}
  virtual void vectorMapViewCameraMovementWillContinue(KRVVectorMapView& /*view*/, int /*type*/,
                                                       uint64_t /*aggregatedTypes*/) {}
  virtual void vectorMapViewCameraMovementDidEnd(KRVVectorMapView& /*view*/, int /*type*/,
                                                 uint64_t /*aggregatedTypes*/) {}
  virtual void vectorMapViewDidUpdateVisibleCopyrights(
      KRVVectorMapView& /*view*/, const std::vector<std::string>& /*copyrights*/,
      const std::vector<std::string>& /*imageryCopyrights*/, int /*copyrightYear*/) {}
  // The indoor focus moved: the building (or null), the previous one and the active level.
  virtual void vectorMapViewDidUpdateFocusedBuilding(
      KRVVectorMapView& /*view*/, const std::shared_ptr<KRVIndoorBuilding>& /*building*/,
      const std::shared_ptr<KRVIndoorBuilding>& /*fromBuilding*/,
      const std::shared_ptr<KRVIndoorLevel>& /*level*/) {}
  virtual void vectorMapViewDidStartLoadingTiles(KRVVectorMapView& /*view*/) {}
  virtual void vectorMapViewDidFinishLoadingTiles(KRVVectorMapView& /*view*/) {}
  virtual void vectorMapViewDidTapMyLocation(KRVVectorMapView& /*view*/,
                                             const platform::Point& /*screenCoordinate*/,
                                             KRVCoordinate /*location*/) {}
  // A finished labelling pass showed these labels for the first time or changed them.
  virtual void vectorMapViewDidShowNewLabels(
      KRVVectorMapView& /*view*/,
      const std::set<krvcore::base::reffed_ptr<krvcore::vector::GLLabel>>& /*labels*/) {}
  // Labelling became stable with no label still settling.
  virtual void vectorMapViewLabelingStable(KRVVectorMapView& /*view*/) {}
  virtual void vectorMapViewDidCreateRenderer(KRVVectorMapView& /*view*/,
                                              KRVPyrelleRenderer& /*renderer*/) {}
  // Asked at a renderer's creation when the view was given no shared resource cache.
  virtual std::shared_ptr<KRVSharedResourceCache> vectorMapViewDeferredSharedCache(
      KRVVectorMapView& /*view*/) {
    return nullptr;
  }
};
