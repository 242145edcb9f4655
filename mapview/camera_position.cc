/*
 * Builds map cameras and converts them to and from the render side's camera. All constructors and
 * factories funnel into the four-value constructor, so each field is clamped or wrapped in exactly
 * one place. The render side works in world points and radians, and this class in coordinates and
 * degrees. Equality and hash compare the five stored values exactly, with a negative zero counted
 * as zero. `copy` hands back the same shared instance when it can.
 */
#include "mapview/camera_position.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "mapview/camera_angles.h"
#include "mapview/mutable_camera_position.h"
#include "mapview/zoom_limits.h"
#include "model/model_constants.h"
#include "model/point_2d.h"
#include "platform/foundation/text.h"

namespace {

// The circumference of the map's sphere (radius 6371009 m) and the width of the world in
// points at zoom 0.
constexpr double kEarthCircumferenceMeters = 40030230.14070891;
// With 256 points at zoom 0, the world is 256 * 2^z points wide at zoom z.
constexpr double kWorldPointsAtZoomZero = 256;

// Added after all fields are combined, so the hash is never just the combined field bits.
constexpr uint64_t kHashSeed = 887503681;

// The bits of a double, with a negative zero read as zero: equal cameras must hash equally, and
// -0 compares equal to 0.
uint64_t HashBits(double value) { return std::bit_cast<uint64_t>(value + 0.0); }

}  // namespace

KRVCameraPosition::KRVCameraPosition() : KRVCameraPosition({0, 0}, kKRVMaxZoomLevel, 0, 0) {}

KRVCameraPosition::KRVCameraPosition(Coordinate target, float zoom, double bearing,
                                     double viewingAngle)
    : target_(clampedTarget(target)),
      zoom_(krvcore::vector::CameraPosition::ClampZoom(zoom)),
      bearing_(KRVWrapBearing(bearing)),
      viewingAngle_(clampedViewingAngle(viewingAngle)) {}

// Radians are turned into degrees first, then clamped like any other input. A bearing of 3π
// radians is 540 degrees and wraps to 180.
KRVCameraPosition::KRVCameraPosition(const krvcore::vector::CameraPosition& position)
    : KRVCameraPosition(position.target().coordinate(), position.zoom(),
                        position.bearing_radians() * krvcore::model::kDegreesPerRadian,
                        position.viewing_angle_radians() * krvcore::model::kDegreesPerRadian) {}

std::shared_ptr<KRVCameraPosition> KRVCameraPosition::cameraWithTarget(Coordinate target,
                                                                       float zoom) {
  return cameraWithTarget(target, zoom, 0, 0);
}

std::shared_ptr<KRVCameraPosition> KRVCameraPosition::cameraWithLatitude(double latitude,
                                                                         double longitude,
                                                                         float zoom) {
  return cameraWithTarget({latitude, longitude}, zoom, 0, 0);
}

std::shared_ptr<KRVCameraPosition> KRVCameraPosition::cameraWithTarget(Coordinate target,
                                                                       float zoom, double bearing,
                                                                       double viewingAngle) {
  return std::make_shared<KRVCameraPosition>(target, zoom, bearing, viewingAngle);
}

std::shared_ptr<KRVCameraPosition> KRVCameraPosition::cameraWithLatitude(double latitude,
                                                                         double longitude,
                                                                         float zoom, double bearing,
                                                                         double viewingAngle) {
  return cameraWithTarget({latitude, longitude}, zoom, bearing, viewingAngle);
}

KRVCameraPosition::Coordinate KRVCameraPosition::clampedTarget(Coordinate target) {
  // Two comparisons rather than std::clamp, so that a NaN latitude passes through.
  if (target.latitude < -90) target.latitude = -90;
  if (target.latitude > 90) target.latitude = 90;
  target.longitude = KRVWrapLongitude(target.longitude);
  return target;
}

double KRVCameraPosition::clampedViewingAngle(double viewingAngle) {
  if (viewingAngle < 0) return 0;
  if (viewingAngle > 90) return 90;
  return viewingAngle;
}

std::shared_ptr<KRVCameraPosition> KRVCameraPosition::copy() const {
  // A camera held by a shared pointer returns that same pointer. `weak_from_this` yields a pointer
  // to const here, so the const is cast away to match the return type.
  if (auto self = std::const_pointer_cast<KRVCameraPosition>(weak_from_this().lock())) {
    return self;
  }
  return std::make_shared<KRVCameraPosition>(target_, zoom_, bearing_, viewingAngle_);
}

std::shared_ptr<KRVMutableCameraPosition> KRVCameraPosition::mutableCopy() const {
  return std::make_shared<KRVMutableCameraPosition>(target_, zoom_, bearing_, viewingAngle_);
}

bool KRVCameraPosition::isKindOfMyClass(const KRVCameraPosition&) const { return true; }

bool KRVCameraPosition::isEqual(const KRVCameraPosition& other) const {
  if (this == &other) return true;
  // Cameras are comparable when either side accepts the other's class. The base class accepts
  // every camera, so a base camera equals a subclass camera with the same values. Two subclasses
  // that each accept only their own type are never equal.
  if (!isKindOfMyClass(other) && !other.isKindOfMyClass(*this)) return false;
  // Exact comparison: NaN never matches, while -0.0 matches 0.0.
  return target_.latitude == other.target_.latitude &&
         target_.longitude == other.target_.longitude && zoom_ == other.zoom_ &&
         bearing_ == other.bearing_ && viewingAngle_ == other.viewingAngle_;
}

uint64_t KRVCameraPosition::hash() const {
  // Wrapping unsigned arithmetic throughout; the zoom enters as its 32 bits widened with zeros.
  uint64_t h = HashBits(target_.latitude);
  h = h * 31 + HashBits(target_.longitude);
  h = h * 31 + HashBits(bearing_);
  // Adding 0.0f turns a negative-zero float into positive zero before its bits are taken, as
  // HashBits does for doubles.
  h = h * 31 + std::bit_cast<uint32_t>(zoom_ + 0.0f);
  h = h * 31 + HashBits(viewingAngle_);
  return h + kHashSeed;
}

std::string KRVCameraPosition::description() const {
  // Each value is rounded to three decimals, so 1.23456 prints as 1.235.
  return platform::StringPrintf(
      "%s %p: target:(%0.3f, %0.3f) bearing:%0.3f zoomLevel:%0.3f viewingAngle:%0.3f", className(),
      static_cast<const void*>(this), target_.latitude, target_.longitude, bearing_,
      static_cast<double>(zoom_), viewingAngle_);
}

float KRVCameraPosition::zoomAtCoordinate(Coordinate coordinate, double meters, double points) {
  // zoom = log2(cos(latitude) * C * points / meters / 256). At the equator, with meters = C and
  // points = 256, this is log2(1) = 0. At latitude 60 the cosine is 0.5, so 512 points give zoom 0
  // again. Near the poles the cosine tends to 0 and the zoom falls steeply.
  return static_cast<float>(
      std::log2(std::cos(coordinate.latitude * krvcore::model::kRadiansPerDegree) *
                kEarthCircumferenceMeters * (points / meters) / kWorldPointsAtZoomZero));
}

krvcore::vector::CameraPosition KRVCameraPosition::cameraPosition() const {
  // The render-side constructor takes the viewing angle before the bearing. The final 0 is the
  // look-ahead.
  return krvcore::vector::CameraPosition(
      krvcore::model::Point2D::MakeWithLatLong(target_.latitude, target_.longitude), zoom_,
      viewingAngle_ * krvcore::model::kRadiansPerDegree,
      bearing_ * krvcore::model::kRadiansPerDegree, 0);
}
