/*
 * Derives new camera positions through the five-value constructor, which clamps pitch and zoom but
 * stores both fields of view as given. It also computes the vertical field and the look-at vectors
 * that Camera turns into matrices.
 */
#include "panoramas/engine/camera_position.h"

#include <algorithm>

#include "panoramas/kerbline_angles.h"

namespace krvcore::kerbline {

float CameraPosition::ClampPitch(float pitch) { return std::clamp(pitch, -kMaxPitch, kMaxPitch); }

float CameraPosition::ClampZoom(float zoom) { return std::clamp(zoom, kMinZoom, kMaxZoom); }

CameraPosition::CameraPosition(float fov, float yaw, float pitch, float zoom)
    : max_fov_(std::clamp(fov, kMinFov, kMaxFov)),
      pitch_(ClampPitch(pitch)),
      yaw_(yaw),
      zoom_factor_(ClampZoom(zoom)) {}

// Unclamped fields of view let Interpolate and GetWithMaxFOV pass values through, NaN included.
CameraPosition::CameraPosition(float fov, float verticalFov, float yaw, float pitch, float zoom)
    : max_fov_(fov),
      vertical_fov_(verticalFov),
      pitch_(ClampPitch(pitch)),
      yaw_(yaw),
      zoom_factor_(ClampZoom(zoom)) {}

CameraPosition CameraPosition::Interpolate(const CameraPosition& a, const CameraPosition& b,
                                           float t) {
  auto mix = [t](float from, float to) { return from + (to - from) * t; };
  return CameraPosition(b.max_fov_, mix(a.vertical_fov_, b.vertical_fov_), mix(a.yaw_, b.yaw_),
                        mix(a.pitch_, b.pitch_), mix(a.zoom_factor_, b.zoom_factor_));
}

CameraPosition CameraPosition::GetPanned(float deltaYaw, float deltaPitch) const {
  // The sum is wrapped and the constructor clamps the new pitch; for example, yaw 0.2 − 0.5
  // becomes 2π − 0.3.
  return CameraPosition(max_fov_, vertical_fov_, WrapKerblineYaw(yaw_ + deltaYaw),
                        pitch_ + deltaPitch, zoom_factor_);
}

CameraPosition CameraPosition::GetZoomed(float zoom) const {
  return CameraPosition(max_fov_, vertical_fov_, yaw_, pitch_, zoom);
}

CameraPosition CameraPosition::GetWithMaxFOV(float fov) const {
  return CameraPosition(fov, NAN, yaw_, pitch_, zoom_factor_);
}

CameraPosition CameraPosition::GetWithAngles(float yaw, float pitch) const {
  return CameraPosition(max_fov_, vertical_fov_, yaw, pitch, zoom_factor_);
}

void CameraPosition::UpdateVerticalFov(float width, float height) {
  if (width > height) {
    // Landscape views narrow the field to the height: 400 × 300 at π/2 gives 2·atan2(300, 400) ≈
    // 1.287. A portrait or square view keeps max_fov_.
    vertical_fov_ = 2.0f * std::atan2(std::tan(max_fov_ / 2.0f) * height, width);
  } else {
    vertical_fov_ = max_fov_;
  }
}

float CameraPosition::VerticalFovForZoom() const {
  // Zoom divides the tangent of the half-angle: zoom 1 returns the field unchanged, and zoom 2
  // halves tan(v / 2).
  return 2.0f * std::atan2(std::tan(vertical_fov_ / 2.0f), zoom_factor_);
}

void CameraPosition::CalculateLookAt(float* eye, float* centre, float* up) const {
  eye[0] = eye[1] = eye[2] = 0.0f;
  const float cosPitch = std::cos(pitch_);
  // Yaw 0 looks along +z, and yaw π/2 along −x.
  centre[0] = -std::sin(yaw_) * cosPitch;
  centre[1] = std::sin(pitch_);
  centre[2] = std::cos(yaw_) * cosPitch;
  up[0] = 0.0f;
  up[1] = 1.0f;
  up[2] = 0.0f;
}

bool CameraPosition::operator==(const CameraPosition& other) const {
  // NaN never equals itself, so positions with an uncomputed vertical field never match.
  return max_fov_ == other.max_fov_ && yaw_ == other.yaw_ && pitch_ == other.pitch_ &&
         zoom_factor_ == other.zoom_factor_ && vertical_fov_ == other.vertical_fov_;
}

}  // namespace krvcore::kerbline
