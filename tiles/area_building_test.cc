// Areas and buildings from area and volume ops.

#include <doctest/doctest.h>

#include "proto/messages/client_vector_tile_extensions.pb.h"
#include "proto/messages/indoor.pb.h"
#include "tiles/area.h"
#include "tiles/building.h"
#include "tiles/vector_tile_test_support.h"

namespace area_building_cases {

using namespace vector_tile_test;
using Ext = KRVx_TVBCClientVectorTileExtensionsRoot;

namespace {

// Three loop points with index array 0, 1, 2 make exactly one triangle with three exterior edges.
std::shared_ptr<KRVx_TVBCPolyPolygon> Triangle() {
  auto polygon = KRVx_TVBCPolyPolygon::message();
  polygon->setLoopData(VarIntPoints({{0, 0}, {8, 0}, {0, 8}}));
  for (int32_t i : {0, 1, 2}) polygon->triangleIndexArray()->addInt32(i);
  return polygon;
}

}  // namespace

TEST_CASE("Areas") {
  const KRVWireContext context = Context(Coords(12, 5, 6));
  auto op = KRVx_TVBCAreaRenderOp::message();
  // The op has no polygon and is not full coverage, so there is nothing to fill.
  CHECK_FALSE(KRVArea::unpackedWithProto(*op, context));

  op->setIsFullCoverage(true);
  auto cover = KRVArea::unpackedWithProto(*op, context);
  REQUIRE(cover);
  // Full coverage gives two triangles, i.e. 6 indices. With no polygon the area has no strokes.
  CHECK(cover->indexedTriangleList().indices().size() == 6);
  CHECK_FALSE(cover->hasStrokes());

  auto plain = KRVx_TVBCAreaRenderOp::message();
  plain->setPolygon(Triangle());
  // The extension is present but false, so no attribute bit is set and no plain triangle list is
  // made.
  plain->setExtension(Ext::isIndoorLevelBackground(), PBBoxedNumber::make(false));
  auto area = KRVArea::unpackedWithProto(*plain, context);
  REQUIRE(area);
  CHECK_FALSE(area->hasStrokes());
  CHECK(area->attributes() == 0);
  CHECK_FALSE(area->triangleList());
  // 3 indices over 3 gives one triangle. The op is unstroked, so there are 0 edge indices.
  CHECK(area->description().find("triangles=1 edgeIndices=0") != std::string::npos);

  plain->setIsStroked(true);
  plain->setExtension(Ext::isIndoorLevelBackground(), PBBoxedNumber::make(true));
  plain->setExtension(Ext::indoorBuildingMetadata(), KRVx_TVINDIndoorBuildingProto::message());
  auto indoor = KRVArea::unpackedWithProto(*plain, context);
  REQUIRE(indoor);
  // Each edge is one index pair, and the last pair closes the loop back to vertex 0.
  CHECK(indoor->edgesIndices() == std::vector<uint16_t>{0, 1, 1, 2, 2, 0});
  // 12 is 4 (level background) | 8 (indoor building). The building message carries no id, so the
  // server ID stays invalid.
  CHECK(indoor->attributes() == 12);
  CHECK_FALSE(indoor->serverID().valid());
  CHECK_FALSE(indoor->isClickable());
  CHECK(indoor->triangleList()->triangles().size() == 1);

  plain->polygon()->loopBreakArray()->addInt32(7);  // past the vertices: the area is dropped
  CHECK_FALSE(KRVArea::unpackedWithProto(*plain, context));
}

TEST_CASE("Buildings: one per sound extruded area, heights scaled in 64 bits") {
  auto volumeWith = [](std::initializer_list<std::pair<int32_t, int32_t>> heights) {
    auto op = KRVx_TVBCVolumeRenderOp::message();
    for (auto [minZ, maxZ] : heights) {
      auto area = KRVx_TVBCExtrudedArea::message();
      area->setComponent(Triangle());
      area->setMinZ(minZ);
      area->setMaxZ(maxZ);
      op->extrudedAreaArray()->addObject(area);
    }
    return op;
  };
  SUBCASE("zoom 20 shifts right by 2") {
    // At zoom 20 the heights 8 and 40 shift right by 2, to 2 and 10. The appended area has no
    // component and is skipped. The one borrowed from another op turns 0..4 into 0..1, which
    // leaves two buildings.
    auto op = volumeWith({{8, 40}});
    op->extrudedAreaArray()->addObject(KRVx_TVBCExtrudedArea::message());
    op->extrudedAreaArray()->addObject(volumeWith({{0, 4}})->extrudedAreaArray()->objectAtIndex(0));
    const auto buildings = KRVBuilding::unpackedWithProto(*op, Context(Coords(20, 0, 0)));
    REQUIRE(buildings.size() == 2);
    CHECK(buildings[0]->minZ() == 2);
    CHECK(buildings[0]->maxZ() == 10);
    // 6 edge indices over 2 gives 3 exterior edges.
    CHECK(buildings[0]->totalExteriorEdges() == 3);
    CHECK_FALSE(buildings[0]->hasIndoorData());
    CHECK(buildings[1]->maxZ() == 1);
  }
  SUBCASE("no extruded areas, no buildings") {
    CHECK(KRVBuilding::unpackedWithProto(*KRVx_TVBCVolumeRenderOp::message(),
                                         Context(Coords(20, 0, 0)))
              .empty());
  }
  SUBCASE("heights that leave the 32-bit world are dropped, not wrapped") {
    // Zoom 0 shifts left by 18: 2^20 tile units would be 2^38 world units.
    auto op = volumeWith({{0, 1 << 20}, {1, 2}});
    // 1 << 20 shifted left by 18 exceeds the world range, so that area is dropped. The pair 1..2
    // becomes 2^18..2^19.
    const auto buildings = KRVBuilding::unpackedWithProto(*op, Context(Coords(0, 0, 0), 1, 1));
    REQUIRE(buildings.size() == 1);
    CHECK(buildings[0]->minZ() == 1 << 18);
  }
  // A negative shift is an arithmetic right shift: -8 >> 2 is -2.
  CHECK(KRVScaleTileHeight(-8, -2) == -2);
  // INT32_MAX times 2^18 fits in 64 bits but not in the world range.
  CHECK(KRVScaleTileHeight(INT32_MAX, 18) == std::nullopt);
}

}  // namespace area_building_cases
