/*
 * Places the overlay camera from the main camera's yaw and pitch. It stands kDistance out along
 * the opposite yaw, raised by kTargetHeight, and looks at the point kTargetHeight above the
 * origin.
 */
#include "panoramas/engine/overlay_camera.h"

#include <algorithm>

#include "panoramas/kerbline_angles.h"

namespace krvcore::kerbline {

namespace {

constexpr float kElevation = 0.34906584f;      // 20°
constexpr float kMinElevation = -0.61086524f;  // −35°
constexpr float kMaxElevation = 0.6981317f;    // 40°
constexpr float kDistance = 2.0f;
constexpr float kTargetHeight = 0.7f;

}  // namespace

void OverlayCamera::UpdateInternals() {
  const CameraPosition& position = GetPosition();
  // A pitch of −0.5 gives 0.349 + 0.5 = 0.849, which clamps to the 40° bound of 0.698.
  const float elevation = std::clamp(kElevation - position.pitch(), kMinElevation, kMaxElevation);
  const CameraPosition behind(0, position.yaw() + kKerblinePi, elevation, 1);
  float eye[3], centre[3], up[3];
  behind.CalculateLookAt(eye, centre, up);
  SetLookAt({kDistance * centre[0], kDistance * centre[1] + kTargetHeight, kDistance * centre[2]},
            {0, kTargetHeight, 0}, {0, 1, 0});
  changeToken()->mutate_state();
}

}  // namespace krvcore::kerbline
