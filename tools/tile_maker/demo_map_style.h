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
  kDemoStyleCount = 5,
};

// ARGB.
inline constexpr uint32_t kWaterColor = 0xFFA9CCE3;
inline constexpr uint32_t kLandColor = 0xFFF1EEE6;
inline constexpr uint32_t kCoastColor = 0xFF8FB3CF;
inline constexpr uint32_t kBorderColor = 0xFF9A86A8;
inline constexpr uint32_t kSettlementColor = 0xFFE3CFA9;
inline constexpr uint32_t kCityTextColor = 0xFF333333;
inline constexpr uint32_t kCityTextOutlineColor = 0xFFFFFFFF;
inline constexpr int32_t kBorderWidth = 2;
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
