#pragma once

#include <vector>

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "panoramas/engine/camera.h"
#include "panoramas/engine/camera_position.h"

namespace krvcore::kerbline {

// Cameras that follow one position together, in the order added.
class CameraGroup : public base::ReferenceCounted {
 public:
  void AddCamera(base::reffed_ptr<Camera> camera) { cameras_.push_back(std::move(camera)); }
  // Each camera whose position differs takes it and recomputes.
  void SetPosition(const CameraPosition& position);

  const std::vector<base::reffed_ptr<Camera>>& cameras() const { return cameras_; }

 private:
  std::vector<base::reffed_ptr<Camera>> cameras_;
};

}  // namespace krvcore::kerbline
