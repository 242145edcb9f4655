/*
 * Tests the indoor features of the tile maker by making tiles, parsing them back through the
 * client's tile reader and inspecting what it unpacked. Read parses bytes with the extension
 * registry and then unpacks them as a base or indoor tile. LevelFeaturesOf picks out the features
 * tied to a level. FillOf, StrokeOf and Covers look up those features' styles and shapes. TestHall
 * and IslandWithBuildings are shared test helpers; the ids checked below are TestHall's.
 */
#include "tools/tile_maker/indoor_buildings.h"

#include <doctest/doctest.h>

#include <set>
#include <string>
#include <vector>

#include "model/point_2d.h"
#include "model/triangle_list_2d.h"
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
#include "vector/gl_uwf_vector_tile.h"

namespace tile_maker {
namespace {

using Ext = KRVx_TVBCClientVectorTileExtensionsRoot;

std::shared_ptr<KRVVectorTile> Read(const platform::Data& bytes, int z, int x, int y,
                                    std::shared_ptr<KRVTileType> type) {
  // Passing the extension registry lets the indoor extensions set by the maker be read back as
  // feature metadata.
  auto parsed = KRVx_TVBCClientVectorTile::parseFromData(bytes, Ext::extensionRegistry(), nullptr);
  REQUIRE(parsed);
  auto tile = KRVVectorTile::unpackedWithTileCoords(std::make_shared<const KRVTileCoords>(z, x, y),
                                                    *parsed, nullptr, 0, -1, type, 0);
  REQUIRE(tile);
  return tile;
}

// The zoom-17 tile holding the hall's south-west corner.
std::shared_ptr<KRVTileCoords> HallTile() {
  // By InHall's measure, this point is a third of the way north and half of the way east across
  // the hall.
  return KRVTileCoords::coordsContainingZoom(17,
                                             krvcore::model::Point2D::MakeWithLatLong(5.0005, 5.001));
}

// Points of the test hall (5.0 to 5.0015 N, 5.0 to 5.002 E) by their share of its size from
// the south-west corner.
krvcore::model::Point2D InHall(double north, double east) {
  return krvcore::model::Point2D::MakeWithLatLong(5.0 + 0.0015 * north, 5.0 + 0.002 * east);
}

// Every tile of the zoom that the hall touches.
std::vector<std::shared_ptr<KRVTileCoords>> HallTiles(int zoom) {
  const auto sw = KRVTileCoords::coordsContainingZoom(zoom, InHall(0, 0));
  // Using 0.999 rather than 1 keeps the point inside the hall, so a side that lies exactly on a
  // tile border adds no tile beyond it.
  const auto ne = KRVTileCoords::coordsContainingZoom(zoom, InHall(0.999, 0.999));
  std::vector<std::shared_ptr<KRVTileCoords>> tiles;
  for (int x = sw->x(); x <= ne->x(); ++x) {
    // This range assumes the north-east corner's row number is no greater than the south-west
    // corner's, as in grids whose rows count from the north.
    for (int y = ne->y(); y <= sw->y(); ++y) {
      tiles.push_back(std::make_shared<KRVTileCoords>(zoom, x, y));
    }
  }
  return tiles;
}

bool Covers(const KRVArea& area, krvcore::model::Point2D p) {
  // An area covers p when any triangle of its triangulation contains p. The stroked outline plays
  // no part.
  const krvcore::model::TriangleList2D list(area.indexedTriangleList());
  for (const auto& triangle : list.triangles()) {
    if (triangle.ContainsPoint(p)) return true;
  }
  return false;
}

// The features of a tile that belong to indoor levels, apart from the building's footprint.
struct LevelFeatures {
  // These raw pointers point into the unpacked tile and stay valid only while it lives. all holds
  // the shared pointers of every kept feature.
  std::vector<const KRVArea*> backgrounds, rooms;
  std::vector<const KRVPointOfInterest*> names;
  std::vector<KRVFeaturePtr> all;
};

LevelFeatures LevelFeaturesOf(const KRVVectorTile& tile) {
  LevelFeatures found;
  for (const auto& feature : tile.features()) {
    const auto& metadata = feature->renderOpInfo().featureMetadata();
    // Footprints carry building metadata as well as a relation to every level, so skipping them
    // leaves only a plan's background, room and name.
    if (!metadata || !metadata->hasIndoorRelationMetadata() ||
        metadata->hasIndoorBuildingMetadata()) {
      continue;
    }
    found.all.push_back(feature);
    if (feature->type() == KRVFeatureTypeArea) {
      const auto* area = static_cast<const KRVArea*>(feature.get());
      (area->isIndoorLevelBackground() ? found.backgrounds : found.rooms).push_back(area);
    } else if (feature->type() == KRVFeatureTypePointOfInterest) {
      found.names.push_back(static_cast<const KRVPointOfInterest*>(feature.get()));
    }
  }
  return found;
}

// The one fill colour, or the one stroke's colour, of a feature's style at the tile's zoom.
uint32_t FillOf(const KRVVectorTile& tile, const KRVFeature& feature) {
  // The style is resolved through the tile's embedded table, where the maker appends each level's
  // styles.
  auto style = tile.embeddedStyleTable()->styleForStylingID(feature.stylingID(),
                                                            tile.coords()->zoom());
  REQUIRE(style);
  // Exactly one fill is required. A level's background style sets only its fill colour.
  REQUIRE(style->fillColors().size() == 1);
  return style->fillColors()[0];
}
uint32_t StrokeOf(const KRVVectorTile& tile, const KRVFeature& feature) {
  auto style = tile.embeddedStyleTable()->styleForStylingID(feature.stylingID(),
                                                            tile.coords()->zoom());
  REQUIRE(style);
  // The maker's room outline style sets a stroke and no fill.
  CHECK(style->fillColors().empty());
  REQUIRE(style->strokes().size() == 1);
  return style->strokes()[0].color_;
}

}  // namespace

TEST_CASE("Base tiles carry each building's footprint with its indoor metadata") {
  // The rest of this test reads only what lands in one base tile near the hall.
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
  // This is the same point that HallTile uses, so it lies both in this tile and in the footprint.
  const auto center = krvcore::model::Point2D::MakeWithLatLong(5.0005, 5.001);
  bool inside = false;
  for (const auto& triangle : footprint->triangleList()->triangles()) {
    inside = inside || triangle.ContainsPoint(center);
  }
  CHECK(inside);
  const auto& metadata = *footprint->renderOpInfo().featureMetadata();
  const auto& building = *metadata.indoorBuildingMetadata();
  CHECK(building.id_p() == "0x1234:0xabc0");
  // The default level is TestHall's second of three, at index 1.
  CHECK(building.defaultLevelIndex() == 1);
  REQUIRE(building.levelArray_Count() == 3);
  auto basement = std::static_pointer_cast<KRVx_TVINDIndoorLevelProto>(
      building.levelArray()->objectAtIndex(0));
  CHECK(basement->shortName() == "B1");
  CHECK(basement->numberE3() == -1000);
  REQUIRE(metadata.hasIndoorRelationMetadata());
  // The footprint's relation names all three levels, so whichever level is drawn from the base
  // tiles keeps the footprint.
  CHECK(metadata.indoorRelationMetadata()->onLevelArray_Count() == 3);

  // A tile far from the hall has no footprint.
  auto far = Read(maker.MakeBytes(17, 0, 0), 17, 0, 0, KRVTileTypeBase());
  for (const auto& feature : far->features()) {
    const auto& m = feature->renderOpInfo().featureMetadata();
    CHECK_FALSE((m && m->hasIndoorBuildingMetadata()));
  }
}

TEST_CASE("Base tiles carry the default level's floor plan, tied to that level alone") {
  const IndoorBuilding hall = TestHall();
  const IndoorLevel& ground = hall.levels[1];
  VectorTileMaker maker(IslandWithBuildings({hall}));
  using Tile = KRVGLUWFVectorTile;
  const krvcore::model::IndoorID groundID(ground.id.c_str());
  // The plan must appear at a middle zoom and at the base map's deepest zoom, where the hall
  // already spans several tiles.
  for (int zoom : {15, kMaxZoom}) {
    CAPTURE(zoom);
    // This is the tile that holds the hall's centre, the one tile that carries the level's name.
    const auto coords = KRVTileCoords::coordsContainingZoom(zoom, InHall(0.5, 0.5));
    auto tile = Read(maker.MakeBytes(coords->zoom(), coords->x(), coords->y()), coords->zoom(),
                     coords->x(), coords->y(), KRVTileTypeBase());
    const LevelFeatures plan = LevelFeaturesOf(*tile);
    // The level's background over the whole footprint, in the level's colour and outlined; the
    // room in the middle, outlined; the level's name.
    REQUIRE(plan.backgrounds.size() == 1);
    CHECK(FillOf(*tile, *plan.backgrounds[0]) == ground.backgroundArgb);
    CHECK(plan.backgrounds[0]->hasStrokes());
    // (As far as the tile reaches.)
    const auto bounds = coords->bound2D();
    for (const auto& p : {InHall(0.05, 0.05), InHall(0.5, 0.5), InHall(0.95, 0.95)}) {
      // The background is clipped to the tile, so only points inside the tile's bounds can be
      // checked.
      if (bounds.ContainsPoint(p)) CHECK(Covers(*plan.backgrounds[0], p));
    }
    // A point 1.05 of the way north lies just past the footprint's northern side, so the
    // background must not reach past it.
    CHECK_FALSE(Covers(*plan.backgrounds[0], InHall(1.05, 0.5)));
    REQUIRE(plan.rooms.size() == 1);
    CHECK(plan.rooms[0]->hasStrokes());
    CHECK(StrokeOf(*tile, *plan.rooms[0]) == kIndoorRoomOutlineColor);
    CHECK(Covers(*plan.rooms[0], InHall(0.5, 0.5)));
    // kIndoorRoomInset of 0.3 shrinks the room from each side, so it spans 0.3 to 0.7 of the
    // footprint. A point at 0.1 is inside the footprint but outside the room.
    CHECK_FALSE(Covers(*plan.rooms[0], InHall(0.1, 0.1)));
    REQUIRE(plan.names.size() == 1);
    CHECK(plan.names[0]->primaryLabelGroup().text() == ground.name);
    // There are exactly three: background, room and name, with nothing else in the base tile tied
    // to a level.
    CHECK(plan.all.size() == 3);

    for (const auto& feature : plan.all) {
      CAPTURE(feature->type());
      const auto& metadata = feature->renderOpInfo().featureMetadata();
      const auto& relation = *metadata->indoorRelationMetadata();
      // Each plan feature names only its own level, unlike the footprint, which names all three.
      REQUIRE(relation.onLevelArray_Count() == 1);
      auto on = std::static_pointer_cast<KRVx_TVINDIndoorLevelReference>(
          relation.onLevelArray()->objectAtIndex(0));
      CHECK(on->featureId() == ground.id);
      CHECK(on->numberE3() == ground.numberE3);
      // The base map leaves the plan out; the ground floor drawn from the base tiles keeps it;
      // another level, were it drawn from them, would not show it.
      CHECK(Tile::shouldSkipFeatureWithMetadata(metadata, Tile::kFilterSkipIndoorRelations,
                                                krvcore::model::IndoorID()));
      CHECK_FALSE(Tile::shouldSkipFeatureWithMetadata(metadata, Tile::kFilterOnlyIndoorLevel,
                                                      groundID));
      // Indexes 0 and 2 are the hall's two levels other than the ground floor.
      for (size_t other : {0u, 2u}) {
        CHECK(Tile::shouldSkipFeatureWithMetadata(
            metadata, Tile::kFilterOnlyIndoorLevel,
            krvcore::model::IndoorID(hall.levels[other].id.c_str())));
      }
    }
  }

  // A tile far from the hall has no floor plan.
  auto far = Read(maker.MakeBytes(17, 0, 0), 17, 0, 0, KRVTileTypeBase());
  CHECK(LevelFeaturesOf(*far).all.empty());
}

TEST_CASE("A floor plan over several tiles: one name, and no outline along a tile's edge") {
  const IndoorBuilding hall = TestHall();
  VectorTileMaker maker(IslandWithBuildings({hall}));
  const auto tiles = HallTiles(kMaxZoom);
  // The hall must be cut by tile borders for this test to check unstroked cuts at all.
  REQUIRE(tiles.size() >= 4);
  // The base tiles with the default level, and the indoor tiles of another.
  for (const bool base : {true, false}) {
    CAPTURE(base);
    // Base tiles are checked with the default level, index 1. Indoor tiles are checked with level
    // 2, which is not the default.
    const IndoorLevel& level = hall.levels[base ? 1 : 2];
    std::vector<std::string> names;
    size_t roomEdges = 0, backgroundEdges = 0;
    for (const auto& coords : tiles) {
      CAPTURE(coords->x());
      CAPTURE(coords->y());
      platform::Data bytes;
      if (base) {
        bytes = maker.MakeBytes(coords->zoom(), coords->x(), coords->y());
      } else {
        auto message =
            MakeIndoorTile({hall}, coords->zoom(), coords->x(), coords->y(), level.id);
        // MakeIndoorTile returns null only for an unknown level or an unserved tile, so every tile
        // here must give a message, even an empty one.
        REQUIRE(message);
        bytes = message->data();
      }
      auto tile = Read(bytes, coords->zoom(), coords->x(), coords->y(),
                       base ? KRVTileTypeBase() : KRVTileTypeIndoor());
      const LevelFeatures plan = LevelFeaturesOf(*tile);
      // Names are gathered across all the tiles, so a name repeated in two tiles fails the check
      // after the loop.
      for (const auto* name : plan.names) names.push_back(name->primaryLabelGroup().text());
      // Each stroked edge is a side of the shape, never a cut along the tile's edge.
      const auto bounds = coords->bound2D();
      std::vector<const KRVArea*> areas = plan.backgrounds;
      areas.insert(areas.end(), plan.rooms.begin(), plan.rooms.end());
      for (const KRVArea* area : areas) {
        const auto& points = area->indexedTriangleList().vertices();
        const auto& edges = area->edgesIndices();
        // edgesIndices holds pairs of vertex indices, one pair for each stroked edge.
        REQUIRE(edges.size() % 2 == 0);
        for (size_t i = 0; i < edges.size(); i += 2) {
          const auto a = points.at(edges[i]), b = points.at(edges[i + 1]);
          // An edge lying entirely on the tile's low or high x or y is a cut made by clipping.
          // RectangleArea marks such sides unstroked, so none may appear among the stroked edges.
          for (int32_t x : {bounds.low().x, bounds.high().x}) CHECK_FALSE((a.x == x && b.x == x));
          for (int32_t y : {bounds.low().y, bounds.high().y}) CHECK_FALSE((a.y == y && b.y == y));
        }
        (area->isIndoorLevelBackground() ? backgroundEdges : roomEdges) += edges.size() / 2;
      }
    }
    // There is exactly one name in all, because only the tile holding the room's centre adds it.
    CHECK(names == std::vector<std::string>{level.name});
    // Every side of the room and of the footprint crosses at least one tile.
    CHECK(roomEdges >= 4);
    CHECK(backgroundEdges >= 4);
  }
}

TEST_CASE("An indoor tile holds its level's floor plan, to zooms beyond the base map's") {
  const std::vector<IndoorBuilding> buildings{TestHall()};
  // Zoom 17 is served by both the base and the indoor tiles. The next request uses the id of
  // TestHall's third level.
  const auto coords = KRVTileCoords::coordsContainingZoom(17, InHall(0.5, 0.5));
  auto message = MakeIndoorTile(buildings, coords->zoom(), coords->x(), coords->y(),
                                "0x1234:0xabc3");
  REQUIRE(message);
  auto tile = Read(message->data(), coords->zoom(), coords->x(), coords->y(),
                   KRVTileTypeIndoor());
  const LevelFeatures plan = LevelFeaturesOf(*tile);
  REQUIRE(plan.backgrounds.size() == 1);
  CHECK(FillOf(*tile, *plan.backgrounds[0]) == buildings[0].levels[2].backgroundArgb);
  CHECK(plan.rooms.size() == 1);
  REQUIRE(plan.names.size() == 1);
  CHECK(plan.names[0]->primaryLabelGroup().text() == "Gallery");
  // Nothing else: every feature belongs to the level.
  CHECK(plan.all.size() == tile->features().size());

  // Each level's background has a colour of its own.
  auto other = MakeIndoorTile(buildings, coords->zoom(), coords->x(), coords->y(), "0x1234:0xabc2");
  REQUIRE(other);
  // The two requests differ only in the level, and the levels' backgrounds differ in colour, so
  // the encoded bytes must differ.
  CHECK(other->data() != message->data());
  // An unknown level, or coordinates outside the grid or past the indoor tiles' deepest zoom,
  // make no indoor tile.
  CHECK_FALSE(MakeIndoorTile(buildings, coords->zoom(), coords->x(), coords->y(), "0x1:0x2"));
  // x = -1 lies outside the grid at every zoom.
  CHECK_FALSE(MakeIndoorTile(buildings, 17, -1, 0, "0x1234:0xabc3"));
  CHECK_FALSE(MakeIndoorTile(buildings, kMaxIndoorZoom + 1, 0, 0, "0x1234:0xabc3"));
  // Far from the building the tile is empty.
  auto far = MakeIndoorTile(buildings, 17, 0, 0, "0x1234:0xabc3");
  REQUIRE(far);
  CHECK(Read(far->data(), 17, 0, 0, KRVTileTypeIndoor())->features().empty());

  // Past the base map's deepest zoom the base tiles end and the indoor tiles go on.
  REQUIRE(kMaxIndoorZoom > kMaxZoom);
  const auto deep = KRVTileCoords::coordsContainingZoom(kMaxIndoorZoom, InHall(0.5, 0.5));
  VectorTileMaker maker(IslandWithBuildings(buildings));
  // Shifting the deepest-zoom indexes right by the zoom difference gives the ancestor tile at
  // kMaxZoom + 1, one zoom past the base map, where MakeBytes gives nothing.
  CHECK(maker.MakeBytes(kMaxZoom + 1, deep->x() >> (kMaxIndoorZoom - kMaxZoom - 1),
                        deep->y() >> (kMaxIndoorZoom - kMaxZoom - 1))
            .empty());
  // Even at kMaxIndoorZoom, where the hall spans many tiles, the tile at the hall's centre still
  // holds the room and the level's name.
  auto deepTile = MakeIndoorTile(buildings, deep->zoom(), deep->x(), deep->y(), "0x1234:0xabc2");
  REQUIRE(deepTile);
  const LevelFeatures deepPlan = LevelFeaturesOf(
      *Read(deepTile->data(), deep->zoom(), deep->x(), deep->y(), KRVTileTypeIndoor()));
  CHECK(deepPlan.rooms.size() == 1);
  CHECK(deepPlan.names.size() == 1);
}

}  // namespace tile_maker
