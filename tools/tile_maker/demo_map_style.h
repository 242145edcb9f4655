#pragma once

#include <cstdint>

// The look of the demo's map: the style table every made vector tile carries (one entry per
// kind of shape, in this order) and the colours the satellite-type raster tiles are painted in.
namespace tile_maker {

enum DemoStyleIndex : int32_t {
  kStyleWater = 0,
  kStyleLand = 1,
  kStyleBorder = 2,
  kStyleSettlement = 3,
  kStyleCityLabel = 4,
  // Traffic lines, one per made-up speed class, fastest first.
  kStyleTrafficFast = 5,
  kStyleTrafficSlow = 6,
  kStyleTrafficJammed = 7,
  // The names of cities a search found.
  kStyleSearchResultLabel = 8,
  kDemoStyleCount = 9,
};

inline constexpr int32_t kTrafficSpeedClassCount = 3;

// ARGB.
inline constexpr uint32_t kWaterColor = 0xFFA9CCE3;
inline constexpr uint32_t kLandColor = 0xFFF1EEE6;
inline constexpr uint32_t kCoastColor = 0xFF8FB3CF;
inline constexpr uint32_t kBorderColor = 0xFF9A86A8;
inline constexpr uint32_t kSettlementColor = 0xFFE3CFA9;
inline constexpr uint32_t kCityTextColor = 0xFF333333;
inline constexpr uint32_t kCityTextOutlineColor = 0xFFFFFFFF;
inline constexpr int32_t kBorderWidth = 2;
// Traffic by speed class (fast, slow, jammed), drawn wider than the borders they follow.
inline constexpr uint32_t kTrafficColors[kTrafficSpeedClassCount] = {0xFF2EA043, 0xFFF0A020,
                                                                     0xFFD02020};
inline constexpr int32_t kTrafficWidth = 4;
// Search results stand out from the base map's names.
inline constexpr uint32_t kSearchResultTextColor = 0xFFB0108C;
// The border's dashes and gaps, in pixels.
inline constexpr int32_t kBorderDash[] = {6, 3};

// The satellite look: dark sea, green-brown land.
inline constexpr uint32_t kImageryWaterColor = 0xFF14305A;
inline constexpr uint32_t kImageryLandColor = 0xFF5B6E3A;
inline constexpr uint32_t kImageryBorderColor = 0xFFE0D890;
inline constexpr uint32_t kImagerySettlementColor = 0xFF9A8F80;

// Style ids are per tile (the tile's own table); the base keeps them apart from any global id.
inline constexpr uint64_t kDemoStyleIdBase = 0x4B52560000000000ull;

}  // namespace tile_maker
