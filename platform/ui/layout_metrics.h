#pragma once

namespace platform {

// The smallest side, in points, of a target a finger can tap reliably.
inline constexpr double kMinimumTapDimension = 44;

}  // namespace platform
