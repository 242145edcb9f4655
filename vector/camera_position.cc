/*
 * CameraPosition is a value holding a ground target, a zoom, a tilt, a bearing and a look-ahead;
 * every constructor call clamps the zoom into the allowed range. The PositionWith methods copy the
 * position with one field replaced, and they go back through the constructor, so a replaced zoom
 * is clamped again. One fixed set of values serves as the invalid position, and IsValid compares
 * against it with the exact field-by-field equality defined at the end.
 */
#include "vector/camera_position.h"

#include <limits>

#include "base/string_printf.h"

namespace krvcore {
namespace vector {

// A zoom below kMinZoomLevel comes back as kMinZoomLevel and one above kMaxZoomLevel as
// kMaxZoomLevel; values in between are kept as they are.
float CameraPosition::ClampZoom(float zoom) {
  // Written as two comparisons so that a NaN zoom passes through unchanged.
  if (zoom < kMinZoomLevel) return kMinZoomLevel;
  if (zoom > kMaxZoomLevel) return kMaxZoomLevel;
  return zoom;
}

CameraPosition::CameraPosition(model::Point2D target, float zoom, double viewing_angle_radians,
                               double bearing_radians, float look_ahead)
    : zoom_(ClampZoom(zoom)),
      look_ahead_(look_ahead),
      target_(target),
      viewing_angle_radians_(viewing_angle_radians),
      bearing_radians_(bearing_radians) {}

// The invalid position has a target of {0, 0}, the maximum zoom and infinite tilt, bearing and
// look-ahead. Since infinity equals infinity, only this exact set of values compares equal to it.
CameraPosition CameraPosition::InvalidCameraPosition() {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  return CameraPosition({0, 0}, kMaxZoomLevel, kInf, kInf, std::numeric_limits<float>::infinity());
}

// A position that differs from the invalid one in any single field, even just its target, counts
// as valid.
bool CameraPosition::IsValid() const { return *this != InvalidCameraPosition(); }

CameraPosition CameraPosition::PositionWithTarget(model::Point2D target) const {
  return CameraPosition(target, zoom_, viewing_angle_radians_, bearing_radians_, look_ahead_);
}

// The new zoom passes through ClampZoom, so the copy's zoom can differ from the argument.
CameraPosition CameraPosition::PositionWithZoom(float zoom) const {
  return CameraPosition(target_, zoom, viewing_angle_radians_, bearing_radians_, look_ahead_);
}

CameraPosition CameraPosition::PositionWithViewingAngle(double viewing_angle_radians) const {
  return CameraPosition(target_, zoom_, viewing_angle_radians, bearing_radians_, look_ahead_);
}

CameraPosition CameraPosition::PositionWithBearing(double bearing_radians) const {
  return CameraPosition(target_, zoom_, viewing_angle_radians_, bearing_radians, look_ahead_);
}

CameraPosition CameraPosition::PositionWithLookAhead(float look_ahead) const {
  return CameraPosition(target_, zoom_, viewing_angle_radians_, bearing_radians_, look_ahead);
}

// The target is printed latitude first, and the angles are printed in radians, all to three
// decimals.
std::string CameraPosition::StringValue() const {
  return utils::krvutils::KRVx_StringPrintf(
      "CameraPosition Target:%0.3f, %0.3f Zoom:%0.3f ViewingAngle:%0.3f Bearing:%0.3f "
      "Lookahead:%0.3f",
      target_.latitude(), target_.longitude(), zoom_, viewing_angle_radians_, bearing_radians_,
      look_ahead_);
}

// All comparisons are exact, so positions that differ only by rounding are unequal, and a NaN in
// any field makes a position unequal even to itself.
bool operator==(const CameraPosition& a, const CameraPosition& b) {
  return a.zoom() == b.zoom() && a.look_ahead() == b.look_ahead() && a.target().x == b.target().x &&
         a.target().y == b.target().y && a.viewing_angle_radians() == b.viewing_angle_radians() &&
         a.bearing_radians() == b.bearing_radians();
}

bool operator!=(const CameraPosition& a, const CameraPosition& b) { return !(a == b); }

}  // namespace vector
}  // namespace krvcore
