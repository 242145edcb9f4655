#pragma once

#include <vector>

#include "base/reffed_ptr.h"
#include "model/vector2f.h"
#include "model/vector3f.h"
#include "model/vector4f.h"
#include "panoramas/engine/camera_position.h"
#include "panoramas/engine/radian_rectangle.h"
#include "renderer/camera_3d.h"
#include "renderer/render_pass.h"
#include "renderer/render_target.h"
#include "vector/mutable_state.h"

namespace krvcore::kerbline {

class Panorama;

// The panorama's camera: it sits at the eye (the origin), turns and zooms with its position,
// converts screen points into directions on the unit sphere and tells the angular window it sees.
class Camera : public krvcore::renderer::Camera3D {
 public:
  static constexpr float kNearPlane = 0.1f;
  static constexpr float kFarPlane = 200.0f;
  static constexpr float kFieldOfView = 0.7853982f;  // π/4

  Camera(const base::reffed_ptr<krvcore::renderer::RenderTarget>& target,
         std::vector<krvcore::renderer::PassID> passes);

  const CameraPosition& GetPosition() const { return position_; }
  // Recomputes the matrices only when the position differs from the current one.
  void SetPosition(const CameraPosition& position);
  // Puts the matrices in line with the position and bumps the change token.
  virtual void UpdateInternals();

  // Whether a point lies strictly inside the clip volume.
  bool ProjectedPointInView(math::Vector4f point) const;
  // The point of the unit sphere seen through a point of normalised device space; (0, 0, 0) with
  // ok = false when the matrices cannot be inverted or the ray misses the sphere.
  math::Vector3f Unproject(math::Vector2f ndc, bool* ok) const;
  // The angular window of the view in world yaw and polar angle, widened for loading ahead.
  RadianRectangle GetRadianExtents() const;
  // The same window in the image yaw of a panorama.
  RadianRectangle GetRadianExtentsForPanorama(const Panorama& panorama) const;

  krvcore::vector::MutableState* changeToken() const { return changeToken_.get(); }

 protected:
  ~Camera() override;

 private:
  CameraPosition position_;
  base::reffed_ptr<krvcore::vector::MutableState> changeToken_;
};

}  // namespace krvcore::kerbline
