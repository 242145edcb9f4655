#pragma once

#include <cmath>

namespace krvcore::kerbline {

// The single-precision angles every panorama lookup is computed with.
inline constexpr float kKerblinePi = 3.1415927f;
inline constexpr float kKerblineHalfPi = 1.5707964f;
inline constexpr float kKerblineTwoPi = 6.2831855f;

// A yaw outside [0, 2π) brought into it.
inline float WrapKerblineYaw(float yaw) {
  if (yaw < 0 || yaw >= kKerblineTwoPi) {
    yaw = std::fmod(std::fmod(yaw, kKerblineTwoPi) + kKerblineTwoPi, kKerblineTwoPi);
  }
  return yaw;
}

}  // namespace krvcore::kerbline
