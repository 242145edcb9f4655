// The map view's answers to gestures and its conversions between screen and map.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "mapview/camera_animation_options.h"
#include "mapview/vector_map_view.h"
#include "mapview/zoom_limits.h"
#include "model/model_constants.h"
#include "model/wrapped_rectangle_2d.h"
#include "platform/animation/media_timing_function.h"
#include "platform/animation/transaction.h"

using krvcore::base::MakeReffed;
using krvcore::model::Point2D;
using krvcore::vector::Camera;
using krvcore::vector::CameraPosition;

namespace {

using krvcore::model::kRadiansPerDegree;
// Degrees per radian, the inverse of kRadiansPerDegree; the tilt and rotate gestures work in
// radians and convert back with it before setting the camera.
constexpr double kRadiansToDegrees = 180 / std::numbers::pi;
constexpr double kTiltSpringBackSeconds = 0.3;
// Values of overTiltDirection_, where 0 means the tilt lies within range and didEndGesturesIsReset
// has nothing to spring back.
constexpr int kOverTiltedAboveMax = 1;
constexpr int kOverTiltedBelowZero = 2;
// panToMapPoint keeps a target's y inside [-kHalfWorld, kHalfWorld - 1], narrowed on each side by
// half the view's height in world units.
constexpr int32_t kHalfWorld = 1 << 29;

// Changes made inside are not animated.
class NoActionsScope {
 public:
  // scope_ is constructed before this body runs, so actions are disabled inside the new
  // transaction and the setting ends when scope_ closes it.
  NoActionsScope() { platform::Transaction::setDisableActions(true); }

 private:
  platform::TransactionScope scope_;
};

// Rounded half away from zero into 32 bits, wrapping like the world's coordinates.
int32_t RoundToWorld(double value) {
  // The int64 cast keeps values beyond 32 bits, and the uint32 then int32 casts wrap them modulo
  // 2^32 (modular since C++20). For example, 2147483648.4 rounds to 2147483648 and becomes
  // -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(std::round(value))));
}

}  // namespace

// --- Gesture hooks.

void KRVVectorMapView::willStartGestures() {
  if (auto delegate = delegate_.lock()) delegate->vectorMapViewGesturesWillStart(*this);
  incrementCameraMovementWithType(kKRVCameraMovementGesture);
}

void KRVVectorMapView::didEndGestures() { didEndGesturesIsReset(false); }

// The reset flag picks which movement count to balance: true (from resetGestureState) decrements
// the animation count, false the gesture count taken in willStartGestures.
void KRVVectorMapView::didEndGesturesIsReset(bool reset) {
  if (overTiltDirection_ != 0) {
    const bool below = overTiltDirection_ == kOverTiltedBelowZero;
    // Cleared first: the spring-back animation resets the gesture state, which comes here.
    overTiltDirection_ = 0;
    // The duration and timing function apply only to the angle change inside this scope, so the
    // spring back lasts 0.3 s with ease-out, towards 0 or the zoom's maximum angle.
    platform::TransactionScope transaction;
    platform::Transaction::setAnimationDuration(kTiltSpringBackSeconds);
    platform::Transaction::setAnimationTimingFunction(
        platform::MediaTimingFunction::named(platform::kMediaTimingFunctionEaseOut));
    setCameraViewingAngleUnclamped(below ? 0 : KRVMaxViewingAngle(cameraZoomLevel()));
  }
  decrementCameraMovementWithType(reset ? kKRVCameraMovementAnimation : kKRVCameraMovementGesture);
  if (auto delegate = delegate_.lock()) delegate->vectorMapViewGesturesDidEnd(*this);
}

void KRVVectorMapView::resetGestureState() {
  KRVGestureHandlerView::resetGestureState();
  // Restores projected panning in case a tilted fling was cut off before didEndPanDeceleration
  // ran.
  panInProjectedSpace_ = true;
  didEndGesturesIsReset(true);
  // Cleared after didEndGesturesIsReset, so reasons gathered during the interrupted gesture don't
  // carry into the next one.
  cameraChangeReason_ = 0;
}

void KRVVectorMapView::willStartPanFrom(const platform::Point& point) {
  stopAndRemoveAllAnimations();
  bool valid = false;
  const Point2D ground = mapPointFromWindowCoords(point, &valid);
  // When the point misses the ground, the previous ground anchor stays, while the screen anchor
  // always moves to the touch.
  if (valid) anchorGroundLocation_ = ground;
  anchorScreenLocation_ = point;
}

