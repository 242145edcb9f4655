/*
 * Tests the zoom-table quad tree as it is built from a tile-zoom progression message. The helpers
 * turn plain lists into region and mapping messages and wrap them into one progression whose
 * full-base flag is set. The tests then check lookups by point and by tile coords, the viewport
 * cache, the refusal of invalid mappings, the dropping of out-of-range regions, the node
 * mechanics, and one zoom-0 region that answers for every tile.
 */
#include "tiles/zoom_table_quad_tree.h"

#include <doctest/doctest.h>

#include "platform/foundation/exception.h"
#include "proto/messages/client_parameters.pb.h"
#include "proto/pb_mutable_array.h"

namespace {

// The flags list names the tile types that receive the mapping's table in this region, as the
// later checks show: traffic is listed only in the root region, so inside the zoom-5 region it
// still sees the root's table.
std::shared_ptr<KRVx_PXHQleTileProto> Region(int32_t zoom, int32_t x, int32_t y,
                                             std::initializer_list<int32_t> flags) {
  auto region = std::make_shared<KRVx_PXHQleTileProto>();
  region->setZoomLevel(zoom);
  region->setTileIndexX(x);
  region->setTileIndexY(y);
  region->setTileFlagsArray(KRVx_PBMutableArray::arrayWithInt32s(flags));
  return region;
}

// Unset optionals leave the matching proto field unset, so a case can test a mapping that lacks a
// field.
struct MappingFields {
  std::initializer_list<int32_t> zooms;
  std::optional<int32_t> minActive;
  std::optional<int32_t> perCameraZoom;
  std::optional<int32_t> maxCamera;
  std::vector<std::shared_ptr<KRVx_PXHQleTileProto>> regions;
};

std::shared_ptr<KRVx_PXHRegionalZoomMappingProto> Mapping(const MappingFields& fields) {
  auto mapping = std::make_shared<KRVx_PXHRegionalZoomMappingProto>();
  // An empty list leaves the tile-zoom array absent, which makes the table's zooms implied: min
  // active 3 and max camera 6 yield {3, 4, 5, 6}.
  if (fields.zooms.size() > 0) {
    mapping->setTileZoomArray(KRVx_PBMutableArray::arrayWithInt32s(fields.zooms));
  }
  if (fields.minActive) mapping->setMinActiveCameraZoom(*fields.minActive);
  if (fields.perCameraZoom) mapping->setNumTileZoomsPerCameraZoom(*fields.perCameraZoom);
  if (fields.maxCamera) mapping->setMaxCameraZoom(*fields.maxCamera);
  // The region array is always set, even when it is empty, as in the accepted mapping that has no
  // regions.
  auto regions = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeObject);
  for (const auto& r : fields.regions) regions->addObject(r);
  mapping->setRegionArray(regions);
  return mapping;
}

// Mappings go into the progression in the given order, and the full-base flag is always set, which
// isBaseZoomTableComplete reports back.
std::shared_ptr<KRVZoomTableQuadTree> TreeOf(std::vector<MappingFields> mappingFields) {
  KRVx_PXHTileZoomProgressionProto proto;
  auto mappings = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeObject);
  for (const auto& fields : mappingFields) mappings->addObject(Mapping(fields));
  proto.setZoomMappingArray(mappings);
  proto.setContainsFullBaseZoomTable(true);
  return KRVZoomTableQuadTree::quadTreeWithProto(&proto);
}

uint32_t Flags(const std::shared_ptr<KRVTileType>& type) { return type->tileFlags(); }

// A point inside tile (x, y) of a zoom.
krvcore::model::Point2D InsideTile(int32_t zoom, int32_t x, int32_t y) {
  // The centre is used so that the point falls inside the tile and not on an edge it shares with a
  // neighbour.
  return KRVTileCoords(zoom, x, y).center2D();
}

}  // namespace

