/*
 * Drives the map view's camera. Public set and animate calls drop values that are not finite,
 * write the zoom and then the bearing, angle and target into the map layer, and record an SDK
 * event. Callbacks from the inner vector map view move a shared camera state between idle, moving
 * and moving by gesture, and will-move is raised only when that state changes. Change reports
 * replace camera_ and go to the delegate, while idle is reported only when no camera movement is
 * masking it. Queries build projections and fitting cameras from camera_, the view's bounds and
 * padding_.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "mapview/camera_update.h"
#include "mapview/map_layer.h"
#include "mapview/map_view.h"
#include "mapview/ui_settings.h"
#include "mapview/zoom_limits.h"
#include "base/internal_report.h"
#include "model/point_2d.h"
#include "platform/animation/transaction.h"
#include "platform/foundation/exception.h"
#include "renderer/render_target.h"

namespace {

// World units across the world, and per point at zoom 0 (256 points wide) as a power of two.
constexpr double kWorldSize = 1073741824.0;  // 2^30
// 2^30 units over 2^8 points at zoom 0 gives 2^22 units per point, and each zoom level halves it:
// at zoom z it is 2^(22 − z), so zoom 6 gives 65536 units per point.
constexpr double kWorldUnitsPerPointExponent = 22;

// Values that are not finite (NaN, infinities) are never taken into the camera: one would stay
// in the reported camera and the drawn frame for good. Each call that brings one is reported
// once, and the value keeps the map's current one.
void ReportNonFinite(const char* what) {
  KRV_REPORT_ERROR_INTERNAL("Ignoring a camera %s that is not a finite number", what);
}

// The camera with each value that is not finite taken from the current camera (or left at 0
// when there is none); the camera itself when all are finite.
std::shared_ptr<KRVCameraPosition> FiniteCamera(const std::shared_ptr<KRVCameraPosition>& camera,
                                                const std::shared_ptr<KRVCameraPosition>& current) {
  // A null camera passes through untouched; callers treat it as zeros or skip it.
  if (!camera) return camera;
  const platform::LocationCoordinate2D target = camera->target();
  const bool targetFinite = std::isfinite(target.latitude) && std::isfinite(target.longitude);
  const bool zoomFinite = std::isfinite(camera->zoom());
  const bool bearingFinite = std::isfinite(camera->bearing());
  const bool angleFinite = std::isfinite(camera->viewingAngle());
  // When everything is finite the same pointer comes back, so the usual path builds nothing new.
  if (targetFinite && zoomFinite && bearingFinite && angleFinite) return camera;
  ReportNonFinite("position");
  // The target is replaced as a pair. With camera (NaN, 20) at zoom 7 and a current camera at (10,
  // 20) zoom 6, the result is (10, 20) at zoom 7.
  const KRVCameraPosition fallback =
      current ? *current : KRVCameraPosition(platform::LocationCoordinate2D{0, 0}, 0, 0, 0);
  return KRVCameraPosition::cameraWithTarget(
      targetFinite ? target : fallback.target(), zoomFinite ? camera->zoom() : fallback.zoom(),
      bearingFinite ? camera->bearing() : fallback.bearing(),
      angleFinite ? camera->viewingAngle() : fallback.viewingAngle());
}

}  // namespace

// --- Setting and animating.

void KRVMapView::setCamera(const std::shared_ptr<KRVCameraPosition>& requested) {
  RequireMainThread();
  // Filtered against camera_ first, so the layer and camera_ both receive the same finite values.
  const std::shared_ptr<KRVCameraPosition> camera = FiniteCamera(requested, camera_);
  {
    // Actions are disabled only inside this scope, so the layer takes the new values without an
    // implicit animation.
    platform::TransactionScope scope;
    platform::Transaction::setDisableActions(true);
    animateToCameraPosition(camera);
  }
  // camera_ is set here rather than waiting for the inner view's report, so the settings see the
  // new position at once.
  internalSetCamera(camera);
  if (settings_ && camera_) settings_->didMoveToCameraPosition(*camera_);
  // The inner view reports a changed position (and so will-move) before this returns.
  mapView_->layerDidUpdateCameraPosition();
}

void KRVMapView::internalSetCamera(const std::shared_ptr<KRVCameraPosition>& camera) {
  camera_ = camera ? camera->copy() : nullptr;
}

void KRVMapView::moveCamera(const KRVCameraUpdate& update) {
  // A null result from the update leaves the map untouched and records no event.
  auto camera = update.applyToCamera(camera_, *this);
  if (camera) setCamera(camera);
}

void KRVMapView::animateToCameraPosition(const std::shared_ptr<KRVCameraPosition>& requested) {
  // Filtered again because this is also a public entry point that does not pass through setCamera.
  const std::shared_ptr<KRVCameraPosition> camera = FiniteCamera(requested, camera_);
  // The zoom goes in first: the inner view limits the viewing angle by the zoom it holds when
  // the angle arrives, and that must be this camera's zoom, not the one the map is leaving.
  mapLayer().setCameraZoomLevel(camera ? camera->zoom() : 0.0f);
  // Bearing and viewing angle go in one setValuesForKeys call; a null camera writes zeros for
  // both.
  std::map<std::string, platform::Value> values;
  values[kKRVLayerCameraBearingKey] = platform::Value(camera ? camera->bearing() : 0.0);
  values[kKRVLayerCameraViewingAngleKey] = platform::Value(camera ? camera->viewingAngle() : 0.0);
  // An invalid target is left out, so the map keeps its current latitude and longitude.
  if (camera && platform::LocationCoordinate2DIsValid(camera->target())) {
    values[kKRVLayerCameraLatitudeKey] = platform::Value(camera->target().latitude);
    values[kKRVLayerCameraLongitudeKey] = platform::Value(camera->target().longitude);
  }
  mapLayer().setValuesForKeys(values);
  reportCameraEvent();
}

void KRVMapView::animateToLocation(Coordinate location) {
  // A coordinate that is not finite is reported and dropped, while a finite but invalid one is
  // skipped without a report; the event is recorded either way.
  if (!std::isfinite(location.latitude) || !std::isfinite(location.longitude)) {
    ReportNonFinite("target");
  } else if (platform::LocationCoordinate2DIsValid(location)) {
    mapLayer().setCameraLatitude(location.latitude);
    mapLayer().setCameraLongitude(location.longitude);
  }
  reportCameraEvent();
}

// Like the other single-value animate calls below: a value that is not finite is reported and the
// layer keeps its current one, but the event is still counted.
void KRVMapView::animateToZoom(float zoom) {
  if (std::isfinite(zoom)) {
    mapLayer().setCameraZoomLevel(zoom);
  } else {
    ReportNonFinite("zoom");
  }
  reportCameraEvent();
}

void KRVMapView::animateToBearing(double bearing) {
  if (std::isfinite(bearing)) {
    mapLayer().setCameraBearing(bearing);
  } else {
    ReportNonFinite("bearing");
  }
  reportCameraEvent();
}

void KRVMapView::animateToViewingAngle(double viewingAngle) {
  if (std::isfinite(viewingAngle)) {
    mapLayer().setCameraViewingAngle(viewingAngle);
  } else {
    ReportNonFinite("viewing angle");
  }
  reportCameraEvent();
}

void KRVMapView::animateWithCameraUpdate(const KRVCameraUpdate& update) {
  auto camera = update.applyToCamera(camera_, *this);
  // When the update yields null, only the one event below is recorded; otherwise
  // animateToCameraPosition records one as well.
  if (camera) animateToCameraPosition(camera);
  // Counted again here, as the servers have always received it.
  reportCameraEvent();
}

void KRVMapView::reportCameraEvent() const {
  // Picks the animate event when the current transaction will animate, and the move event
  // otherwise.
  KRVRecordSDKEvent(platform::Transaction::willAnimate() ? kKRVSDKEventMapAnimateCamera
                                                         : kKRVSDKEventMapMoveCamera);
}

void KRVMapView::didTapCompassButton() {
  // Outside a transaction of its own, so the layer's implicit action turns the map to north.
  mapLayer().setCameraBearing(0);
}

// --- Camera reports and callbacks.

bool KRVMapView::updateToCameraState(int8_t state) {
  // True only on a real change, so will-move is raised once per change of state and not on every
  // frame of a movement.
  if (cameraState_ == state) return false;
  cameraState_ = state;
  return true;
}

void KRVMapView::raiseWillMove(bool gesture) {
  // The snapshot is marked not ready before the delegate hears of the move.
  markSnapshotNotReady();
  if (forward_) forward_->send(KRVMapViewDelegate::kWillMove, *this, gesture);
}

void KRVMapView::updateWithCamera(const std::shared_ptr<KRVCameraPosition>& camera) {
  // Null and unchanged positions are ignored, so the delegate hears only of real changes.
  if (!camera || (camera_ && camera->isEqual(*camera_))) return;
  // A change during a gesture enters the gesture state, raising will-move(true) only on entry.
  if (duringGesture_ && updateToCameraState(kKRVCameraStateMovingByGesture)) raiseWillMove(true);
  internalSetCamera(camera);
  if (forward_) forward_->send(KRVMapViewDelegate::kDidChangeCameraPosition, *this, camera);
}

void KRVMapView::updateWithMatchingCamera() {
  // While a camera movement is in flight, idle is suppressed. After that, idle is raised only on
  // the transition into the idle state, so repeated matching frames report it once.
  if (maskReportIdle_) return;
  if (!updateToCameraState(kKRVCameraStateIdle)) return;
  auto camera = camera_ ? camera_->copy() : nullptr;
  if (forward_) forward_->send(KRVMapViewDelegate::kIdleAtCameraPosition, *this, camera);
}

void KRVMapView::vectorMapViewDidMoveFromCameraPosition(
    KRVVectorMapView& /*view*/, const krvcore::vector::CameraPosition& /*from*/,
    const krvcore::vector::CameraPosition& to, uint64_t reason) {
  // A non-zero reason counts as a gesture; zero counts as movement by code or animation.
  if (reason != 0) {
    if (updateToCameraState(kKRVCameraStateMovingByGesture)) raiseWillMove(true);
  } else {
    if (updateToCameraState(kKRVCameraStateMoving)) raiseWillMove(false);
  }
  if (settings_) settings_->didMoveToCameraPosition(KRVCameraPosition(to));
}

