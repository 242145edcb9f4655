/*
 * Builds tiles with VectorTileMaker from the Island geodata, sends each through its serialized
 * bytes and the client's unpacking, and checks the decoded features. Decode does the round trip,
 * FeaturesOf picks features by type code, and TriangleArea and World turn geometry and coordinates
 * into numbers the checks compare. The cases cover the area, line and city features of one tile,
 * label order across neighbouring tiles, which tile edges are stroked, and coordinates outside the
 * grid.
 */
#include "tools/tile_maker/vector_tile_maker.h"

#include <doctest/doctest.h>

#include <cmath>
#include <numbers>

#include "model/point_2d.h"
#include "proto/messages/client_vector_tile.pb.h"
#include "tiles/area.h"
#include "tiles/line.h"
#include "tiles/point_of_interest.h"
#include "tiles/tile_coords.h"
#include "tiles/tile_type.h"
#include "tiles/vector_tile.h"
#include "tools/tile_maker/demo_map_style.h"
#include "tools/tile_maker/tile_maker_test_support.h"

namespace tile_maker {
namespace {

using krvcore::model::Point2D;

// Each REQUIRE ends the test case when a step fails, so callers can dereference the returned tile
// without checking it.
std::shared_ptr<KRVVectorTile> Decode(const VectorTileMaker& maker, int z, int x, int y) {
  auto message = maker.Make(z, x, y);
  REQUIRE(message);
  // Through the bytes, as the server sends them.
  auto parsed = KRVx_TVBCClientVectorTile::parseFromData(message->data(), nullptr, nullptr);
  REQUIRE(parsed);
  auto coords = std::make_shared<const KRVTileCoords>(z, x, y);
  auto tile = KRVVectorTile::unpackedWithTileCoords(coords, *parsed, nullptr, 0, -1,
                                                    KRVTileTypeBase(), 0);
  REQUIRE(tile);
  return tile;
}

template <typename T>
std::vector<const T*> FeaturesOf(const KRVVectorTile& tile, int32_t type) {
  std::vector<const T*> out;
  for (const auto& f : tile.features()) {
    if (f->type() == type) out.push_back(static_cast<const T*>(f.get()));
  }
  return out;
}

// Sums half the absolute cross product of each index triple. For example, (0,0), (4,0), (0,3)
// gives |4·3 − 0·0| / 2 = 6. A trailing partial triple is ignored, and the casts to double keep
// the products out of 32-bit range.
double TriangleArea(const krvcore::model::IndexedTriangleList2D& list) {
  double sum = 0;
  const auto& v = list.vertices();
  const auto& i = list.indices();
  for (size_t k = 0; k + 2 < i.size(); k += 3) {
    const Point2D a = v[i[k]], b = v[i[k + 1]], c = v[i[k + 2]];
    sum += std::abs(double(b.x - a.x) * double(c.y - a.y) - double(c.x - a.x) * double(b.y - a.y));
  }
  return sum / 2;
}

// World units of a longitude/latitude, from the Web Mercator formulas (world edge 2^30).
Point2D World(double lng, double lat) {
  // Longitude 10 gives 10/360 · 2^30 ≈ 29,826,162. y runs from −1 to 1 at the Mercator limit, so
  // halving it keeps both axes within ±edge/2.
  const double edge = std::ldexp(1.0, 30);
  const double y = std::asinh(std::tan(lat * std::numbers::pi / 180)) / std::numbers::pi;
  return {static_cast<int32_t>(std::lround(lng / 360 * edge)),
          static_cast<int32_t>(std::lround(y / 2 * edge))};
}

TEST_CASE("A made tile decodes into the sea, the land, settlements, borders and cities") {
  VectorTileMaker maker(Island());
  auto tile = Decode(maker, 0, 0, 0);
  auto areas = FeaturesOf<KRVArea>(*tile, KRVFeatureTypeArea);
  // The indices below rely on this order: [1] is the island and [2] the settlement.
  REQUIRE(areas.size() == 3);  // sea, island, settlement

  // The island's triangles cover its Mercator area (within the quarter-pixel simplification
  // and the 1/4096-tile rounding at zoom 0).
  const Point2D sw = World(-10, -10), ne = World(10, 10);
  // A longitude/latitude box maps to an axis-aligned rectangle in Mercator, so width times height
  // is its exact area.
  const double expected = double(ne.x - sw.x) * double(ne.y - sw.y);
  CHECK(TriangleArea(areas[1]->indexedTriangleList()) == doctest::Approx(expected).epsilon(0.01));
  // The coast is stroked: four edges.
  CHECK(areas[1]->edgesIndices().size() == 8);
  CHECK_FALSE(areas[2]->hasStrokes());

  auto lines = FeaturesOf<KRVLine>(*tile, KRVFeatureTypeLine);
  REQUIRE(lines.size() == 1);
  for (const auto& polyline : lines[0]->lines()) {
    // 1 << 18 is 262,144 world units, the tolerance around x = 0 at zoom 0.
    for (const Point2D& p : polyline->vertices()) CHECK(std::abs(p.x) <= (1 << 18));  // on 0°
  }

  auto cities = FeaturesOf<KRVPointOfInterest>(*tile, KRVFeatureTypePointOfInterest);
  REQUIRE(cities.size() == 1);
  CHECK(cities[0]->primaryLabelGroup().text() == "Testville");
  // Compared through the same function, so the check holds whatever the rank table is.
  CHECK(cities[0]->rank() == VectorTileMaker::RankForPopulation(6'000'000));
}

TEST_CASE("Towns of one rank label in population order, whichever tile holds them") {
  Geodata data = *Island();
  City smaller = data.cities[0];
  smaller.name = "Smallville";
  smaller.population = 5'900'000;  // the same rank as Testville's 6,000,000
  smaller.lng = -5;
  data.cities.push_back(smaller);
  // Guards the premise: with different ranks the ordering check below would test rank, not
  // population.
  REQUIRE(VectorTileMaker::RankForPopulation(smaller.population) ==
          VectorTileMaker::RankForPopulation(data.cities[0].population));
  VectorTileMaker maker(std::make_shared<const Geodata>(data));
  // Zoom 1: Testville lies in the eastern tile (1, 1, 0), Smallville in the western (1, 0, 0).
  auto eastTile = Decode(maker, 1, 1, 0);
  auto westTile = Decode(maker, 1, 0, 0);
  auto east = FeaturesOf<KRVPointOfInterest>(*eastTile, KRVFeatureTypePointOfInterest);
  auto west = FeaturesOf<KRVPointOfInterest>(*westTile, KRVFeatureTypePointOfInterest);
  REQUIRE(east.size() == 1);
  REQUIRE(west.size() == 1);
  CHECK(east[0]->primaryLabelGroup().text() == "Testville");
  // Testville, the larger town, must get the greater zWithinGrade even though each tile holds only
  // one of the two towns.
  CHECK(east[0]->renderOpInfo().zWithinGrade() > west[0]->renderOpInfo().zWithinGrade());
}

TEST_CASE("Where a tile cuts the land, the cut edges carry no outline") {
  VectorTileMaker maker(Island());
  // Zoom 3, tile (3, 4): from 0° to 45°E and 0° to 41°N holds the island's north-east quarter.
  auto tile = Decode(maker, 3, 4, 3);
  auto areas = FeaturesOf<KRVArea>(*tile, KRVFeatureTypeArea);
  REQUIRE(areas.size() >= 2);
  const KRVArea& land = *areas[1];
  const KRVTileCoords coords(3, 4, 3);
  const Point2D sw = coords.southwestCorner();
  const auto& v = land.indexedTriangleList().vertices();
  const auto& edges = land.edgesIndices();
  // Two index pairs, so two edges.
  REQUIRE(edges.size() == 4);  // the island's north and east coasts
  for (size_t k = 0; k < edges.size(); k += 2) {
    const Point2D a = v[edges[k]], b = v[edges[k + 1]];
    // An edge lying along the tile's west or south side is a cut through the land. Only those two
    // sides meet the quarter of the island this tile holds.
    CHECK_FALSE((a.x == sw.x && b.x == sw.x));
    CHECK_FALSE((a.y == sw.y && b.y == sw.y));
  }
}

TEST_CASE("Coordinates outside the zoom's grid make no tile") {
  VectorTileMaker maker(Island());
  // Zoom below 0, x = 2 where zoom 1 has only columns 0 and 1, y below 0, and zoom past kMaxZoom.
  // Both entry points must refuse each one.
  for (auto [z, x, y] : {std::tuple{-1, 0, 0}, {1, 2, 0}, {1, 0, -1}, {kMaxZoom + 1, 0, 0}}) {
    CHECK(maker.Make(z, x, y) == nullptr);
    CHECK(maker.MakeBytes(z, x, y).size() == 0);
  }
}

}  // namespace
}  // namespace tile_maker
