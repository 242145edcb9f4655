#pragma once

#include <cstdint>
#include <numbers>

// Fixed constants of the world plane and the tile data format.
inline constexpr int32_t KRVx_kModel_WorldCoordinateBits = 30;
inline constexpr int32_t KRVx_kModel_WorldWidth = 1073741824;
inline constexpr int32_t KRVx_kModel_WorldWidthMask = 1073741823;
inline constexpr int32_t KRVx_kModel_HalfWorldWidth = 536870912;
inline constexpr int32_t KRVx_kModel_MaxZoom = 30;
inline constexpr int32_t KRVx_kModel_LocalTileCoordinateBits = 12;
inline constexpr int32_t KRVx_kModel_LocalTileWidth = 4096;
inline constexpr int32_t KRVx_kModel_TileEdgeLengthDp = 256;
inline constexpr int32_t KRVx_kModel_V1FormatVersion = 7;
inline constexpr int32_t KRVx_kModel_V2FormatVersion = 8;
inline constexpr int32_t KRVx_kModel_V3FormatVersion = 9;
inline constexpr int32_t KRVx_kModel_V4FormatVersion = 10;
inline constexpr int32_t KRVx_kModel_V5FormatVersion = 11;
inline constexpr int32_t KRVx_kModel_V6FormatVersion = 12;
inline constexpr int32_t KRVx_kModel_V7FormatVersion = 13;
// Read and written big-endian, so the stream holds the bytes "DRAT".
inline constexpr int32_t KRVx_kModel_TileMagic = 0x44524154;
// The same magic as an integer whose little-endian bytes in memory are "DRAT".
inline constexpr int32_t KRVx_kModel_TileMagicBytes = 0x54415244;

namespace krvcore::model {

inline constexpr double kDegreesPerRadian = 57.29577951308232;
inline constexpr double kRadiansPerDegree = 0.017453292519943295;

inline constexpr double kPoint2D_WorldUnitsToRadians =
    2.0 * std::numbers::pi / static_cast<double>(KRVx_kModel_WorldWidth);
inline constexpr double kPoint2D_RadiansToWorldUnits =
    static_cast<double>(KRVx_kModel_WorldWidth) / (2.0 * std::numbers::pi);
// Microdegrees of longitude per world unit, for the billing point recorder.
inline constexpr double kWorldUnitsToE6 = kPoint2D_WorldUnitsToRadians * kDegreesPerRadian * 1e6;

}  // namespace krvcore::model
