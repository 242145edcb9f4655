/*
 * Checks how tile types are looked up by wire flags and by index, the forms of their names and
 * texts, their per-type switches, their multi-zoom overrides and the number of base-or-label-only
 * types.
 */
#include "tiles/tile_type.h"

#include <doctest/doctest.h>

TEST_CASE("tile type lookup by tile flags") {
  CHECK(KRVTileType::tileTypeByTileFlags(10) == KRVTileTypeBase());
  // The flags differ from Base's 10 only by the high bit, and that bit alone selects
  // PersonalPlaces.
  CHECK(KRVTileType::tileTypeByTileFlags(0x8000000Au) == KRVTileTypePersonalPlaces());
  // Flags 0 and 1 name no type and give null.
  CHECK(KRVTileType::tileTypeByTileFlags(0) == nullptr);
  CHECK(KRVTileType::tileTypeByTileFlags(1) == nullptr);
  CHECK(KRVTileType::tileTypeByTileFlags(135) == KRVTileTypeTerrainBicycling());
  // Indices run from 0 to 26, so -1 and 27 are out of range and give null.
  CHECK(GetTileType(-1) == nullptr);
  CHECK(GetTileType(27) == nullptr);
  // One index always yields the same instance, which the pointer-keyed expiration maps rely on.
  CHECK(GetTileType(5) == GetTileType(5));
  CHECK(KRVTileType::allTileTypes().size() == 27);
}

TEST_CASE("tile type names and texts") {
  CHECK(KRVTileTypeTerrainBicycling()->name() == "TT135");
  // The name prints the flags as unsigned decimal: 0x8000000A is 2147483658.
  CHECK(KRVTileTypePersonalPlaces()->name() == "TT2147483658");
  CHECK(KRVTileTypeSatellite()->stringValue() == "(mapType: 3)");
  CHECK(KRVTileTypeSatelliteBicycling()->stringValue() == "(mapType: 6, variant: 128)");
  // The high bit, read as a signed 32-bit variant, prints as -2147483648.
  CHECK(KRVTileTypePersonalPlaces()->stringValue() == "(mapType: 10, variant: -2147483648)");
  CHECK(KRVTileTypeBase()->description().find(": (mapType: 10)") != std::string::npos);
}

TEST_CASE("tile type rows and switches") {
  auto base = KRVTileTypeBase();
  CHECK(base->dataType() == 3);
  CHECK(base->includesIndoorFeatures());
  CHECK(base->useGlobalStyles());
  CHECK_FALSE(base->isClientOnly());
  auto api = KRVTileTypeApiTileOverlay();
  CHECK(api->isClientOnly());
  CHECK_FALSE(api->isStorable());
  CHECK(KRVTileTypePlotworksImage()->dataType() == 0);
  CHECK_FALSE(KRVTileTypePlotworksImage()->usesDeviceDensity());
  CHECK(KRVTileTypeSpotlight()->dataType() == 7);
  // Every type's flags lead back to it except PersonalPlaces' shared wire type, kept apart
  // by its variant bit.
  for (const auto& type : KRVTileType::allTileTypes()) {
    // Every type's flags must lead back to that same type.
    CHECK(KRVTileType::tileTypeByTileFlags(type->tileFlags()) == type);
  }
}

TEST_CASE("tile type multi zoom override and base types") {
  CHECK(KRVTileTypeBase()->multiZoomStylesTileType() == KRVTileTypeBaseRoadwise());
  // Index 0 is left out of this identity check.
  for (int32_t i = 1; i < KRVTileTypeCount; ++i) {
    CHECK(GetTileType(i)->multiZoomStylesTileType() == GetTileType(i));
  }
  int baseOrLabel = 0;
  for (const auto& type : KRVTileType::allTileTypes()) baseOrLabel += type->isBaseOrLabelOnlyType();
  // Exactly six of the 27 types are base or label only.
  CHECK(baseOrLabel == 6);
  CHECK(KRVTileTypeLabelsOnlyTransit()->isBaseOrLabelOnlyType());
  CHECK_FALSE(KRVTileTypeTraffic()->isBaseOrLabelOnlyType());
}