void KRVMapView::vectorMapViewGesturesWillStart(KRVVectorMapView& /*view*/) {
  duringGesture_ = true;
}

void KRVMapView::vectorMapViewGesturesDidEnd(KRVVectorMapView& /*view*/) {
  duringGesture_ = false;
}

void KRVMapView::vectorMapViewCameraMovementWillStart(KRVVectorMapView& /*view*/, int type,
                                                      uint64_t /*aggregatedTypes*/) {
  // Only zoom-step movements enter the gesture state here, but every movement start sets the mask
  // whatever its type.
  if (type == kKRVCameraMovementZoomStep && updateToCameraState(kKRVCameraStateMovingByGesture)) {
    raiseWillMove(true);
  }
  maskReportIdle_ = true;
}

void KRVMapView::vectorMapViewCameraMovementDidEnd(KRVVectorMapView& /*view*/, int /*type*/,
                                                   uint64_t /*aggregatedTypes*/) {
  // Ends only a mask that was set. The entity provider's idle state is reset before clearing, so
  // the next matching frame can report idle.
  if (!maskReportIdle_) return;
  entityProvider_->resetIdleState();
  maskReportIdle_ = false;
}

// --- Queries.

KRVProjection KRVMapView::projection() const {
  RequireMainThread();
  KRVRecordSDKEvent(kKRVSDKEventMapGetProjection);
  // A clone resized to the bounds times the UI scale leaves the view's own target alone; for
  // example, 320×480 points at scale 2 give 640×960.
  auto target = mapView_->viewRenderTarget()->Clone();
  const double scale = mapView_->uiScale();
  target->SetSize(static_cast<int32_t>(bounds().size.width * scale),
                  static_cast<int32_t>(bounds().size.height * scale));
  // With no camera_, the projection uses a default CameraPosition.
  const krvcore::vector::CameraPosition position =
      camera_ ? camera_->cameraPosition() : krvcore::vector::CameraPosition();
  return KRVProjection(krvcore::base::MakeReffed<krvcore::vector::Camera>(target, position),
                       padding_);
}