void KRVVectorMapView::didPanTo(const platform::Point& point) {
  NoActionsScope noActions;
  panToScreenPoint(point);
}

void KRVVectorMapView::willStartPanDeceleration() {
  // A tilted fling pans by screen distance (the second branch of panToScreenPoint);
  // didEndPanDeceleration turns projected panning back on.
  if (cameraViewingAngle() != 0) panInProjectedSpace_ = false;
  incrementCameraMovementWithType(kKRVCameraMovementDeceleration);
}

void KRVVectorMapView::didEndPanDeceleration() {
  panInProjectedSpace_ = true;
  decrementCameraMovementWithType(kKRVCameraMovementDeceleration);
}

// Each deceleration start is paired with its end below, so the deceleration count returns to where
// it was.
void KRVVectorMapView::willStartZoomDeceleration() {
  incrementCameraMovementWithType(kKRVCameraMovementDeceleration);
}
void KRVVectorMapView::didEndZoomDeceleration() {
  decrementCameraMovementWithType(kKRVCameraMovementDeceleration);
}
void KRVVectorMapView::willStartRotationDeceleration() {
  incrementCameraMovementWithType(kKRVCameraMovementDeceleration);
}
void KRVVectorMapView::didEndRotationDeceleration() {
  decrementCameraMovementWithType(kKRVCameraMovementDeceleration);
}

void KRVVectorMapView::willStartZoom() {
  stopAndRemoveAllAnimations();
  // Pinch scales are taken relative to this zoom, not applied one on another.
  startingZoomForPinch_ = cameraZoomLevel();
}

void KRVVectorMapView::didZoomRelative(double scale) {
  cameraChangeReason_ |= kKRVCameraChangeReasonZoom;
  {
    NoActionsScope noActions;
    // Each doubling of the scale adds one level: starting at 10, a scale of 4 gives 12 and a scale
    // of 0.5 gives 9.
    setCameraZoomLevel(static_cast<float>(startingZoomForPinch_ + std::log2(scale)));
  }
  if (auto delegate = delegate_.lock()) delegate->vectorMapViewDidZoom(*this, cameraZoomLevel());
}

void KRVVectorMapView::willStartTilt() {
  stopAndRemoveAllAnimations();
  startingAngleForTilt_ = cameraViewingAngle() * kRadiansPerDegree;
}

void KRVVectorMapView::didTiltRelative(double delta) {
  const float max = static_cast<float>(KRVMaxViewingAngle(cameraZoomLevel()) * kRadiansPerDegree);
  // A delta of 150 spans the whole allowed range. With a maximum of 60° (about 1.047 rad), a delta
  // of 75 adds about 0.52 rad.
  double angle = startingAngleForTilt_ + delta * max / 150;
  if (!overTiltEnabled_) {
    angle = std::clamp(angle, 0.0, static_cast<double>(max));
  } else if (angle < 0) {
    // Rubber band: the further the fingers go, the nearer the angle comes to the allowance.
    angle = (std::pow(1 - angle, -4) - 1) * kUnderTiltRadians;
    overTiltDirection_ = kOverTiltedBelowZero;
  } else if (angle > max) {
    // The same curve above the maximum: 1 rad past max gives max + 0.9375 × kOverTiltRadians, and
    // the excess never reaches kOverTiltRadians.
    angle = max - (std::pow(angle - max + 1, -4) - 1) * kOverTiltRadians;
    overTiltDirection_ = kOverTiltedAboveMax;
  } else {
    // Back in range, so ending the gesture now springs nothing back.
    overTiltDirection_ = 0;
  }
  cameraChangeReason_ |= kKRVCameraChangeReasonTilt;
  const double degrees = angle * kRadiansToDegrees;
  {
    NoActionsScope noActions;
    setCameraViewingAngleUnclamped(degrees);
  }
  if (auto delegate = delegate_.lock()) delegate->vectorMapViewDidTilt(*this, degrees);
}

void KRVVectorMapView::willStartRotation() {
  stopAndRemoveAllAnimations();
  startingAngleForRotate_ = cameraBearing() * kRadiansPerDegree;
}

