#pragma once

namespace krvcore::kerbline {

// An angular window: yaw across (it may leave [0, 2π) for a view across the image seam) and the
// polar angle down from straight up, in [0, π].
struct RadianRectangle {
  float minYaw = 0;
  float minPolar = 0;
  float maxYaw = 0;
  float maxPolar = 0;

  friend bool operator==(const RadianRectangle&, const RadianRectangle&) = default;
};

}  // namespace krvcore::kerbline
