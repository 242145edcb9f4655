#pragma once

#include <cstdint>

// The look of the demo's map: its styles (one entry per kind of shape, in this order), in the
// map's own colours and in those it takes over imagery, and the colours the satellite-type raster
// tiles are painted in.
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

// Over imagery (the hybrid and terrain maps) nothing is filled: the imagery shows the land, the
// sea and the settlements. Coasts and borders are drawn light and names light with a dark
// outline, which read on the imagery's dark sea and land alike.
inline constexpr uint32_t kOverImageryCoastColor = 0xFF7FC8F0;
inline constexpr uint32_t kOverImageryBorderColor = 0xFFE8B4E8;
inline constexpr uint32_t kOverImageryCityTextColor = 0xFFFFF8E0;
inline constexpr uint32_t kOverImageryCityTextOutlineColor = 0xFF202020;
inline constexpr uint32_t kOverImagerySearchResultTextColor = 0xFFFF9CE0;

// The satellite look: dark sea, green-brown land.
inline constexpr uint32_t kImageryWaterColor = 0xFF14305A;
inline constexpr uint32_t kImageryLandColor = 0xFF5B6E3A;
inline constexpr uint32_t kImageryBorderColor = 0xFFE0D890;
inline constexpr uint32_t kImagerySettlementColor = 0xFF9A8F80;

// The ids of the demo's styles, and after them those of a tile's own styles (a level's floor
// plan): a tile's own style is looked up before the map style's table, so one that took the id
// of a style of the table would replace that style in the whole tile.
inline constexpr uint64_t kDemoStyleIdBase = 0x4B52560000000000ull;
inline constexpr uint64_t kTileOwnStyleIdBase = kDemoStyleIdBase + kDemoStyleCount;

}  // namespace tile_maker