std::optional<KRVProjection> KRVMapView::projectionForCamera(
    const std::shared_ptr<KRVCameraPosition>& camera) const {
  // This uses the view's render target at its current size; a null camera gives no projection.
  if (!camera) return std::nullopt;
  return KRVProjection(krvcore::base::MakeReffed<krvcore::vector::Camera>(
                           mapView_->viewRenderTarget(), camera->cameraPosition()),
                       padding_);
}

std::shared_ptr<KRVCameraPosition> KRVMapView::cameraForBounds(const KRVCoordinateBounds& bounds,
                                                               platform::EdgeInsets insets) const {
  // The fitted zoom is capped at the inner view's current maximum.
  return cameraForBounds(bounds, insets, mapView_->maxZoom());
}

std::shared_ptr<KRVCameraPosition> KRVMapView::cameraForBounds(const KRVCoordinateBounds& bounds,
                                                               platform::EdgeInsets insets,
                                                               float maxZoomLevel) const {
  // Invalid bounds, or an unwrapped rectangle whose high corner lies below its low one on either
  // axis, give null.
  if (!bounds.isValid()) return nullptr;
  const krvcore::model::WrappedRectangle2D rect = bounds.clampLatitudeCopy()->rectangle();
  const krvcore::model::Rectangle2D& unwrapped = rect.unwrapped();
  if (unwrapped.high().x < unwrapped.low().x || unwrapped.high().y < unwrapped.low().y) {
    return nullptr;
  }
  const platform::Size viewSize = this->bounds().size;
  // Space left after the padding and insets on both sides, floored at 0 so a crowded view gives a
  // zero size rather than a negative one.
  const platform::Size mapSize{
      std::max(0.0, viewSize.width - (padding_.left + insets.left + padding_.right + insets.right)),
      std::max(0.0,
               viewSize.height - (padding_.top + insets.top + padding_.bottom + insets.bottom))};
  const float fitted = zoomLevelForRect(rect, mapSize);
  // A fit below the view's minimum is raised to it; otherwise it is capped at maxZoomLevel.
  const float zoom =
      fitted < mapView_->minZoom() ? mapView_->minZoom() : std::min(fitted, maxZoomLevel);
  const double unitsPerPoint = std::exp2(kWorldUnitsPerPointExponent - zoom);

  // Summed in 64 bits so two large int32 coordinates cannot overflow, then wrapped back into the
  // world's x range.
  const int64_t centreX = (static_cast<int64_t>(unwrapped.low().x) + unwrapped.high().x) / 2;
  const int64_t centreY = (static_cast<int64_t>(unwrapped.low().y) + unwrapped.high().y) / 2;
  const krvcore::model::Point2D centre =
      krvcore::model::Point2D{static_cast<int32_t>(centreX), static_cast<int32_t>(centreY)}
          .wrapXToWorldBounds();
  // Only the insets move the target: the camera applies the padding itself.
  auto shift = [unitsPerPoint](double points) {
    // Half the inset difference in world units. At zoom 6, a right inset of 40 with no left inset
    // gives 40 × 65536 = 2621440 units, halved to 1310720 added to x. The value is clamped to
    // ±kWorldSize before halving so the int32 result stays in range.
    const float units = static_cast<float>(points * unitsPerPoint);
    const float limited = std::clamp(units, static_cast<float>(-kWorldSize),
                                     static_cast<float>(kWorldSize));
    return static_cast<int32_t>(static_cast<int64_t>(limited) / 2);
  };
  const krvcore::model::Point2D target{
      static_cast<int32_t>(centre.x + shift(insets.right - insets.left)),
      static_cast<int32_t>(centre.y + shift(insets.top - insets.bottom))};
  // Only the target and zoom are set; bearing and angle are left to cameraWithTarget's defaults.
  return KRVCameraPosition::cameraWithTarget({target.latitude(), target.longitude()}, zoom);
}

