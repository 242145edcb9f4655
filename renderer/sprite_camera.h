#pragma once

#include <cstdint>

#include "model/matrix4f.h"
#include "model/point_2d.h"

namespace krvcore {
namespace renderer {

// The values of a map camera that sprites are placed with, read once per frame.
struct SpriteCameraValues {
  // The world point at the centre of the view, after the look-ahead.
  model::Point2D target;
  float zoom = 0;
  // From the eye to the target, in world units.
  float distance = 0;
  // 0.5 / tan(vertical field of view / 2): distance / (factor x render height) is the world size
  // of one pixel at the target.
  double distance_factor = 1;
  // The eye's height above the ground in world units: the unit of the camera's model space.
  float eye_height = 1;
  double bearing = 0;  // radians
  double tilt = 0;     // radians
  // Changes whenever the camera moves.
  int64_t change_token = 0;
  int32_t render_height_px = 0;
  // Normalised device coordinates to render-target pixels, and back.
  math::Matrix4f viewport_matrix;
  math::Matrix4f inverse_viewport_matrix;
};

// The map camera belongs to vector drawing, which builds on the renderer; it implements this so
// that the renderer's sprites can follow it.
class SpriteCamera {
 public:
  virtual SpriteCameraValues GetSpriteCameraValues() const = 0;

 protected:
  ~SpriteCamera() = default;
};

}  // namespace renderer
}  // namespace krvcore
