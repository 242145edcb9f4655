/*
 * Each setter stores its value only after clamping or wrapping it, and copy() builds a plain
 * KRVCameraPosition from the four stored fields.
 */
#include "mapview/mutable_camera_position.h"

#include "mapview/camera_angles.h"

void KRVMutableCameraPosition::setTarget(Coordinate target) { target_ = clampedTarget(target); }

void KRVMutableCameraPosition::setZoom(float zoom) {
  zoom_ = krvcore::vector::CameraPosition::ClampZoom(zoom);
}

void KRVMutableCameraPosition::setBearing(double bearing) { bearing_ = KRVWrapBearing(bearing); }

void KRVMutableCameraPosition::setViewingAngle(double viewingAngle) {
  viewingAngle_ = clampedViewingAngle(viewingAngle);
}

std::shared_ptr<KRVCameraPosition> KRVMutableCameraPosition::copy() const {
  return std::make_shared<KRVCameraPosition>(target_, zoom_, bearing_, viewingAngle_);
}

bool KRVMutableCameraPosition::isKindOfMyClass(const KRVCameraPosition& other) const {
  // True for this class and for any subclass of it, since dynamic_cast also succeeds on derived
  // types.
  return dynamic_cast<const KRVMutableCameraPosition*>(&other) != nullptr;
}
