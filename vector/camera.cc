/*
 * Places a perspective camera over the horizontally repeating world and converts between world
 * points and screen pixels. Recompute derives everything from the position, the field of view and
 * the target size. That covers the eye distance, the look-ahead shift of the target, the view axis
 * and eye offset, the look-at, viewport and screen matrices with their inverses, and whether they
 * are usable. Recompute also bumps the change token and marks all three frustums dirty. The
 * setters call it only on a real change. Projection measures points from the look target, with x
 * wrapped onto the world, and unprojection intersects a pixel's ray with the ground.
 */
#include "vector/camera.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "base/class_name.h"
#include "base/string_printf.h"
#include "model/int32_round.h"
#include "model/model_constants.h"
#include "renderer/matrix_inverse.h"
#include "renderer/render_pass.h"

namespace krvcore {
namespace vector {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Brings an angle into [0, 2pi) with at most one turn, as the axis and the up vector expect
// of bearings within one turn.
double WithinOneTurn(double angle) {
  // A single turn of correction is enough for inputs within one turn of the range. For example,
  // pi/2 minus a bearing of pi is -pi/2, which becomes 3pi/2.
  if (angle < 0) return angle + kTwoPi;
  if (angle >= kTwoPi) return angle - kTwoPi;
  return angle;
}

// The focal factor of a field of view: the tangent in single precision, the quotient in double.
double FocalFactor(double fovy) { return 0.5 / std::tan(static_cast<float>(fovy / 2)); }

// x difference on the repeating world, brought into [-2^29, 2^29).
int32_t WrappedDeltaX(int32_t px, int32_t tx) {
  // When a difference that already wraps in 32 bits is still more than half a world away, it is
  // shifted by half a world, masked to one world width and shifted back. A difference 5 past the
  // half width therefore comes back 5 above minus the half width. The shift is done on unsigned
  // values to avoid signed overflow.
  const int32_t dx = math::WrapSub(px, tx);
  if (dx >= -KRVx_kModel_HalfWorldWidth && dx < KRVx_kModel_HalfWorldWidth) return dx;
  const uint32_t shifted =
      static_cast<uint32_t>(dx) + static_cast<uint32_t>(KRVx_kModel_HalfWorldWidth);
  return static_cast<int32_t>(shifted & static_cast<uint32_t>(KRVx_kModel_WorldWidthMask)) -
         KRVx_kModel_HalfWorldWidth;
}

bool AllFinite(const math::Matrix4f& m) {
  for (float v : m.m) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// Returned together with in_front false, so a caller that ignores the flag still gets a point far
// off any screen.
const math::Vector2f kNotInFront{FLT_MAX, FLT_MAX};

// x as it is while it rounds into 32 bits; beyond, moved by whole world widths into the world.
double WithinInt32OrWorld(double x) {
  // Values strictly inside these bounds round into int32 as they are. Anything further out is
  // reduced by whole world widths into [-W/2, W/2).
  if (x > -2147483648.5 && x < 2147483647.5) return x;
  const double width = KRVx_kModel_WorldWidth;
  return x - width * std::floor((x + width / 2) / width);
}

}  // namespace

float Camera::ZeroVisibilityDistance() {
  return static_cast<float>(1 << (KRVx_kModel_WorldCoordinateBits - 12));
}

float Camera::FarMaxVisibleAngle() { return static_cast<float>(75.0 * std::numbers::pi / 180.0); }

float Camera::FarCameraHeight() { return ZeroVisibilityDistance() * 0.25881907f; }

std::vector<renderer::PassID> Camera::DefaultPasses() {
  return {renderer::kPassOpaque, renderer::kPassTransparent};
}

Camera::Camera(const base::reffed_ptr<renderer::RenderTarget>& target,
               const CameraPosition& position)
    : Camera(target, position, DefaultPasses(), false) {}

Camera::Camera(const base::reffed_ptr<renderer::RenderTarget>& target,
               const CameraPosition& position, std::vector<renderer::PassID> passes)
    : Camera(target, position, std::move(passes), false) {}

Camera::Camera(const base::reffed_ptr<renderer::RenderTarget>& target,
               const CameraPosition& position, std::vector<renderer::PassID> passes,
               bool flip_vertically)
    : renderer::Camera3D(target, std::move(passes), flip_vertically, kNearPlane, kFarPlane,
                         static_cast<float>(kDefaultFOVY)),
      focal_factor_(FocalFactor(kDefaultFOVY)),
      view_frustum_(model::WrappedFrustum2D::EmptyWrappedFrustum2D()),
      labeling_frustum_(model::WrappedFrustum2D::EmptyWrappedFrustum2D()),
      buildings_frustum_(model::WrappedFrustum2D::EmptyWrappedFrustum2D()) {
  // The base class got only a float, so the exact angle is kept here in double.
  fovy_ = kDefaultFOVY;
  // Each camera gets its own token object, copies included, rather than sharing one.
  camera_token_.reset(new MutableState(), base::kAdoptRef);
  // The default position is the applied one, so a default argument still derives the matrices.
  Recompute();
  SetCameraPosition(position);
}

// A copy clones the render target but takes the default passes. It carries over only the field of
// view, focal factor, degeneracy flag and position, and its frustums start empty until derived.
Camera::Camera(const Camera& other)
    : renderer::Camera3D(other.render_target()->Clone(), DefaultPasses(), kNearPlane, kFarPlane,
                         static_cast<float>(other.fovy_)),
      focal_factor_(other.focal_factor_),
      view_frustum_(model::WrappedFrustum2D::EmptyWrappedFrustum2D()),
      labeling_frustum_(model::WrappedFrustum2D::EmptyWrappedFrustum2D()),
      buildings_frustum_(model::WrappedFrustum2D::EmptyWrappedFrustum2D()) {
  fovy_ = other.fovy_;
  field_of_view_degenerate_ = other.field_of_view_degenerate_;
  camera_token_.reset(new MutableState(), base::kAdoptRef);
  Recompute();
  SetCameraPosition(other.position_);
}

Camera::~Camera() = default;

void Camera::OnRenderTargetSizeChanged(renderer::RenderTarget* target, int32_t width,
                                       int32_t height) {
  renderer::Camera3D::OnRenderTargetSizeChanged(target, width, height);
  // The pixel size feeds the eye distance and the viewport matrix, so everything is derived again.
  Recompute();
}

std::string Camera::StringValue() const {
  return utils::krvutils::KRVx_StringPrintf(
      "<%s: target=%s dist=%f bearing=%f angle=%f>", KRV_SHORT_CLASS_NAME().c_str(),
      look_target_.StringValue().c_str(), eye_distance_,
      position_.bearing_radians() * model::kDegreesPerRadian,
      position_.viewing_angle_radians() * model::kDegreesPerRadian);
}

void Camera::SetCameraPosition(const CameraPosition& position) {
  // An equal position skips Recompute, so the change token moves only on real changes.
  if (position == position_) return;
  position_ = position;
  Recompute();
}

void Camera::SetFieldOfView(double fovy) {
  // NaN says nothing about the wanted view; keep the current one.
  if (std::isnan(fovy)) return;
  // Out-of-range angles are clamped. A non-positive angle is also flagged degenerate, which makes
  // Recompute mark the projection invalid even though the clamped angle itself is usable.
  const double clamped = std::clamp(fovy, kMinFieldOfView, kMaxFieldOfView);
  const bool degenerate = fovy <= 0;
  // Both the angle and the flag must be unchanged to skip. For example, -1 after kMinFieldOfView
  // clamps to the same angle but flips the flag, so it still recomputes.
  if (clamped == fovy_ && degenerate == field_of_view_degenerate_) return;
  fovy_ = clamped;
  field_of_view_degenerate_ = degenerate;
  SetProjection(kNearPlane, kFarPlane, static_cast<float>(clamped));
  // The focal factor follows the clamped angle, so the eye distance in Recompute always matches
  // the projection just set.
  focal_factor_ = FocalFactor(clamped);
  Recompute();
}

void Camera::SetRenderDimensions(int width, int height) { render_target()->SetSize(width, height); }

float Camera::AspectRatio() const { return render_width_pt() / render_height_pt(); }

// The axis runs from the eye towards the target. Tilt 0 gives (0, 0, -1), straight down. Alpha
// turns the bearing into an angle from +x, so bearing 0 leans the axis towards +y and bearing pi/2
// leans it towards +x.
math::Vector3f Camera::CalculateCameraAxis(const CameraPosition& position) {
  const double t = position.viewing_angle_radians();
  const double alpha = WithinOneTurn(std::numbers::pi / 2 - position.bearing_radians());
  return {static_cast<float>(std::cos(alpha) * std::sin(t)),
          static_cast<float>(std::sin(alpha) * std::sin(t)), static_cast<float>(-std::cos(t))};
}

// The eye sits opposite the axis at the given distance, so an axis pointing down puts the eye
// above the target with positive z.
math::Vector3f Camera::CalculateRelativePosition(const math::Vector3f& axis, float distance) {
  return axis * -distance;
}

math::Vector3f Camera::Up() const {
  const double t = position_.viewing_angle_radians();
  // Looking straight down, the eye offset has no horizontal part, so the cross product below would
  // be degenerate. Up is then taken directly from the bearing.
  if (t == 0) {
    const double alpha = WithinOneTurn(std::numbers::pi / 2 - position_.bearing_radians());
    return {static_cast<float>(std::cos(alpha)), static_cast<float>(std::sin(alpha)), 0};
  }
  const math::Vector3f right = Right();
  // Up is perpendicular both to Right and to the direction from the eye to the target.
  return right.Cross(eye_offset_ * -1.0f).Normalized();
}

math::Vector3f Camera::Right() const {
  const double t = position_.viewing_angle_radians();
  if (t == 0) {
    const double beta = WithinOneTurn(-position_.bearing_radians());
    return {static_cast<float>(std::cos(beta)), static_cast<float>(std::sin(beta)), 0};
  }
  // A negative tilt swings the eye offset to the opposite side, and sigma flips the result back so
  // that Right keeps its side.
  const float sigma = t < 0 ? -1.0f : 1.0f;
  return math::Vector3f{-sigma * eye_offset_.y, sigma * eye_offset_.x, 0}.Normalized();
}

// These are the current derived values. change_token moves on every Recompute, so two snapshots
// with equal tokens come from the same derivation.
renderer::SpriteCameraValues Camera::GetSpriteCameraValues() const {
  renderer::SpriteCameraValues values;
  values.target = look_target_;
  values.zoom = position_.zoom();
  values.distance = eye_distance_;
  values.distance_factor = focal_factor_;
  values.eye_height = eye_offset_.z;
  values.bearing = position_.bearing_radians();
  values.tilt = position_.viewing_angle_radians();
  values.change_token = camera_token_->get_state_token();
  values.render_height_px = render_height_px();
  values.viewport_matrix = viewport_matrix_;
  values.inverse_viewport_matrix = inverse_viewport_matrix_;
  return values;
}

void Camera::Recompute() {
  const double t = position_.viewing_angle_radians();
  const double b = position_.bearing_radians();
  const float lookahead = position_.look_ahead();
  const float quotient = render_height_pt() / static_cast<float>(KRVx_kModel_TileEdgeLengthDp);
  const float zoom_difference = static_cast<float>(KRVx_kModel_MaxZoom) - position_.zoom();
  // The eye distance makes the height seen at the target, 2 d tan(fovy/2), equal to (render height
  // in points / tile edge) × 2^(max zoom - zoom). Each zoom level down therefore doubles it.
  eye_distance_ =
      static_cast<float>(static_cast<double>(quotient) *
                         std::exp2(static_cast<double>(zoom_difference)) * focal_factor_);
  const double d = eye_distance_;

  look_target_ = position_.target();
  // A non-zero look-ahead moves the target by s along the bearing, with sin(b) on x and cos(b) on
  // y. The step is computed in double and then truncated into a wrapping int32 add. With a
  // look-ahead of 0 the target is the position's own.
  if (lookahead != 0) {
    const double s = (std::sin(t) - std::tan(t - lookahead * fovy_ / 2) * std::cos(t)) * d;
    look_target_.x =
        math::WrapAdd(look_target_.x, math::TruncateToInt32(static_cast<float>(std::sin(b) * s)));
    look_target_.y =
        math::WrapAdd(look_target_.y, math::TruncateToInt32(static_cast<float>(std::cos(b) * s)));
  }

  view_axis_ = CalculateCameraAxis(position_);
  eye_offset_ = CalculateRelativePosition(view_axis_, eye_distance_);
  const float h = eye_offset_.z;

  // Dividing by h puts the eye at height 1 above a target at the origin. Points are fed in with h
  // as w, so world offsets are scaled by 1/h to match.
  SetLookAt({eye_offset_.x / h, eye_offset_.y / h, 1}, {0, 0, 0}, Up());

  const float w_px = static_cast<float>(render_width_px());
  const float h_px = static_cast<float>(render_height_px());
  // Clip x in [-1, 1] maps to [0, w_px], and clip y maps to [h_px, 0]. For example, clip (-1, 1)
  // lands at pixel (0, 0) and clip (1, -1) at (w_px, h_px).
  math::Matrix4f scale;
  scale.at(0, 0) = w_px / 2;
  scale.at(1, 1) = -h_px / 2;
  math::Matrix4f translation;
  translation.at(0, 3) = 1;
  translation.at(1, 3) = -1;
  viewport_matrix_ = scale * translation;
  // The screen matrix takes an offset from the target, scaled by 1/h through w, straight to pixels
  // with the clip depth in z.
  screen_matrix_ = viewport_matrix_ * vp_matrix();

  bool screen_invertible = false;
  bool viewport_invertible = false;
  inverse_screen_matrix_ = renderer::InvertedOrIdentity(screen_matrix_, &screen_invertible);
  inverse_viewport_matrix_ = renderer::InvertedOrIdentity(viewport_matrix_, &viewport_invertible);
  // A target without pixels, an eye on or below the ground, or a singular product leaves no
  // meaningful conversion; the queries then answer "not valid" rather than the identity's guess.
  projection_valid_ = !field_of_view_degenerate_ && render_width_px() > 0 &&
                      render_height_px() > 0 && std::isfinite(h) && h > 0 && screen_invertible &&
                      viewport_invertible && AllFinite(screen_matrix_) &&
                      AllFinite(inverse_screen_matrix_);

  // Any derived value may have changed, so the token moves and every frustum is rebuilt on its
  // next use.
  camera_token_->mutate_state();
  view_frustum_dirty_ = true;
  labeling_frustum_dirty_ = true;
  buildings_frustum_dirty_ = true;
}

math::Vector2f Camera::GetScreenCoordinates3D(const model::Point3D& p, bool* in_front) const {
  if (!projection_valid_) {
    if (in_front) *in_front = false;
    return kNotInFront;
  }
  // Only x repeats around the world, so a point just across the seam is measured from its nearest
  // copy, while y uses plain wrapping subtraction.
  const int32_t dx = WrappedDeltaX(p.x, look_target_.x);
  const int32_t dy = math::WrapSub(p.y, look_target_.y);
  const float fx = static_cast<float>(dx);
  const float fy = static_cast<float>(dy);
  const float fz = static_cast<float>(p.z);
  const float h = eye_offset_.z;
  const math::Vector4f c = screen_matrix_ * math::Vector4f{fx, fy, fz, h};
  // A normalized depth within [-1, 1] lies between the near and far planes. Outside that range,
  // the sign of the distance along the view axis decides whether the point is in front.
  const float zn = c.z / c.w;
  bool front = std::fabs(zn) <= 1;
  if (!front) {
    const float along = (fx - eye_offset_.x) * view_axis_.x + (fy - eye_offset_.y) * view_axis_.y +
                        (fz - eye_offset_.z) * view_axis_.z;
    front = along > 0;
  }
  if (in_front) *in_front = front;
  if (!front) return kNotInFront;
  // The perspective divide gives the pixel position.
  return {c.x / c.w, c.y / c.w};
}

math::Vector2f Camera::GetScreenCoordinates3D(const model::Point3D& p) const {
  return GetScreenCoordinates3D(p, nullptr);
}

math::Vector2f Camera::GetScreenCoordinatesPx(const model::Point2D& p, bool* in_front) const {
  return GetScreenCoordinates3D({p.x, p.y, 0}, in_front);
}

platform::Point Camera::GetScreenCoordinatesPt(const model::Point2D& p, bool* in_front) const {
  const math::Vector2f px = GetScreenCoordinatesPx(p, in_front);
  // Pixels divided by the render scale give points.
  const float scale = render_scale();
  return {px.x / scale, px.y / scale};
}

bool Camera::GroundPointUnderPixel(const math::Vector2f& pixel, double* gx, double* gy) const {
  if (!projection_valid_) return false;
  // Unprojecting the pixel at depth 1 gives the far point on its ray, in eye-height units relative
  // to the target. The eye is at height 1 and the far point at zf, so the ray reaches the ground
  // at k = 1/(1 - zf) of the way from eye to far point. For example, zf = -1 gives k = 0.5.
  const math::Vector4f q = inverse_screen_matrix_ * math::Vector4f{pixel.x, pixel.y, 1, 1};
  const float xf = q.x / q.w;
  const float yf = q.y / q.w;
  const float zf = q.z / q.w;
  // Written so that a NaN depth also counts as a ray that never reaches the ground.
  if (!(zf < 1)) return false;
  const double h = eye_offset_.z;
  const double ex = static_cast<double>(look_target_.x) + eye_offset_.x;
  const double ey = static_cast<double>(look_target_.y) + eye_offset_.y;
  const double fx = static_cast<double>(look_target_.x) + h * xf;
  const double fy = static_cast<double>(look_target_.y) + h * yf;
  const double k = 1.0 / (1.0 - zf);
  *gx = ex + (fx - ex) * k;
  *gy = ey + (fy - ey) * k;
  // An infinite or NaN step through the inverse shows up here as a failure.
  return !std::isnan(*gx) && !std::isnan(*gy);
}

model::Point2D Camera::GetGroundPlaneCoordinatesPx(const math::Vector2f& pixel, bool* valid) const {
  double gx = 0, gy = 0;
  const bool on_ground = GroundPointUnderPixel(pixel, &gx, &gy);
  if (valid) *valid = on_ground;
  if (!on_ground) return {0, 0};
  // Only x is moved by whole world widths before rounding, since the world repeats in x; y is
  // rounded as it stands.
  return {math::Int32RoundSlow(WithinInt32OrWorld(gx)), math::Int32RoundSlow(gy)};
}

// Unlike GetGroundPlaneCoordinatesPx, x is not moved into the world here, and a ray that misses
// the ground gives (0, 0) with no flag.
model::Point2D Camera::GroundCornerUnderPixel(const math::Vector2f& pixel) const {
  double gx = 0, gy = 0;
  if (!GroundPointUnderPixel(pixel, &gx, &gy)) return {0, 0};
  return {math::Int32RoundSlow(gx), math::Int32RoundSlow(gy)};
}

model::Point2D Camera::GetGroundPlaneCoordinatesPt(const platform::Point& point,
                                                   bool* valid) const {
  const float scale = render_scale();
  return GetGroundPlaneCoordinatesPx(
      {static_cast<float>(point.x) * scale, static_cast<float>(point.y) * scale}, valid);
}

model::Point2D Camera::AlignToPixelGrid(const model::Point2D& p) const {
  return AlignToPixelGrid3D({p.x, p.y, 0});
}

model::Point2D Camera::AlignToPixelGrid3D(const model::Point3D& p) const {
  bool in_front = false;
  const math::Vector2f px = GetScreenCoordinates3D(p, &in_front);
  const model::Point2D fallback{p.x, p.y};
  if (!in_front) return fallback;
  bool valid = false;
  // Takes the ground point under the nearest whole pixel. Points behind the eye, or whose pixel
  // ray misses the ground, come back unchanged.
  const model::Point2D g =
      GetGroundPlaneCoordinatesPx({std::roundf(px.x), std::roundf(px.y)}, &valid);
  return valid ? g : fallback;
}

// Returns the distance of ground point p along the view axis from the eye, using p minus the
// target minus the eye offset. The offset is truncated to integers so the subtraction stays in
// wrapping int32, and `wrap` picks the nearest copy in x. Since p has z = 0, the eye's height
// enters only as -ez × az.
float Camera::GetSceneDepth(const model::Point2D& p, bool wrap) const {
  const int32_t ex = math::TruncateToInt32(eye_offset_.x);
  const int32_t ey = math::TruncateToInt32(eye_offset_.y);
  int32_t dx = math::WrapSub(math::WrapSub(p.x, ex), look_target_.x);
  const int32_t dy = math::WrapSub(math::WrapSub(p.y, ey), look_target_.y);
  if (wrap) dx = WrappedDeltaX(dx, 0);
  return static_cast<float>(dx) * view_axis_.x + static_cast<float>(dy) * view_axis_.y -
         eye_offset_.z * view_axis_.z;
}

float Camera::ComputeRect2DScreenProjectedArea(const model::Rectangle2D& r) const {
  const math::Vector2f a = GetScreenCoordinatesPx(r.VertexAtIndex(2));
  const math::Vector2f b = GetScreenCoordinatesPx(r.low());
  const math::Vector2f c = GetScreenCoordinatesPx(r.high());
  const math::Vector2f d = GetScreenCoordinatesPx(r.VertexAtIndex(0));
  // Adds the signed areas of triangles b-d-c and b-c-a, which share the diagonal from b to c, and
  // takes the magnitude.
  return std::fabs(0.5f * (d - b).Cross(c - b) + 0.5f * (c - b).Cross(a - b));
}

// Temporarily puts the camera at zoom 10 over the origin with the given tilt. It measures the
// ground under the diagonal and the top edge in both orientations, then restores the position and
// size. The span halves with each zoom level, so it equals the world width W at z = 10 - log2(W /
// extent).
float Camera::CalculateMinZoom(double viewing_angle) {
  const CameraPosition kept = position_;
  const int w = render_width_px();
  const int h = render_height_px();
  SetCameraPosition(CameraPosition({0, 0}, 10, viewing_angle, 0, 0));
  auto extent = [this](float width, float height) {
    bool valid = false;
    // The valid flags are not read, so a corner whose ray misses the ground counts as (0, 0).
    const model::Point2D tl = GetGroundPlaneCoordinatesPx({0, 0}, &valid);
    const model::Point2D tr = GetGroundPlaneCoordinatesPx({width, 0}, &valid);
    const model::Point2D br = GetGroundPlaneCoordinatesPx({width, height}, &valid);
    return std::max(tl.distanceToPoint(br), tl.distanceToPoint(tr));
  };
  const float e1 = extent(static_cast<float>(w), static_cast<float>(h));
  // Swapping width and height measures the other orientation, and the larger extent of the two
  // decides.
  SetRenderDimensions(h, w);
  const float e2 = extent(static_cast<float>(h), static_cast<float>(w));
  const double z = 10 - std::log2(static_cast<double>(KRVx_kModel_WorldWidth) / std::max(e1, e2));
  SetRenderDimensions(w, h);
  SetCameraPosition(kept);
  // The negated test also sends NaN to kMinZoomLevel. Otherwise the result is capped two levels
  // above it.
  if (!(z >= CameraPosition::kMinZoomLevel)) return CameraPosition::kMinZoomLevel;
  return static_cast<float>(std::min(z, CameraPosition::kMinZoomLevel + 2.0));
}

}  // namespace vector
}  // namespace krvcore
