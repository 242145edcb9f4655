/*
 * Turns a CameraPosition into view and projection matrices and reads screen points back as
 * directions on the unit sphere around the eye. SetPosition skips unchanged positions, while
 * UpdateInternals rebuilds the matrices and bumps the change token. Unproject,
 * ProjectedPointInView and GetRadianExtents all read the resulting view-projection matrix.
 */
#include "panoramas/engine/camera.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "panoramas/engine/panorama.h"
#include "panoramas/kerbline_angles.h"
#include "renderer/matrix_inverse.h"

namespace krvcore::kerbline {

namespace {

math::Vector3f ToVector3(const float* v) { return {v[0], v[1], v[2]}; }

// Each point of normalised device space mapped back through the inverse, divided by its w.
math::Vector3f Dehomogenise(math::Vector4f p) { return {p.x / p.w, p.y / p.w, p.z / p.w}; }

}  // namespace

Camera::Camera(const base::reffed_ptr<krvcore::renderer::RenderTarget>& target,
               std::vector<krvcore::renderer::PassID> passes)
    : Camera3D(target, std::move(passes), kNearPlane, kFarPlane, kFieldOfView),
      changeToken_(base::MakeReffed<krvcore::vector::MutableState>()) {}

Camera::~Camera() = default;

void Camera::SetPosition(const CameraPosition& position) {
  // A position whose vertical field of view is still NaN never compares equal, so it always
  // recomputes.
  if (position == position_) return;
  position_ = position;
  UpdateInternals();
}

void Camera::UpdateInternals() {
  float eye[3], centre[3], up[3];
  position_.CalculateLookAt(eye, centre, up);
  SetLookAt(ToVector3(eye), ToVector3(centre), ToVector3(up));
  const float verticalFov = position_.VerticalFovForZoom();
  // Rebuilt only when zoom or view shape changed the vertical field; the near and far planes stay
  // as they are.
  if (verticalFov != field_of_view()) SetProjection(near_plane(), far_plane(), verticalFov);
  changeToken_->mutate_state();
}

bool Camera::ProjectedPointInView(math::Vector4f point) const {
  const math::Vector4f clip = vp_matrix() * point;
  if (clip.w == 0) return false;
  auto inside = [](float v) { return v > -1.0f && v < 1.0f; };
  return inside(clip.x / clip.w) && inside(clip.y / clip.w) && inside(clip.z / clip.w);
}

math::Vector3f Camera::Unproject(math::Vector2f ndc, bool* ok) const {
  bool invertible = false;
  const math::Matrix4f inverse = krvcore::renderer::InvertedOrIdentity(vp_matrix(), &invertible);
  if (!invertible) {
    if (ok != nullptr) *ok = false;
    return {};
  }
  // Two points at different depths under the same screen point give the ray p0 + t·d.
  const math::Vector3f p0 = Dehomogenise(inverse * math::Vector4f{ndc.x, ndc.y, 0, 1});
  const math::Vector3f p1 = Dehomogenise(inverse * math::Vector4f{ndc.x, ndc.y, 1, 1});
  math::Vector3f d = {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  d = {d.x / length, d.y / length, d.z / length};
  auto dot = [](math::Vector3f a, math::Vector3f b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  // With d normalised, a is 1, and |p0 + t·d|² = 1 gives this quadratic. Looking along +z through
  // ndc (0, 0): p0 = (0, 0, z0) and d = (0, 0, 1), so the discriminant is 4, t = 1 − z0, and the
  // result is (0, 0, 1).
  const float a = dot(d, d);
  const float b = 2 * dot(p0, d);
  const float c = dot(p0, p0) - 1;
  const float discriminant = b * b - 4 * a * c;
  // Written as a negation so that a NaN discriminant, such as one from a zero-length d, also
  // fails.
  if (!(discriminant >= 0)) {
    if (ok != nullptr) *ok = false;
    return {};
  }
  // The larger root, the crossing ahead along d.
  const float t = (std::sqrt(discriminant) - b) / (2 * a);
  if (ok != nullptr) *ok = true;
  return {p0.x + t * d.x, p0.y + t * d.y, p0.z + t * d.z};
}

RadianRectangle Camera::GetRadianExtents() const {
  static constexpr std::array<math::Vector2f, 8> kPoints = {
      {{0, 1}, {0, -1}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}, {-1, 0}, {1, 0}}};
  std::array<float, 8> yaw{};
  std::array<float, 8> pitch{};
  for (size_t k = 0; k < kPoints.size(); ++k) {
    bool ok = false;
    const math::Vector3f v = Unproject(kPoints[k], &ok);
    // Inverts the camera's direction formula. A point that failed to unproject is (0, 0, 0) and
    // gets yaw and pitch 0.
    yaw[k] = -std::atan2(v.x, v.z);
    pitch[k] = std::atan2(v.y, std::sqrt(v.x * v.x + v.z * v.z));
  }
  float centre = 0;
  float halfWidth = 0;
  float pitchMin = 0;
  float pitchMax = 0;
  // Past a pole the far edge's yaw flips, so the centre comes from the edge away from the pole and
  // the pitch range is opened to the pole.
  if (ProjectedPointInView({0, 1, 0, 1})) {  // the zenith is on screen
    centre = yaw[1];
    halfWidth = (std::max(yaw[5], yaw[7]) - std::min(yaw[4], yaw[6])) * 1.5f * 0.5f;
    pitchMin = std::min(pitch[4], pitch[5]);
    pitchMax = kKerblineHalfPi;
  } else if (ProjectedPointInView({0, -1, 0, 1})) {  // the nadir is on screen
    centre = yaw[0];
    halfWidth = (std::max(yaw[3], yaw[7]) - std::min(yaw[2], yaw[6])) * 1.5f * 0.5f;
    pitchMin = -kKerblineHalfPi;
    pitchMax = std::max(pitch[2], pitch[3]);
  } else {
    const float lo = std::min({yaw[2], yaw[4], yaw[6]});
    const float hi = std::max({yaw[3], yaw[5], yaw[7]});
    centre = (lo + hi) / 2;
    // Level case: a view centred on heading 0.5 spanning π/2 gives a half width of π/4 · 1.25 ≈
    // 0.98, a yaw window of about −0.48 to 1.48.
    halfWidth = (hi - lo) * 1.25f * 0.5f;
    pitchMin = std::min(pitch[4], pitch[5]);
    pitchMax = std::max(pitch[2], pitch[3]);
  }
  const float polarA = kKerblineHalfPi - pitchMax;
  const float polarB = kKerblineHalfPi - pitchMin;
  return {std::min(centre - halfWidth, centre + halfWidth), std::min(polarA, polarB),
          std::max(centre - halfWidth, centre + halfWidth), std::max(polarA, polarB)};
}

RadianRectangle Camera::GetRadianExtentsForPanorama(const Panorama& panorama) const {
  RadianRectangle extents = GetRadianExtents();
  // Only yaw moves: a vehicle yaw of 1 shifts the window by π − 1, unwrapped, and the polar range
  // is kept.
  const float shift = kKerblinePi - panorama.vehicleYaw();
  const float a = extents.minYaw + shift;
  const float b = extents.maxYaw + shift;
  extents.minYaw = std::min(a, b);
  extents.maxYaw = std::max(a, b);
  return extents;
}

}  // namespace krvcore::kerbline
