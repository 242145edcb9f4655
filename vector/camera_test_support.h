#pragma once

#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "base/reffed_ptr.h"
#include "model/model_constants.h"
#include "model/point_2d.h"
#include "renderer/render_target.h"
#include "vector/camera.h"

namespace krvcore::vector::testing {

// One camera of the test tables: where it looks, how, and on which screen.
struct CameraCase {
  std::string name;
  model::Point2D target;
  float zoom;
  double tilt_degrees;
  double bearing_degrees;
  int width_px;
  int height_px;
  float scale;
};

inline CameraCase const kCameraCases[] = {
    {"straight down, origin", {0, 0}, 10, 0, 0, 800, 600, 1},
    {"tilted, rotated", {123456789, -98765432}, 14.5f, 45, 30, 640, 960, 2},
    {"steep tilt", {-300000000, 200000000}, 12, 60, 300, 1024, 768, 1},
    {"low zoom, wide", {5000000, 0}, 3.3f, 20, 90, 1200, 400, 1},
    {"east of the antimeridian",
     {KRVx_kModel_HalfWorldWidth - 4000, 1000000},
     11,
     30,
     80,
     600,
     600,
     1},
    {"west of the antimeridian",
     {-KRVx_kModel_HalfWorldWidth + 2500, -7000000},
     9.7f,
     50,
     250,
     500,
     700,
     2},
    {"near the north pole", {1000, KRVx_kModel_HalfWorldWidth - 200000}, 8, 40, 10, 700, 500, 1},
    {"near the south pole", {-1000, -KRVx_kModel_HalfWorldWidth + 100000}, 6, 0, 0, 400, 400, 1},
    {"high zoom", {77777777, 33333333}, 19.2f, 55, 135, 375, 667, 3},
};

inline base::reffed_ptr<Camera> MakeCamera(const CameraCase& c) {
  auto target = base::MakeReffed<renderer::RenderTarget>(c.width_px, c.height_px, c.scale);
  CameraPosition position(c.target, c.zoom, c.tilt_degrees * std::numbers::pi / 180,
                          c.bearing_degrees * std::numbers::pi / 180, 0);
  return base::MakeReffed<Camera>(target, position);
}

// An independent ray caster: the eye and the ray of a pixel built straight from the position's
// angles, not from the camera's matrices. Answers the ground point in world units (doubles,
// unwrapped) or nothing when the ray does not come down.
class GroundRayCaster {
 public:
  explicit GroundRayCaster(const CameraCase& c) : case_(c) {
    const double t = c.tilt_degrees * std::numbers::pi / 180;
    const double b = c.bearing_degrees * std::numbers::pi / 180;
    focal_ = 0.5 / std::tan(Camera::kDefaultFOVY / 2);
    const double height_pt = c.height_px / c.scale;
    const double distance = height_pt / 256 * std::exp2(30 - c.zoom) * focal_;
    forward_[0] = std::sin(b) * std::sin(t);
    forward_[1] = std::cos(b) * std::sin(t);
    forward_[2] = -std::cos(t);
    up_[0] = std::sin(b) * std::cos(t);
    up_[1] = std::cos(b) * std::cos(t);
    up_[2] = std::sin(t);
    // right = forward x up
    right_[0] = forward_[1] * up_[2] - forward_[2] * up_[1];
    right_[1] = forward_[2] * up_[0] - forward_[0] * up_[2];
    right_[2] = forward_[0] * up_[1] - forward_[1] * up_[0];
    for (int i = 0; i < 3; ++i) eye_[i] = -distance * forward_[i];
    eye_[0] += c.target.x;
    eye_[1] += c.target.y;
  }

  std::optional<std::pair<double, double>> Ground(double px, double py) const {
    const double sx = (px - case_.width_px / 2.0) / (case_.height_px * focal_);
    const double sy = (case_.height_px / 2.0 - py) / (case_.height_px * focal_);
    double dir[3];
    for (int i = 0; i < 3; ++i) dir[i] = forward_[i] + sx * right_[i] + sy * up_[i];
    if (!(dir[2] < 0)) return std::nullopt;
    const double s = -eye_[2] / dir[2];
    return std::make_pair(eye_[0] + s * dir[0], eye_[1] + s * dir[1]);
  }

  // The screen row above which the ground lies beyond the visible angle.
  double TopRow() const {
    const double t = case_.tilt_degrees * std::numbers::pi / 180;
    const double visible = Camera::GetMaxVisibleAngle(static_cast<float>(eye_[2]));
    const double phi = std::min(Camera::kDefaultFOVY / 2 + t, visible) - t;
    return 0.5 * case_.height_px - std::tan(phi) * case_.height_px * focal_;
  }

  double eye_height() const { return eye_[2]; }

 private:
  CameraCase case_;
  double focal_;
  double forward_[3];
  double up_[3];
  double right_[3];
  double eye_[3];
};

}  // namespace krvcore::vector::testing
