#pragma once

#include <cmath>

namespace krvcore::kerbline {

// Where a panorama camera looks, in radians: the field of view across the longer side of the
// view, the field of view across its height at zoom 1 (not a number until computed for a view
// size), pitch (positive up), yaw (north 0, clockwise seen from above) and zoom.
class CameraPosition {
 public:
  static constexpr float kMinFov = 0.017453292f;   // 1°
  static constexpr float kMaxFov = 2.7925267f;     // 160°
  static constexpr float kMaxPitch = 1.3089969f;   // 75°
  static constexpr float kMinZoom = 1.0f;
  static constexpr float kMaxZoom = 5.0f;

  CameraPosition() = default;
  // Every field 0, unclamped: what a camera made with no update holds.
  static CameraPosition Zero() {
    CameraPosition zero;
    zero.max_fov_ = zero.vertical_fov_ = zero.pitch_ = zero.yaw_ = zero.zoom_factor_ = 0.0f;
    return zero;
  }
  // Clamps the field of view, pitch and zoom; the yaw is kept as given.
  CameraPosition(float fov, float yaw, float pitch, float zoom);
  // The fields of view are stored as given; pitch and zoom are clamped.
  CameraPosition(float fov, float verticalFov, float yaw, float pitch, float zoom);

  // b's field of view; the other values a + (b − a)·t, yaw as a plain number.
  static CameraPosition Interpolate(const CameraPosition& a, const CameraPosition& b, float t);

  // Yaw wrapped into [0, 2π).
  CameraPosition GetPanned(float deltaYaw, float deltaPitch) const;
  CameraPosition GetZoomed(float zoom) const;
  // The vertical field of view must be computed again for the new field of view.
  CameraPosition GetWithMaxFOV(float fov) const;
  CameraPosition GetWithAngles(float yaw, float pitch) const;

  void UpdateVerticalFov(float width, float height);
  float VerticalFovForZoom() const;
  // Eye at the origin, looking along dir(yaw, pitch), y up; each an array of three floats.
  void CalculateLookAt(float* eye, float* centre, float* up) const;

  float max_fov() const { return max_fov_; }
  float vertical_fov() const { return vertical_fov_; }
  float pitch() const { return pitch_; }
  float yaw() const { return yaw_; }
  float zoom_factor() const { return zoom_factor_; }

  // Exact comparison; a vertical field of view not yet computed never matches.
  bool operator==(const CameraPosition& other) const;
  bool operator!=(const CameraPosition& other) const { return !(*this == other); }

  static float ClampPitch(float pitch);
  static float ClampZoom(float zoom);

 private:
  float max_fov_ = 1.5707964f;
  float vertical_fov_ = NAN;
  float pitch_ = 0.0f;
  float yaw_ = 0.0f;
  float zoom_factor_ = 1.0f;
};

}  // namespace krvcore::kerbline
