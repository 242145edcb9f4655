#include "tools/tile_maker/indoor_buildings.h"

#include <doctest/doctest.h>

#include "model/point_2d.h"
#include "proto/messages/client_vector_tile.pb.h"
#include "proto/messages/client_vector_tile_extensions.pb.h"
#include "proto/messages/indoor.pb.h"
#include "proto/messages/roadwise_feature_metadata.pb.h"
#include "tiles/area.h"
#include "tiles/line.h"
#include "tiles/point_of_interest.h"
#include "tiles/style_table.h"
#include "tiles/tile_type.h"
#include "tiles/vector_tile.h"
#include "tools/tile_maker/tile_maker_test_support.h"
#include "tools/tile_maker/vector_tile_maker.h"

namespace tile_maker {
namespace {

using Ext = KRVx_TVBCClientVectorTileExtensionsRoot;

std::shared_ptr<KRVVectorTile> Read(const platform::Data& bytes, int z, int x, int y,
                                    std::shared_ptr<KRVTileType> type) {
  auto parsed = KRVx_TVBCClientVectorTile::parseFromData(bytes, Ext::extensionRegistry(), nullptr);
  REQUIRE(parsed);
  auto tile = KRVVectorTile::unpackedWithTileCoords(std::make_shared<const KRVTileCoords>(z, x, y),
                                                    *parsed, nullptr, 0, -1, type, 0);
  REQUIRE(tile);
  return tile;
}

// The zoom-17 tile holding the hall's south-west corner.
std::shared_ptr<KRVTileCoords> HallTile() {
  return KRVTileCoords::coordsContainingZoom(17,
                                             krvcore::model::Point2D::MakeWithLatLong(5.0005, 5.001));
}

}  // namespace

TEST_CASE("Base tiles carry each building's footprint with its indoor metadata") {
  VectorTileMaker maker(IslandWithBuildings({TestHall()}));
  auto coords = HallTile();
  auto tile = Read(maker.MakeBytes(coords->zoom(), coords->x(), coords->y()), coords->zoom(),
                   coords->x(), coords->y(), KRVTileTypeBase());
  const KRVArea* footprint = nullptr;
  for (const auto& feature : tile->features()) {
    const auto& metadata = feature->renderOpInfo().featureMetadata();
    if (metadata && metadata->hasIndoorBuildingMetadata()) {
      REQUIRE(feature->type() == KRVFeatureTypeArea);
      footprint = static_cast<const KRVArea*>(feature.get());
    }
  }
  REQUIRE(footprint);
  REQUIRE(footprint->triangleList());
  const auto center = krvcore::model::Point2D::MakeWithLatLong(5.0005, 5.001);
  bool inside = false;
  for (const auto& triangle : footprint->triangleList()->triangles()) {
    inside = inside || triangle.ContainsPoint(center);
  }
  CHECK(inside);
  const auto& metadata = *footprint->renderOpInfo().featureMetadata();
  const auto& building = *metadata.indoorBuildingMetadata();
  CHECK(building.id_p() == "0x1234:0xabc0");
  CHECK(building.defaultLevelIndex() == 1);
  REQUIRE(building.levelArray_Count() == 3);
  auto basement = std::static_pointer_cast<KRVx_TVINDIndoorLevelProto>(
      building.levelArray()->objectAtIndex(0));
  CHECK(basement->shortName() == "B1");
  CHECK(basement->numberE3() == -1000);
  REQUIRE(metadata.hasIndoorRelationMetadata());
  CHECK(metadata.indoorRelationMetadata()->onLevelArray_Count() == 3);

  // A tile far from the hall has no footprint.
  auto far = Read(maker.MakeBytes(17, 0, 0), 17, 0, 0, KRVTileTypeBase());
  for (const auto& feature : far->features()) {
    const auto& m = feature->renderOpInfo().featureMetadata();
    CHECK_FALSE((m && m->hasIndoorBuildingMetadata()));
  }
}

TEST_CASE("An indoor tile holds its level's background, one room and one point of interest") {
  const std::vector<IndoorBuilding> buildings{TestHall()};
  auto coords = HallTile();
  auto message = MakeIndoorTile(buildings, coords->zoom(), coords->x(), coords->y(),
                                "0x1234:0xabc3");
  REQUIRE(message);
  auto tile = Read(message->data(), coords->zoom(), coords->x(), coords->y(),
                   KRVTileTypeIndoor());
  int backgrounds = 0, lines = 0;
  std::string poi;
  for (const auto& feature : tile->features()) {
    if (feature->type() == KRVFeatureTypeArea) {
      const auto& area = static_cast<const KRVArea&>(*feature);
      CHECK((area.attributes() & KRVArea::kAttributeIndoorLevelBackground) != 0);
      ++backgrounds;
    }
    if (feature->type() == KRVFeatureTypeLine) ++lines;
    if (feature->type() == KRVFeatureTypePointOfInterest) {
      poi = static_cast<const KRVPointOfInterest&>(*feature).primaryLabelGroup().text();
    }
  }
  CHECK(backgrounds == 1);
  CHECK(lines == 1);
  CHECK(poi == "Gallery");

  // Each level's background has a colour of its own.
  auto other = MakeIndoorTile(buildings, coords->zoom(), coords->x(), coords->y(), "0x1234:0xabc2");
  REQUIRE(other);
  CHECK(other->data() != message->data());
  // An unknown level, or coordinates outside the grid, make no indoor tile.
  CHECK_FALSE(MakeIndoorTile(buildings, coords->zoom(), coords->x(), coords->y(), "0x1:0x2"));
  CHECK_FALSE(MakeIndoorTile(buildings, 19, 0, 0, "0x1234:0xabc3"));
  // Far from the building the tile is empty.
  auto far = MakeIndoorTile(buildings, 17, 0, 0, "0x1234:0xabc3");
  REQUIRE(far);
  CHECK(Read(far->data(), 17, 0, 0, KRVTileTypeIndoor())->features().empty());
}

}  // namespace tile_maker
