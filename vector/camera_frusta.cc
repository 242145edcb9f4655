// The ground footprints of the map camera: the view frustum, the labelling frustum and the
// buildings frustum with its fade depths. Each is rebuilt at most once per camera change and only
// when asked for.

#include <algorithm>
#include <cmath>

#include "model/int32_round.h"
#include "vector/camera.h"

namespace krvcore {
namespace vector {

// Below FarCameraHeight the limit is the angle whose cosine is eye_height over
// ZeroVisibilityDistance, so a higher eye gets a smaller angle. From FarCameraHeight up the limit
// is fixed.
double Camera::GetMaxVisibleAngle(float eye_height) {
  if (eye_height < FarCameraHeight()) {
    return std::acos(eye_height / ZeroVisibilityDistance());
  }
  return FarMaxVisibleAngle();
}

model::WrappedFrustum2D Camera::GetFrustumClippedToAngle(double angle) const {
  const double t = position_.viewing_angle_radians();
  // Angles here are measured from the vertical, so subtracting the tilt t gives the angle above
  // the view axis. That angle is first capped by the eye height's visible limit.
  const double phi = std::min(angle, GetMaxVisibleAngle(eye_offset_.z)) - t;
  const float w = static_cast<float>(render_width_px());
  const float h = static_cast<float>(render_height_px());
  // A ray phi above the view axis crosses the screen tan(phi)*h*focal_factor pixels above the
  // centre row. Those pixels become the top edge of the footprint, while its bottom edge is always
  // the screen's bottom row.
  const float y_top = 0.5f * h - static_cast<float>(std::tan(phi) * h * focal_factor_);
  const model::Point2D bottom_left = GroundCornerUnderPixel({0, h});
  const model::Point2D bottom_right = GroundCornerUnderPixel({w, h});
  const model::Point2D top_left = GroundCornerUnderPixel({0, y_top});
  const model::Point2D top_right = GroundCornerUnderPixel({w, y_top});
  return model::WrappedFrustum2D(bottom_left, bottom_right, top_left, top_right);
}

void Camera::UpdateViewFrustumIfDirty() const {
  // Without a usable projection the last good footprint stays: an empty or stale footprint is
  // safer for the tile and label code than one built from corners that do not exist.
  if (!view_frustum_dirty_ || !projection_valid_) return;
  // The top of the view is half the field of view above the view axis, which is fovy/2 + t from
  // the vertical. It is cut back when the eye is too high to see that far.
  view_frustum_ = GetFrustumClippedToAngle(fovy_ / 2 + position_.viewing_angle_radians());
  view_frustum_dirty_ = false;
}

void Camera::UpdateLabelingFrustumIfDirty() const {
  if (!labeling_frustum_dirty_ || !projection_valid_) return;
  const double t = position_.viewing_angle_radians();
  if (t == 0) {
    labeling_frustum_ = GetFrustumProjection();
  } else {
    // The tangent is the view axis's sin t plus 0.5/focal_factor, over cos t. With focal_factor 1
    // and t = 45°, the tangent is (0.707 + 0.5) / 0.707 ≈ 1.71, so the angle is about 59.6°.
    labeling_frustum_ =
        GetFrustumClippedToAngle(std::atan((std::sin(t) + 0.5 / focal_factor_) / std::cos(t)));
  }
  labeling_frustum_dirty_ = false;
}

void Camera::UpdateBuildingsFrustumIfDirty() const {
  if (!buildings_frustum_dirty_ || !projection_valid_) return;
  const double t = position_.viewing_angle_radians();
  // With no tilt there is nothing to fade, and -1 marks both fade depths as unused.
  if (t <= 0) {
    buildings_frustum_ = GetFrustumProjection();
    buildings_fade_start_z_ = -1;
    buildings_fade_end_z_ = -1;
  } else {
    const model::WrappedFrustum2D labeling = GetLabelingFrustumProjection();
    // The labelling footprint's last vertex is wrapped into world bounds before it is measured,
    // because GetSceneDepth is called with wrapping on.
    const model::Point2D far_left = labeling.LastVertex().wrapXToWorldBounds();
    const float margin_px = render_scale() * kBuildingsLabelingMarginPt;
    const float depth = GetSceneDepth(far_left, true);
    const float h_px = static_cast<float>(render_height_px());
    // Turns the pixel margin into a ground distance at that depth: depth * margin_px / (h_px *
    // focal_factor).
    const float v = static_cast<float>(depth * margin_px / (h_px * focal_factor_));
    // That distance, over eye_distance_ * cos t, is added to the labelling tangent. The buildings
    // footprint thus reaches one margin further than the labelling one.
    const double pushed =
        (std::sin(t) + 0.5 / focal_factor_) / std::cos(t) + v / (eye_distance_ * std::cos(t));
    buildings_frustum_ = GetFrustumClippedToAngle(std::atan(pushed));
    auto normalised_depth = [this](const model::Point2D& c) {
      const float h = eye_offset_.z;
      // The coordinates are subtracted in double before narrowing to float, which keeps precision
      // for large world coordinates. They are then scaled into camera space, where one unit is one
      // eye height.
      const float x = static_cast<float>(static_cast<double>(c.x) - look_target_.x) / h;
      const float y = static_cast<float>(static_cast<double>(c.y) - look_target_.y) / h;
      const math::Vector4f clip = vp_matrix() * math::Vector4f{x, y, 0, 1};
      return clip.z / clip.w;
    };
    // Fading starts at the far edge of the labelling footprint and ends at the far edge of the
    // pushed buildings footprint.
    buildings_fade_start_z_ = normalised_depth(far_left);
    buildings_fade_end_z_ = normalised_depth(buildings_frustum_.LastVertex());
  }
  buildings_frustum_dirty_ = false;
}

model::WrappedFrustum2D Camera::GetFrustumProjection() const {
  // The footprint is built lazily, at most once per change that sets the dirty flag.
  UpdateViewFrustumIfDirty();
  return view_frustum_;
}

model::WrappedFrustum2D Camera::GetLabelingFrustumProjection() const {
  UpdateLabelingFrustumIfDirty();
  return labeling_frustum_;
}

model::WrappedFrustum2D Camera::GetFullyVisibleBuildingsFrustumProjection() const {
  // Buildings counted as fully visible use the same footprint as the labels.
  return GetLabelingFrustumProjection();
}

model::WrappedFrustum2D Camera::GetBuildingsFrustumProjection() const {
  UpdateBuildingsFrustumIfDirty();
  return buildings_frustum_;
}

float Camera::GetBuildingsFadeStartZ() const {
  UpdateBuildingsFrustumIfDirty();
  return buildings_fade_start_z_;
}

float Camera::GetBuildingsFadeEndZ() const {
  UpdateBuildingsFrustumIfDirty();
  return buildings_fade_end_z_;
}

}  // namespace vector
}  // namespace krvcore
