#pragma once

namespace platform {

// Degrees; latitude first.
struct LocationCoordinate2D {
  double latitude = 0;
  double longitude = 0;
  bool operator==(const LocationCoordinate2D&) const = default;
};

// The coordinate that marks "no coordinate".
inline constexpr LocationCoordinate2D kLocationCoordinate2DInvalid{-180.0, -180.0};

// Latitude within [-90, 90] and longitude within [-180, 180]; NaN is never valid.
bool LocationCoordinate2DIsValid(const LocationCoordinate2D& coordinate);

}  // namespace platform
