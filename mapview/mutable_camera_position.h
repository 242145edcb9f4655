#pragma once

#include <memory>

#include "mapview/camera_position.h"

// A camera position whose fields can be set, each brought into range as the constructors do.
class KRVMutableCameraPosition : public KRVCameraPosition {
 public:
  using KRVCameraPosition::KRVCameraPosition;

  void setTarget(Coordinate target);
  void setZoom(float zoom);
  void setBearing(double bearing);
  void setViewingAngle(double viewingAngle);

  // A new immutable camera that no longer follows this one.
  std::shared_ptr<KRVCameraPosition> copy() const override;
  const char* className() const override { return "KRVMutableCameraPosition"; }

 protected:
  bool isKindOfMyClass(const KRVCameraPosition& other) const override;
};
