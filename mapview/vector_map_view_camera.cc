// The camera keys of the map view: clamped setters, change reports, movement counting and the
// camera animations of the view's layer.

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "mapview/camera_angles.h"
#include "mapview/camera_animation_options.h"
#include "mapview/vector_map_view.h"
#include "mapview/zoom_limits.h"
#include "model/model_constants.h"
#include "platform/animation/transaction.h"

using krvcore::base::MakeReffed;
using krvcore::vector::Camera;
using krvcore::vector::CameraPosition;

namespace {

using krvcore::model::kRadiansPerDegree;

bool IsCameraPropertyKey(const std::string& key) {
  const auto& keys = KRVVectorMapView::CameraPropertyKeys();
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// The nearest bound of [lo, hi] to a longitude, trying the longitude and its twins one turn
// east and west; a candidate replaces the best only when strictly nearer.
double NearestLongitudeBound(double longitude, double lo, double hi) {
  double best = longitude;
  double bestDistance = 360;
  for (double shift : {0.0, 360.0, -360.0}) {
    const double candidate = longitude + shift;
    for (double bound : {lo, hi}) {
      const double distance = std::fabs(candidate - bound);
      if (distance < bestDistance) {
        bestDistance = distance;
        best = bound;
      }
    }
  }
  return KRVWrapLongitude(best);
}

}  // namespace

void KRVVectorMapView::setLayerValue(const char* key, double value) {
  mapLayer_->setValue(key, platform::Value(value));
}

double KRVVectorMapView::cameraLatitude() const {
  return mapLayer_->doubleForKey(kKRVLayerCameraLatitudeKey);
}

// Clamps to [-90, 90] first, then, when the area restriction is valid, to its latitude band of
// centre ± half span; with a band of 10 ± 2, an input of 95 becomes 90 and then 12.
void KRVVectorMapView::setCameraLatitude(double latitude) {
  latitude = std::clamp(latitude, -90.0, 90.0);
  if (KRVCoordinateRectangleIsValid(cameraAreaRestriction_)) {
    const double center = cameraAreaRestriction_.center.latitude;
    const double half = cameraAreaRestriction_.span.latitude / 2;
    latitude = std::clamp(latitude, center - half, center + half);
  }
  setLayerValue(kKRVLayerCameraLatitudeKey, latitude);
}

double KRVVectorMapView::cameraLongitude() const {
  return mapLayer_->doubleForKey(kKRVLayerCameraLongitudeKey);
}

void KRVVectorMapView::setCameraLongitude(double longitude) {
  // Wraps first so that the inside test below starts from one turn and only needs the twins one
  // turn east and west.
  longitude = KRVWrapLongitude(longitude);
  if (KRVCoordinateRectangleIsValid(cameraAreaRestriction_)) {
    const double center = cameraAreaRestriction_.center.longitude;
    const double half = cameraAreaRestriction_.span.longitude / 2;
    const double lo = center - half;
    const double hi = center + half;
    auto inside = [lo, hi](double x) { return lo <= x && x <= hi; };
    // The band may reach past 180; with bounds 165 and 185, an input of -175 is kept because its
    // twin 185 lies inside, so only a longitude with no twin inside is moved to a bound.
    if (!inside(longitude) && !inside(longitude + 360) && !inside(longitude - 360)) {
      longitude = NearestLongitudeBound(longitude, lo, hi);
    }
  }
  setLayerValue(kKRVLayerCameraLongitudeKey, longitude);
}

double KRVVectorMapView::cameraBearing() const {
  return mapLayer_->doubleForKey(kKRVLayerCameraBearingKey);
}

void KRVVectorMapView::setCameraBearing(double bearing) {
  // The bearing is stored wrapped; the tests expect -30 to give 330 and 720 to give 0.
  setLayerValue(kKRVLayerCameraBearingKey, KRVWrapBearing(bearing));
}

float KRVVectorMapView::cameraZoomLevel() const {
  return static_cast<float>(mapLayer_->doubleForKey(kKRVLayerCameraZoomLevelKey));
}

void KRVVectorMapView::setCameraZoomLevel(float zoom) {
  // The lower bound is the largest of min(maxZoom_, minZoom_), the aspect-based minZoomForCamera_
  // and the image mode's minimum. Taking min(maxZoom_, minZoom_) makes a minimum above the maximum
  // collapse to the maximum: with min 10 and max 5 that term is 5.
  const int mode = mapImageMode();
  const float low = std::max(std::max(std::min(maxZoom_, minZoom_), minZoomForCamera_),
                             static_cast<float>(krvcore::map::MinZoomLevelForMapImageMode(mode)));
  // The upper bound never exceeds 21 or the image mode's maximum, so a maxZoom_ of 25 still caps
  // at 21.
  const float high = std::min(std::min(maxZoom_, 21.0f),
                              static_cast<float>(krvcore::map::MaxZoomLevelForMapImageMode(mode)));
  // When low exceeds high, low wins for inputs below it, and min(high, zoom) decides the rest.
  zoom = zoom < low ? low : std::min(high, zoom);
  setLayerValue(kKRVLayerCameraZoomLevelKey, zoom);
  // A lower zoom can have a lower maximum viewing angle, so the angle is clamped again after every
  // zoom write.
  clampToMaxViewingAngle();
}

double KRVVectorMapView::cameraViewingAngle() const {
  return mapLayer_->doubleForKey(kKRVLayerCameraViewingAngleKey);
}

// The maximum is read from the current zoom, so the zoom should be written before the angle;
// negative angles become 0.
void KRVVectorMapView::setCameraViewingAngle(double angle) {
  setLayerValue(kKRVLayerCameraViewingAngleKey,
                std::clamp(angle, 0.0, KRVMaxViewingAngle(cameraZoomLevel())));
}

// Skips all clamping, so an angle below 0 or above the zoom's maximum stays on the layer until it
// is set again.
void KRVVectorMapView::setCameraViewingAngleUnclamped(double angle) {
  setLayerValue(kKRVLayerCameraViewingAngleKey, angle);
}

float KRVVectorMapView::cameraLookAhead() const {
  return static_cast<float>(mapLayer_->doubleForKey(kKRVLayerCameraLookAheadKey));
}

void KRVVectorMapView::setCameraLookAhead(float lookAhead) {
  setLayerValue(kKRVLayerCameraLookAheadKey, lookAhead);
}

double KRVVectorMapView::userLatitude() const {
  return mapLayer_->doubleForKey(kKRVLayerUserLatitudeKey);
}
void KRVVectorMapView::setUserLatitude(double v) { setLayerValue(kKRVLayerUserLatitudeKey, v); }
double KRVVectorMapView::userLongitude() const {
  return mapLayer_->doubleForKey(kKRVLayerUserLongitudeKey);
}
void KRVVectorMapView::setUserLongitude(double v) { setLayerValue(kKRVLayerUserLongitudeKey, v); }
double KRVVectorMapView::userAccuracy() const {
  return mapLayer_->doubleForKey(kKRVLayerUserAccuracyKey);
}
void KRVVectorMapView::setUserAccuracy(double v) { setLayerValue(kKRVLayerUserAccuracyKey, v); }

CameraPosition KRVVectorMapView::cameraPosition() const {
  // A view without a layer reports a zero position rather than dereferencing a null layer.
  if (!mapLayer_) return CameraPosition({0, 0}, 0, 0, 0, 0);
  return mapLayer_->cameraPosition();
}

// Re-applies the zoom clamp at once, so the current zoom obeys the new minimum.
void KRVVectorMapView::setMinZoom(float zoom) {
  minZoom_ = zoom;
  limitCameraZoomLevel();
}

// Same re-clamp for a new maximum.
void KRVVectorMapView::setMaxZoom(float zoom) {
  maxZoom_ = zoom;
  limitCameraZoomLevel();
}

// Feeding the current target back through both setters pulls it into the new area; from 40, 40, a
// box centred at 10, 20 with spans 4 gives 12, 22.
void KRVVectorMapView::setCameraAreaRestriction(KRVCoordinateRectangle restriction) {
  cameraAreaRestriction_ = restriction;
  setCameraLongitude(cameraLongitude());
  setCameraLatitude(cameraLatitude());
}

// Only angles above the maximum are rewritten; a negative angle left by the unclamped setter is
// not touched here.
void KRVVectorMapView::clampToMaxViewingAngle() {
  if (cameraViewingAngle() > KRVMaxViewingAngle(cameraZoomLevel())) {
    setCameraViewingAngle(cameraViewingAngle());
  }
}

void KRVVectorMapView::limitCameraZoomLevel() { setCameraZoomLevel(cameraZoomLevel()); }

// --- Reports.

void KRVVectorMapView::layerDidUpdateCameraPosition() {
  // Reports fire only when the layer's position differs from the last one reported; the old
  // position is copied before it is overwritten so the delegate gets both.
  const CameraPosition position = mapLayer_->cameraPosition();
  if (position != oldCameraPosition_) {
    viewCamera_->SetCameraPosition(position);
    viewCameraHasRealPosition_ = true;
    const CameraPosition old = oldCameraPosition_;
    oldCameraPosition_ = position;
    // Items move on screen with the camera: the screen reader's elements are built again.
    if (accessibility_) accessibility_->handleUIItemTransactionIfAppropriate();
    if (auto delegate = delegate_.lock()) {
      delegate->vectorMapViewDidMoveFromCameraPosition(*this, old, position, cameraChangeReason_);
    }
    if (indoor_) indoor_->updateViewportWithCamera(viewCamera_);
  }
  // The reason is cleared on every layer update, changed or not, so reasons gather only between
  // two updates.
  cameraChangeReason_ = 0;
}

void KRVVectorMapView::viewRenderTargetChangedSize() {
  auto target = viewRenderTarget();
  // A scale of zero or less is treated as 1 to avoid dividing by it.
  const double scale = target->scale() > 0 ? target->scale() : 1;
  const double w = target->width() / scale;
  const double h = target->height() / scale;
  if (w != 0 && h != 0) {
    // The shorter side over the longer keeps the ratio at most 1 and the same for portrait and
    // landscape: 320 by 480 and 480 by 320 both give about 0.667, so rotation alone does not
    // recompute the minimum.
    const float ratio = static_cast<float>(std::min(w, h) / std::max(w, h));
    if (ratio != lastAspectRatio_) {
      lastAspectRatio_ = ratio;
      // Computed once per process from the maximum angle at zoom 0, converted to radians.
      static const double kMaxAngleAtZoomZero = KRVMaxViewingAngle(0) * kRadiansPerDegree;
      // A throwaway camera on a clone of the target, at the view camera's position, derives the
      // minimum zoom for this aspect; the current zoom is then re-clamped against it.
      auto camera = MakeReffed<Camera>(target->Clone(), viewCamera_->GetCameraPosition());
      minZoomForCamera_ = camera->CalculateMinZoom(kMaxAngleAtZoomZero);
      limitCameraZoomLevel();
    }
  }
  // Both camera tokens change state on every size change, even when the ratio is unchanged.
  behaviorCamera_->camera_token()->mutate_state();
  viewCamera_->camera_token()->mutate_state();
}

// --- Movement counting.

void KRVVectorMapView::incrementCameraMovementWithType(int type) {
  // Each type sets its own bit, so type must be below 64; bits gather over all movements until the
  // last one ends.
  cameraMovementTypeFlags_ |= uint64_t{1} << type;
  auto delegate = delegate_.lock();
  // Only the step from 0 to 1 starts a movement and marks labels as moving; nested movements
  // report Continue instead.
  if (cameraMovementCounter_++ == 0) {
    if (labelsEntityProvider_) labelsEntityProvider_->setCameraMoving(true);
    if (delegate) {
      delegate->vectorMapViewCameraMovementWillStart(*this, type, cameraMovementTypeFlags_);
    }
  } else if (delegate) {
    delegate->vectorMapViewCameraMovementWillContinue(*this, type, cameraMovementTypeFlags_);
  }
}

void KRVVectorMapView::decrementCameraMovementWithType(int type) {
  // The bit is set before the zero check, so a stray decrement at zero leaves its type in the
  // flags of the next movement.
  cameraMovementTypeFlags_ |= uint64_t{1} << type;
  // A decrement at zero is ignored, so unmatched ends never push the counter negative or report an
  // end.
  if (cameraMovementCounter_ <= 0) return;
  // Only the step from 1 to 0 ends the movement; the flags are cleared after the end report so the
  // next movement starts fresh.
  if (--cameraMovementCounter_ > 0) return;
  if (labelsEntityProvider_) labelsEntityProvider_->setCameraMoving(false);
  if (auto delegate = delegate_.lock()) {
    delegate->vectorMapViewCameraMovementDidEnd(*this, type, cameraMovementTypeFlags_);
  }
  cameraMovementTypeFlags_ = 0;
}

// --- Animations of the layer's camera keys.

void KRVVectorMapView::animationDidStart(const std::shared_ptr<platform::Animation>& animation) {
  // Only property animations on camera keys are counted; other animations are ignored here.
  auto* property = dynamic_cast<platform::PropertyAnimation*>(animation.get());
  if (property == nullptr || !IsCameraPropertyKey(property->keyPath())) return;
  // The first of overlapping camera animations arms the settled report.
  if (activeCameraAnimationCount_++ == 0) shouldCallMapSettled_ = true;
  incrementCameraMovementWithType(kKRVCameraMovementAnimation);
}

void KRVVectorMapView::animationDidStop(const std::shared_ptr<platform::Animation>& animation,
                                        bool) {
  auto* property = dynamic_cast<platform::PropertyAnimation*>(animation.get());
  if (property != nullptr && IsCameraPropertyKey(property->keyPath())) {
    // The guard keeps a stop without a counted start from taking the count below zero.
    if (activeCameraAnimationCount_ > 0 && --activeCameraAnimationCount_ == 0) {
      auto delegate = delegate_.lock();
      if (delegate) delegate->updateFrameRateToCurrentModeWithView(*this);
      // Settled is reported only if the last tile update had all tiles; otherwise the flag stays
      // armed.
      if (tilesEntityProvider_ && tilesEntityProvider_->lastTileUpdateHadAllTiles() &&
          shouldCallMapSettled_) {
        shouldCallMapSettled_ = false;
        if (delegate) delegate->vectorMapViewMapSettled(*this);
      }
    }
    // Pairs with the increment in animationDidStart for each camera animation.
    decrementCameraMovementWithType(kKRVCameraMovementAnimation);
  }
  // Runs for every stopped animation, camera key or not.
  disablePerformanceMode(KRVAnimationPerformanceMode(*animation));
}

void KRVVectorMapView::stopAndRemoveAllAnimations() {
  // Disabling actions keeps the setValue below from starting implicit animations of its own.
  platform::TransactionScope transaction;
  platform::Transaction::setDisableActions(true);
  auto presentation = mapLayer_->presentationLayer();
  for (const char* key : KRVLayerCameraGestureKeys()) {
    auto animation = mapLayer_->animationForKey(key);
    if (!animation) continue;
    // A plain zoom animation finishes on its own: a zoom step's animation keeps running.
    if (std::string_view(key) == kKRVLayerCameraZoomLevelKey &&
        typeid(*animation) == typeid(platform::BasicAnimation)) {
      continue;
    }
    // Stopping a latitude or longitude animation adds the pan reason to the next change report.
    if (std::string_view(key) == kKRVLayerCameraLatitudeKey ||
        std::string_view(key) == kKRVLayerCameraLongitudeKey) {
      cameraChangeReason_ |= kKRVCameraChangeReasonPan;
    }
    // The shown value is read before removal; writing it as the model value leaves the camera
    // where it visibly stood, so a 1 s bearing animation to 100 stopped half way leaves about 50.
    const platform::Value shown = presentation->valueForKey(key);
    mapLayer_->removeAnimationForKey(key);
    mapLayer_->setValue(key, shown);
  }
}