TEST_CASE("regional zoom tables are found along the tile path") {
  const int32_t base = static_cast<int32_t>(Flags(KRVTileTypeBase()));
  const int32_t traffic = static_cast<int32_t>(Flags(KRVTileTypeTraffic()));
  const int32_t styles = static_cast<int32_t>(Flags(KRVTileTypeBase()->multiZoomStylesTileType()));
  // The third region lies inside the second: at zoom 7, tile 9 of zoom 5 spans x 36..39 and tile
  // 11 spans y 44..47, so (37, 46) falls within it. The second mapping leaves the steps per camera
  // zoom unset and is still accepted.
  auto tree = TreeOf({
      {{0, 2, 4, 6, 8}, 0, 1, 21, {Region(0, 0, 0, {base, traffic, styles})}},
      {{}, 3, std::nullopt, 6, {Region(5, 9, 11, {base, 999999})}},
      {{1, 3}, 0, 1, 21, {Region(7, 9 * 4 + 1, 11 * 4 + 2, {base})}},
  });
  REQUIRE(tree);
  CHECK(tree->isBaseZoomTableComplete());
  CHECK(tree->refusedMappingCount() == 0);
  // Tile (0, 0) of zoom 3 covers zoom-5 tiles 0..3 in each axis, so this point is outside the
  // zoom-5 region and reaches only the root's table.
  auto root = tree->zoomTableForCenterPoint(InsideTile(3, 0, 0), KRVTileTypeBase());
  CHECK(root->tileZooms() == std::vector<int32_t>{0, 2, 4, 6, 8});
  // The implied list of the region mapping: min active .. max camera zoom.
  auto region = tree->zoomTableForCenterPoint(InsideTile(5, 9, 11), KRVTileTypeBase());
  CHECK(region->tileZooms() == std::vector<int32_t>{3, 4, 5, 6});
  // Other tile types inside the region still see the root's table.
  CHECK(tree->zoomTableForCenterPoint(InsideTile(5, 9, 11), KRVTileTypeTraffic()) ==
        tree->zoomTableForCenterPoint(InsideTile(1, 0, 0), KRVTileTypeTraffic()));
  // The deeper region is never reached: the zoom-5 region is met first on the path.
  CHECK(tree->zoomTableForCenterPoint(InsideTile(7, 37, 46), KRVTileTypeBase()) == region);
  // A lookup by coords uses the tile's centre, so it meets the same zoom-5 region as the point
  // lookup.
  CHECK(tree->zoomTableForCenterOfTileCoords(std::make_shared<KRVTileCoords>(5, 9, 11),
                                             KRVTileTypeBase()) == region);
  // A type without a table anywhere gets the empty table.
  CHECK(tree->zoomTableForCenterPoint({0, 0}, KRVTileTypeSatellite()) ==
        KRVZoomTable::emptyZoomTable());
  // The styles type shares the root's list {0, 2, 4, 6, 8}; 8 has no child zoom, so the fallback
  // of 21 comes back.
  CHECK(tree->nextMultiZoomForCenterOfTileCoords(std::make_shared<KRVTileCoords>(8, 0, 0),
                                                 KRVTileTypeBase()) == 21);
  // In the same list, the child zoom of 4 is the next entry, 6.
  CHECK(tree->nextMultiZoomForCenterOfTileCoords(std::make_shared<KRVTileCoords>(4, 0, 0),
                                                 KRVTileTypeBase()) == 6);
}

