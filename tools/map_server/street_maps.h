#pragma once

#include <optional>
#include <string>

// The depth and panorama maps of a made-up street's panoramas, deflated as they go on the wire.
// Both are grids over the image yaw and the elevation of a panorama whose vehicle yaw is the
// street's direction.
namespace map_server {

inline constexpr float kStreetEyeHeightMeters = 2.5f;
inline constexpr float kStreetWallDistanceMeters = 5;

// Flat ground kStreetEyeHeightMeters below the eye and a wall kStreetWallDistanceMeters to
// either side of the street; nothing along the street at the horizon.
std::string StreetDepthMap();

// The ground ahead (within 45 degrees of the street's direction) names the next panorama, the
// ground behind the previous one, each with its position spacing metres along the street; the
// rest names none. A missing neighbour leaves its side naming none.
std::string StreetPanoramaMap(const std::optional<std::string>& previousID,
                              const std::optional<std::string>& nextID, float spacingMeters);

}  // namespace map_server