float KRVMapView::zoomLevelForRect(const krvcore::model::WrappedRectangle2D& rect,
                                   platform::Size mapSize) {
  const krvcore::model::Rectangle2D& unwrapped = rect.unwrapped();
  auto fit = [](double points, double units) {
    // A zero span fits at the maximum zoom instead of dividing by zero.
    if (units == 0) return static_cast<double>(kKRVMaxZoomLevel);
    // zoom = log2(points × 2^22 / units). Fitting 256 points to the whole 2^30-unit world gives
    // log2(1) = 0; a zero map size gives −infinity, which is clamped to the minimum below.
    return std::log2(points / units * std::exp2(kWorldUnitsPerPointExponent));
  };
  const double zx =
      fit(mapSize.width, static_cast<double>(unwrapped.high().x) - unwrapped.low().x);
  const double zy =
      fit(mapSize.height, static_cast<double>(unwrapped.high().y) - unwrapped.low().y);
  // The smaller of the two axes, so the rectangle fits both ways, then kept within the global zoom
  // limits.
  const double z = std::min(zx, zy);
  if (z < kKRVMinZoomLevel) return kKRVMinZoomLevel;
  return static_cast<float>(std::min(z, static_cast<double>(kKRVMaxZoomLevel)));
}

void KRVMapView::setMinZoom(float requestedMin, float requestedMax) {
  // A limit that is not finite keeps the current one.
  const bool finite = std::isfinite(requestedMin) && std::isfinite(requestedMax);
  // Reported once, even when both limits are not finite.
  if (!finite) ReportNonFinite("zoom limit");
  const float minZoom = std::isfinite(requestedMin) ? requestedMin : this->minZoom();
  const float maxZoom = std::isfinite(requestedMax) ? requestedMax : this->maxZoom();
  // Checked after substitution, so setMinZoom(NaN, 15) compares the current minimum with 15. The
  // throw comes before any event or change.
  if (minZoom > maxZoom) {
    throw platform::Exception(platform::kRangeException, "minZoom was greater than maxZoom");
  }
  KRVRecordSDKEvent(kKRVSDKEventMapSetZoomLimit);
  mapView_->setMinZoom(minZoom);
  mapView_->setMaxZoom(maxZoom);
}