// The tree remembers the last centre point and the tables found there, and it searches again only
// when a different point is asked.
TEST_CASE("the viewport cache answers repeated questions") {
  const int32_t base = static_cast<int32_t>(Flags(KRVTileTypeBase()));
  auto tree = TreeOf({{{0, 1, 2}, 0, 1, 21, {Region(0, 0, 0, {base})}}});
  // This first lookup fills the cache for this point.
  const auto first = tree->zoomTableForCenterPoint({10, 10}, KRVTileTypeBase());
  const auto traffic = tree->zoomTableForCenterPoint({10, 10}, KRVTileTypeTraffic());
  // A table added afterwards is not seen at the cached point, but is once the point moves,
  // for every tile type.
  auto other = std::make_shared<const KRVZoomTable>(std::vector<int32_t>{5}, 0, 1, 21);
  // The replacement table is added at zoom 1 for both tile types after the cache was filled.
  tree->addZoomTable(other, KRVTileCoords(1, 1, 0), KRVTileTypeBase());
  tree->addZoomTable(other, KRVTileCoords(1, 1, 0), KRVTileTypeTraffic());
  CHECK(tree->zoomTableForCenterPoint({10, 10}, KRVTileTypeBase()) == first);
  CHECK(tree->zoomTableForCenterPoint({11, 10}, KRVTileTypeBase()) == other);
  // Traffic has no table anywhere in this tree, so its first answer was the shared empty table.
  CHECK(traffic == KRVZoomTable::emptyZoomTable());
  CHECK(tree->zoomTableForCenterPoint({11, 10}, KRVTileTypeTraffic()) == other);
}

// Each case is a mapping that must be refused with exactly the given reason.
TEST_CASE("invalid regional mappings are refused and replaced by the one-to-one table") {
  const int32_t base = static_cast<int32_t>(Flags(KRVTileTypeBase()));
  struct Case {
    const char* name;
    MappingFields fields;
    const char* reason;
  } const cases[] = {
      {"falling zooms", {{4, 8, 6}, 0, 1, 21, {Region(0, 0, 0, {base})}}, "tile zoom 6 after 8"},
      {"zoom past the pyramid",
       {{4, 31}, 0, 1, 21, {Region(0, 0, 0, {base})}},
       "tile zoom 31 outside 0..30"},
      {"negative zoom",
       {{-1, 4}, 0, 1, 21, {Region(0, 0, 0, {base})}},
       "tile zoom -1 outside 0..30"},
      {"no steps per camera zoom",
       {{4, 8}, 0, 0, 21, {Region(0, 0, 0, {base})}},
       "0 tile zooms per camera zoom"},
      {"first active zoom above the last camera zoom",
       {{}, 9, 1, 6, {Region(0, 0, 0, {base})}},
       "min active camera zoom 9 above max camera zoom 6"},
      {"implied list past the pyramid",
       {{}, 3, 1, 40, {Region(0, 0, 0, {base})}},
       "implied tile zooms 3..40 outside 0..30"},
  };
  // Each case is checked twice: once for the reason text, then in a built tree, where the one
  // refusal is counted and the zoom-0 region falls back to the shared one-to-one table.
  for (const Case& c : cases) {
    CAPTURE(c.name);
    const auto mapping = Mapping(c.fields);
    const auto reason = KRVZoomTableQuadTree::invalidReasonForMapping(*mapping);
    REQUIRE(reason.has_value());
    CHECK(*reason == c.reason);
    auto tree = TreeOf({c.fields});
    REQUIRE(tree);
    CHECK(tree->refusedMappingCount() == 1);
    CHECK(tree->zoomTableForCenterPoint({0, 0}, KRVTileTypeBase()) ==
          KRVZoomTable::oneToOneZoomTable());
  }
  // Implied zooms 0..22 stay within 0..30, so this mapping is accepted even with an empty region
  // list.
  CHECK_FALSE(KRVZoomTableQuadTree::invalidReasonForMapping(*Mapping({{}, 0, 1, 22, {}})));
  // A null message gives a null tree rather than a tree with no tables.
  CHECK(KRVZoomTableQuadTree::quadTreeWithProto(nullptr) == nullptr);
}