void KRVVectorMapView::didRotateRelative(double radians) {
  cameraChangeReason_ |= kKRVCameraChangeReasonRotate;
  {
    NoActionsScope noActions;
    // The gesture's rotation is subtracted: starting at 90°, a rotation of +π/2 gives a bearing of
    // 0°.
    setCameraBearing((startingAngleForRotate_ - radians) * kRadiansToDegrees);
  }
  if (auto delegate = delegate_.lock()) delegate->vectorMapViewDidRotate(*this, cameraBearing());
}

void KRVVectorMapView::didZoomStepAt(const platform::Point& point, bool zoomingIn) {
  stopAndRemoveAllAnimations();
  platform::Point focus;
  // The zoom centres on the user's location while following, on the tapped point when panning may
  // accompany a zoom, and otherwise on the camera's own centre. handleZoomOut ignores the point.
  if (cameraFollowsUser_) {
    focus = createScreenPointFromLatitude(userLatitude(), userLongitude());
  } else if ((gestures() & kKRVGesturePan) != 0 && allowPanDuringRotateOrZoom()) {
    focus = point;
  } else {
    focus = createScreenPointFromLatitude(cameraLatitude(), cameraLongitude());
  }
  std::weak_ptr<KRVVectorMapView> weak = self();
  // 1 << 3 = 8, the zoom step's bit among the aggregated movement types.
  constexpr uint64_t kZoomStepFlags = uint64_t{1} << kKRVCameraMovementZoomStep;
  {
    platform::TransactionScope transaction;
    KRVTransactionSetPerformanceMode(kKRVPerformanceModeLabels);
    // The block runs when the transaction's animations finish. It holds the view weakly, so a view
    // gone by then gets no end report.
    platform::Transaction::setCompletionBlock([weak] {
      auto view = weak.lock();
      if (!view) return;
      if (auto delegate = view->delegate()) {
        delegate->vectorMapViewCameraMovementDidEnd(*view, kKRVCameraMovementZoomStep,
                                                    kZoomStepFlags);
      }
    });
    if (zoomingIn) {
      handleZoomIn(focus);
    } else {
      handleZoomOut(focus);
    }
  }
  // The start report goes out after the transaction scope has closed, and so after the zoom has
  // been set up.
  if (auto delegate = delegate_.lock()) {
    delegate->vectorMapViewCameraMovementWillStart(*this, kKRVCameraMovementZoomStep,
                                                   kZoomStepFlags);
  }
}

void KRVVectorMapView::handleZoomIn(const platform::Point& point) {
  bool valid = false;
  const Point2D ground = mapPointFromWindowCoords(point, &valid);
  const float before = cameraZoomLevel();
  // Snaps to an integer level: 10.4 becomes 11 and 10.6 becomes 12.
  setCameraZoomLevel(std::round(before + 1));
  if (valid) {
    // Read back after setting, so f follows the level the setter actually kept.
    const float after = cameraZoomLevel();
    const double f = std::exp2(after - before);
    // k = 1 - 1/f moves the target towards the tapped ground point so that the point keeps its
    // screen position. One full level gives f = 2 and k = 0.5, so the target moves halfway to the
    // point.
    const double k = (f - 1) / f;
    const Point2D target = mapLayer_->cameraPosition().target();
    // The offset in wrapping arithmetic, so a ground point across the antimeridian is near.
    const Point2D offset = ground - target;
    const Point2D moved =
        target + Point2D{static_cast<int32_t>(offset.x * k), static_cast<int32_t>(offset.y * k)};
    setCameraLatitude(moved.latitude());
    setCameraLongitude(moved.longitude());
  }
  cameraChangeReason_ |= kKRVCameraChangeReasonZoom;
  if (auto delegate = delegate_.lock()) delegate->vectorMapViewDidZoom(*this, cameraZoomLevel());
}

void KRVVectorMapView::handleZoomOut(const platform::Point&) {
  // 10.6 becomes round(9.6) = 10. The zoom stays centred on the target.
  setCameraZoomLevel(std::round(cameraZoomLevel() - 1));
  // The allowed tilt depends on the zoom (KRVMaxViewingAngle), so the new level may lower it.
  clampToMaxViewingAngle();
  cameraChangeReason_ |= kKRVCameraChangeReasonZoom;
  if (auto delegate = delegate_.lock()) delegate->vectorMapViewDidZoom(*this, cameraZoomLevel());
}

// --- Conversions.

