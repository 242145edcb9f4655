#pragma once

#include <string>

#include "model/point_2d.h"

namespace krvcore {
namespace vector {

// The engine's form of a map camera: target on the world plane, zoom, tilt and bearing in
// radians, and how far the target is pushed down the screen (look-ahead). A plain value copied
// between threads; the zoom is kept within [kMinZoomLevel, kMaxZoomLevel] by every builder.
class CameraPosition {
 public:
  static constexpr float kMinZoomLevel = 2.0f;
  static constexpr float kMaxZoomLevel = 21.0f;

  // Zoom 20, everything else zero.
  CameraPosition() = default;
  CameraPosition(model::Point2D target, float zoom, double viewing_angle_radians,
                 double bearing_radians, float look_ahead);

  // Zoom 21, target (0, 0), infinite look-ahead, viewing angle and bearing.
  static CameraPosition InvalidCameraPosition();
  bool IsValid() const;

  CameraPosition PositionWithTarget(model::Point2D target) const;
  CameraPosition PositionWithZoom(float zoom) const;
  CameraPosition PositionWithViewingAngle(double viewing_angle_radians) const;
  CameraPosition PositionWithBearing(double bearing_radians) const;
  CameraPosition PositionWithLookAhead(float look_ahead) const;

  float zoom() const { return zoom_; }
  float look_ahead() const { return look_ahead_; }
  const model::Point2D& target() const { return target_; }
  double viewing_angle_radians() const { return viewing_angle_radians_; }
  double bearing_radians() const { return bearing_radians_; }

  std::string StringValue() const;

  // Below 2 becomes 2, above 21 becomes 21; NaN stays NaN.
  static float ClampZoom(float zoom);

 private:
  float zoom_ = 20.0f;
  float look_ahead_ = 0.0f;
  model::Point2D target_;
  double viewing_angle_radians_ = 0.0;
  double bearing_radians_ = 0.0;
};

// Every field compared exactly; a NaN anywhere makes two positions unequal.
bool operator==(const CameraPosition& a, const CameraPosition& b);
bool operator!=(const CameraPosition& a, const CameraPosition& b);

}  // namespace vector
}  // namespace krvcore
