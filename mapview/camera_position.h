#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/location/location_coordinate.h"
#include "vector/camera_position.h"

class KRVMutableCameraPosition;

// Where a map camera looks: the target coordinate, the zoom, the bearing (degrees clockwise from
// north) and the viewing angle (degrees from straight down). Every way of making one, and every
// setter of the mutable subclass, brings the fields into range: latitude into [-90, 90],
// longitude into [-180, 180), zoom into [kKRVMinZoomLevel, kKRVMaxZoomLevel], bearing into
// [0, 360), viewing angle into [0, 90]. The zoom-dependent tilt limit (KRVMaxViewingAngle) is the
// map view's to apply when it takes the camera. A value that is already in range is kept as
// given, NaN included.
class KRVCameraPosition : public std::enable_shared_from_this<KRVCameraPosition> {
 public:
  using Coordinate = platform::LocationCoordinate2D;

  // Target (0, 0), zoom kKRVMaxZoomLevel, bearing and viewing angle 0.
  KRVCameraPosition();
  KRVCameraPosition(Coordinate target, float zoom, double bearing, double viewingAngle);
  // From the render side's camera: the world point's coordinate and the angles in degrees.
  explicit KRVCameraPosition(const krvcore::vector::CameraPosition& position);
  virtual ~KRVCameraPosition() = default;

  // Bearing and viewing angle 0 where not given.
  static std::shared_ptr<KRVCameraPosition> cameraWithTarget(Coordinate target, float zoom);
  static std::shared_ptr<KRVCameraPosition> cameraWithLatitude(double latitude, double longitude,
                                                               float zoom);
  static std::shared_ptr<KRVCameraPosition> cameraWithTarget(Coordinate target, float zoom,
                                                             double bearing, double viewingAngle);
  static std::shared_ptr<KRVCameraPosition> cameraWithLatitude(double latitude, double longitude,
                                                               float zoom, double bearing,
                                                               double viewingAngle);

  Coordinate target() const { return target_; }
  float zoom() const { return zoom_; }
  double bearing() const { return bearing_; }
  double viewingAngle() const { return viewingAngle_; }

  // An immutable camera is its own copy (a new one only when this object is not held by a
  // shared pointer); a mutable one copies into a new immutable camera.
  virtual std::shared_ptr<KRVCameraPosition> copy() const;
  std::shared_ptr<KRVMutableCameraPosition> mutableCopy() const;

  // Equal when the classes are the same or one derives from the other and the five values are
  // exactly equal (so a NaN field is never equal).
  bool isEqual(const KRVCameraPosition& other) const;
  bool operator==(const KRVCameraPosition& other) const { return isEqual(other); }
  uint64_t hash() const;
  std::string description() const;
  virtual const char* className() const { return "KRVCameraPosition"; }

  // The zoom at which `meters` at the coordinate's latitude span `points`, on the map's sphere
  // (the longitude does not matter).
  static float zoomAtCoordinate(Coordinate coordinate, double meters, double points);

  // The render side's form: world point, radians, no look-ahead.
  krvcore::vector::CameraPosition cameraPosition() const;

 protected:
  // Whether `other` is of this object's class or of a class derived from it. A subclass with an
  // identity of its own overrides this with a cast to its own type.
  virtual bool isKindOfMyClass(const KRVCameraPosition& other) const;

  static Coordinate clampedTarget(Coordinate target);
  static double clampedViewingAngle(double viewingAngle);

  Coordinate target_;
  float zoom_;
  double bearing_;
  double viewingAngle_;
};

template <>
struct std::hash<KRVCameraPosition> {
  size_t operator()(const KRVCameraPosition& camera) const { return camera.hash(); }
};
