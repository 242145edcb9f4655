#pragma once

// Shadow elevations of the kits' surfaces, in points.
inline constexpr double KRVx_WKCShadowElevationNone = 0;
inline constexpr double KRVx_WKCShadowElevationRaisedButtonResting = 2;
inline constexpr double KRVx_WKCShadowElevationRaisedButtonPressed = 8;