TEST_CASE("a region outside the pyramid is dropped alone") {
  const int32_t base = static_cast<int32_t>(Flags(KRVTileTypeBase()));
  // The server serves tile zoom 10 from camera zoom 10 on; the bad regions must not take the
  // good one's table away, or camera zoom 12 would ask for tiles of zoom 12.
  const MappingFields fields{
      {2, 6, 10},
      0,
      1,
      12,
      {Region(33, 1, 1, {base}), Region(0, 0, 0, {base}), Region(-1, 0, 0, {base})}};
  // The mapping itself passes; only its regions of zoom 33 and -1 lie outside 0..30.
  CHECK_FALSE(KRVZoomTableQuadTree::invalidReasonForMapping(*Mapping(fields)));
  auto tree = TreeOf({fields});
  REQUIRE(tree);
  CHECK(tree->refusedMappingCount() == 0);
  // The two bad regions are dropped, and nothing is refused, because refusal concerns whole
  // mappings.
  CHECK(tree->droppedRegionCount() == 2);
  const auto table = tree->zoomTableForCenterPoint({0, 0}, KRVTileTypeBase());
  REQUIRE(table);
  CHECK(table != KRVZoomTable::oneToOneZoomTable());
  // Camera zoom 12 is past the list's last step, so the last tile zoom, 10, is kept; the
  // one-to-one table would have given 12.
  CHECK(table->tileZoomForCameraZoom(12) == 10);
}

TEST_CASE("quad tree nodes") {
  KRVQuadTreeNode node;
  CHECK(node.isEmpty());
  CHECK(node.stringValue() == "(zt=-: 0:-, 1:-, 2:-, 3:-)");
  // Index 1 at offset 0 and index 2 at offset 1 fit the bit at zoomOffset of x giving 1 and that
  // of y giving 2: 5 is 101 and 2 is 10 in binary.
  CHECK(KRVQuadTreeNode::childIndexForFinalX(5, 2, 0) == 1);
  CHECK(KRVQuadTreeNode::childIndexForFinalX(5, 2, 1) == 2);
  // Offset 1 stores the table one level down, in the child on the path of tile (1, 0), so the node
  // itself holds no table.
  node.addZoomTable(KRVZoomTable::oneToOneZoomTable(), 1, 0, 1, KRVTileTypeBase());
  CHECK_FALSE(node.isEmpty());
  REQUIRE(node.childAtIndex(1));
  CHECK(node.childAtIndex(1)->zoomTableForTileType(KRVTileTypeBase()) ==
        KRVZoomTable::oneToOneZoomTable());
  CHECK(node.childAtIndex(0) == nullptr);
  // Index 4 is out of range for the four children and throws instead of returning null.
  CHECK_THROWS_AS(node.childAtIndex(4), platform::Exception);
}

TEST_CASE("a tree of one zoom-0 region answers its table for every tile and point") {
  // The sweep runs for two tile types, so each one takes the root's table when the region lists
  // its flag.
  for (const auto& type : {KRVTileTypeSatellite(), KRVTileTypeBase()}) {
    CAPTURE(type->stringValue());
    auto tree = TreeOf({{{}, 0, 1, 21, {Region(0, 0, 0, {static_cast<int32_t>(Flags(type))})}}});
    REQUIRE(tree);
    const auto table = tree->rootNode()->zoomTableForTileType(type);
    REQUIRE(table);
    REQUIRE(table != KRVZoomTable::emptyZoomTable());
    for (int32_t zoom = 0; zoom <= 4; ++zoom) {
      const int32_t n = 1 << zoom;
      for (int32_t x = 0; x < n; ++x) {
        for (int32_t y = 0; y < n; ++y) {
          CAPTURE(zoom);
          CAPTURE(x);
          CAPTURE(y);
          auto coords = std::make_shared<KRVTileCoords>(zoom, x, y);
          CHECK(tree->zoomTableForCenterOfTileCoords(coords, type) == table);
          CHECK(tree->zoomTableForCenterPoint(coords->center2D(), type) == table);
          // The southwest corner lies on tile edges and still resolves to the one table, since the
          // only region covers the world.
          CHECK(tree->zoomTableForCenterPoint(coords->southwestCorner(), type) == table);
        }
      }
    }
    // Null coords also get the root's table.
    CHECK(tree->zoomTableForCenterOfTileCoords(nullptr, type) == table);
  }
}
