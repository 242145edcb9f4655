/*
 * Forwards one position to every camera in order, and each camera skips it if unchanged.
 */
#include "panoramas/engine/camera_group.h"

namespace krvcore::kerbline {

void CameraGroup::SetPosition(const CameraPosition& position) {
  for (const base::reffed_ptr<Camera>& camera : cameras_) camera->SetPosition(position);
}

}  // namespace krvcore::kerbline