void KRVMapView::setCameraTargetBounds(std::shared_ptr<KRVCoordinateBounds> bounds) {
  cameraTargetBounds_ = std::move(bounds);
  KRVRecordSDKEvent(kKRVSDKEventCameraLatLngDeveloperClamp);
  // Clearing the bounds lifts the restriction by passing the invalid rectangle.
  if (!cameraTargetBounds_) {
    mapView_->setCameraAreaRestriction(kKRVCoordinateRectangleInvalid);
    return;
  }
  const Coordinate sw = cameraTargetBounds_->southWest();
  const Coordinate ne = cameraTargetBounds_->northEast();
  // A span crossing the antimeridian comes out negative and is wrapped: from 170 to −170, the span
  // is −340 + 360 = 20 degrees.
  double longitudeSpan = ne.longitude - sw.longitude;
  if (longitudeSpan < 0) longitudeSpan += 360;
  mapView_->setCameraAreaRestriction(KRVCoordinateRectangleMake(
      cameraTargetBounds_->center(), {ne.latitude - sw.latitude, longitudeSpan}));
}

bool KRVMapView::areEqualForRenderingPosition(const KRVCameraPosition& a,
                                              const KRVCameraPosition& b) {
  // Targets are compared as world points, so coordinates landing on the same point count as equal;
  // the other values must agree within 1e-12.
  constexpr double kEpsilon = 1e-12;
  return krvcore::model::Point2D::MakeWithCoordinate(a.target()) ==
             krvcore::model::Point2D::MakeWithCoordinate(b.target()) &&
         std::abs(a.zoom() - b.zoom()) < kEpsilon &&
         std::abs(a.bearing() - b.bearing()) < kEpsilon &&
         std::abs(a.viewingAngle() - b.viewingAngle()) < kEpsilon;
}
