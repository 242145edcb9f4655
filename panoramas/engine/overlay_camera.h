#pragma once

#include "panoramas/engine/camera.h"

namespace krvcore::kerbline {

// The link arrows' camera: it looks back at a point 0.7 above the eye from two units behind the
// view direction and 20° above it, so the arrows lie on a virtual ground.
class OverlayCamera : public Camera {
 public:
  using Camera::Camera;

  void UpdateInternals() override;

 protected:
  ~OverlayCamera() override = default;
};

}  // namespace krvcore::kerbline