Point2D KRVVectorMapView::mapPointFromWindowCoords(const platform::Point& point,
                                                   bool* valid) const {
  // Projects through a camera built from a clone of the render target and the current position;
  // callers use the result only when valid is true.
  auto camera = MakeReffed<Camera>(viewRenderTarget()->Clone(), cameraPosition());
  return camera->GetGroundPlaneCoordinatesPt(point, valid);
}

platform::Point KRVVectorMapView::createScreenPointFromLatitude(double latitude,
                                                                double longitude) const {
  // Goes through viewCamera_, unlike mapPointFromWindowCoords, which builds a new camera.
  return viewCamera_->GetScreenCoordinatesPt(Point2D::MakeWithLatLong(latitude, longitude));
}

double KRVVectorMapView::worldUnitsPerPoint(const Camera& camera) const {
  const auto& target = camera.render_target();
  if (!target || target->height() == 0 || camera.focal_factor() == 0) return 0;
  // For example, scale 2, eye distance 5000, height 1000 and focal factor 1 give 10 world units
  // per point. The result is 0 when the size or focal factor would divide by zero.
  return target->scale() * camera.eye_distance() / (target->height() * camera.focal_factor());
}

void KRVVectorMapView::panToScreenPoint(const platform::Point& point) {
  const Point2D target = mapLayer_->cameraPosition().target();
  if (panInProjectedSpace_) {
    bool valid = false;
    const Point2D ground = mapPointFromWindowCoords(point, &valid);
    if (valid) {
      // Near the horizon the ground lies worlds away. x may wrap like the world, but y must not:
      // a wrapped y would throw the camera to the pole it is being dragged away from.
      Point2D moved = anchorGroundLocation_ - ground + target;
      // y is recomputed in 64 bits and clamped, while x keeps its 32-bit wrap.
      moved.y = static_cast<int32_t>(std::clamp<int64_t>(
          int64_t{anchorGroundLocation_.y} - ground.y + target.y,
          std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
      panToMapPoint(moved);
    }
  } else {
    // On a tilted map during a fling: move by the screen distance at the target's scale.
    const double s = worldUnitsPerPoint(*viewCamera_);
    // Moving the finger right pulls the target left: 10 points at s = 5 with bearing 0 subtracts
    // 50 from x. The vector is then rotated by the bearing.
    const double dx = -(point.x - anchorScreenLocation_.x) * s;
    const double dy = (point.y - anchorScreenLocation_.y) * s;
    const double b = cameraBearing() * kRadiansPerDegree;
    panToMapPoint({RoundToWorld(target.x + dx * std::cos(b) - dy * std::sin(b)),
                   RoundToWorld(target.y + dy * std::cos(b) + dx * std::sin(b))});
  }
  // Updated on every call, so each pan step moves only by the distance since the previous one.
  anchorScreenLocation_ = point;
}

void KRVVectorMapView::panToMapPoint(Point2D point) {
  point = point.wrapXAndClampYToWorldBounds();
  // Keep the top and bottom edges of the view inside the world. Zoomed far out the half height
  // exceeds the half world and no target fits: the equator is the only fair place then.
  const auto h = static_cast<int64_t>(worldUnitsPerPoint(*viewCamera_) * frame().size.height / 2);
  const int64_t lo = h - kHalfWorld;
  const int64_t hi = int64_t{kHalfWorld} - 1 - h;
  // With h = 100000000, y stays within [-436870912, 436870911]; when h exceeds the half world, lo
  // > hi and y becomes 0.
  point.y = lo > hi ? 0 : static_cast<int32_t>(std::clamp<int64_t>(point.y, lo, hi));
  cameraChangeReason_ |= kKRVCameraChangeReasonPan;
  setCameraLatitude(point.latitude());
  setCameraLongitude(point.longitude());
}

CameraPosition KRVVectorMapView::cameraPositionForRect(const Point2D& low, const Point2D& high,
                                                       const platform::Rect& viewRect) const {
  // Differences in 64 bits, so edges on both sides of zero don't overflow.
  const float width = static_cast<float>(int64_t{high.x} - low.x);
  const float height = static_cast<float>(int64_t{high.y} - low.y);
  // The smaller zoom of the two, so the rect fits in both width and height.
  const float zoom =
      std::min(Camera::GetZoomToFitModelSize(width, static_cast<float>(viewRect.size.width)),
               Camera::GetZoomToFitModelSize(height, static_cast<float>(viewRect.size.height)));
  Point2D center{static_cast<int32_t>((int64_t{low.x} + high.x) / 2),
                 static_cast<int32_t>((int64_t{low.y} + high.y) / 2)};
  CameraPosition position(center, zoom, 0, 0, 0);
  const platform::Rect b = bounds();
  // The offset between the bounds' centre and viewRect's centre. For viewRect as the lower half of
  // an 800-point bounds, dy = 400 - 600 = -200, and with s = 10 the centre's y grows by 2000, so
  // the rect shows centred in viewRect.
  const double dx = (b.origin.x + b.size.width / 2) - (viewRect.origin.x + viewRect.size.width / 2);
  const double dy =
      (b.origin.y + b.size.height / 2) - (viewRect.origin.y + viewRect.size.height / 2);
  if (dx != 0 || dy != 0) {
    auto camera = MakeReffed<Camera>(viewRenderTarget()->Clone(), position);
    const double s = worldUnitsPerPoint(*camera);
    center = center + Point2D{static_cast<int32_t>(dx * s), static_cast<int32_t>(-dy * s)};
    position = position.PositionWithTarget(center);
  }
  return position;
}

namespace {

// The anchor as a fraction of the frame's width and height. The resize kinds count as centred, and
// any other name, "topLeft" included, gives the top-left corner.
platform::Point GravityAnchor(const std::string& gravity) {
  if (gravity == "center" || gravity == "resize" || gravity == "resizeAspect" ||
      gravity == "resizeAspectFill") {
    return {0.5, 0.5};
  }
  if (gravity == "left") return {0, 0.5};
  if (gravity == "right") return {1, 0.5};
  if (gravity == "top") return {0.5, 0};
  if (gravity == "bottom") return {0.5, 1};
  if (gravity == "topRight") return {1, 0};
  if (gravity == "bottomLeft") return {0, 1};
  if (gravity == "bottomRight") return {1, 1};
  return {0, 0};
}

}  // namespace

KRVCoordinate KRVVectorMapView::repositionCoordinate(KRVCoordinate coordinate,
                                                     const platform::Rect& newFrame,
                                                     const platform::Rect& oldFrame,
                                                     const std::string& contentsGravity) {
  if (!viewCamera_) return kKRVCoordinateInvalid;
  const Point2D p = Point2D::MakeWithCoordinate(coordinate);
  const platform::Point anchor = GravityAnchor(contentsGravity);
  // Both cameras look at the coordinate itself with the view's current position, and differ only
  // in their render target's size.
  const CameraPosition at = viewCamera_->GetCameraPosition().PositionWithTarget(p);
  auto before = MakeReffed<Camera>(viewRenderTarget()->Clone(), at);
  bool valid = false;
  const Point2D g1 = before->GetGroundPlaneCoordinatesPt(
      {anchor.x * oldFrame.size.width, anchor.y * oldFrame.size.height}, &valid);
  if (!valid) return kKRVCoordinateInvalid;
  auto after = MakeReffed<Camera>(viewRenderTarget()->Clone(), at);
  // Sized in pixels, the frame's points times uiScale.
  after->render_target()->SetSize(static_cast<int32_t>(newFrame.size.width * uiScale()),
                                  static_cast<int32_t>(newFrame.size.height * uiScale()));
  const Point2D g2 = after->GetGroundPlaneCoordinatesPt(
      {anchor.x * newFrame.size.width, anchor.y * newFrame.size.height}, &valid);
  if (!valid) return kKRVCoordinateInvalid;
  // Shifts the coordinate by how far the ground under the anchor moved between the two sizes,
  // keeping that ground point at the anchor; equal sizes give g1 == g2 and return the coordinate
  // unchanged.
  return (p + g1 - g2).coordinate();
}

KRVCoordinateRectangle KRVVectorMapView::viewport() const {
  return KRVCoordinateRectangleMakeFromWrappedRectangle2D(
      viewCamera_->GetFrustumProjection().BoundingBox());
}

void KRVVectorMapView::setFrame(const platform::Rect& frame) {
  // Cleared even when the frame is unchanged; the base class is called only for a new frame.
  futureFrame_ = {};
  if (frame == this->frame()) return;
  KRVGestureHandlerView::setFrame(frame);
}
