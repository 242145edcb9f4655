/*
 * Checks how a zoom level turns the served image size into a tile grid, tile angles and direction
 * lookups, how entity slots behave at and past the grid edge, and what the sphere-patch builder
 * produces. Each query is run through Collect so results compare as sets.
 */
#include "panoramas/engine/panorama_level_data.h"

#include <doctest/doctest.h>

#include <cmath>
#include <functional>
#include <iterator>

#include "panoramas/engine/spherical_vertex_data.h"
#include "panoramas/kerbline_angles.h"

namespace krvcore::kerbline {
namespace {

// Runs one query into an inserter over a fresh set, so the order of the query's output does not
// matter and a tile reported twice counts once.
TileIndexSet Collect(const std::function<void(TileIndexInserter)>& query) {
  TileIndexSet set;
  query(std::inserter(set, set.end()));
  return set;
}

}  // namespace

// An image 26 tiles wide gives a finest zoom of 5; one that fits in a single tile, or is smaller
// than one, gives 0.
TEST_CASE("level geometry of a served pyramid") {
  CHECK(CalculateMaxZoom(13312, 6656, 512, 512) == 5);
  CHECK(CalculateMaxZoom(512, 256, 512, 512) == 0);
  CHECK(CalculateMaxZoom(100, 50, 512, 512) == 0);  // smaller than one tile
  struct Case {
    int zoom, columns, rows, shift, lastWidth, lastHeight;
  };
  // Each level's image is the full image shifted right by `shift`. For example, zoom 2 gives 13312
  // >> 3 = 1664 = 3 × 512 + 128, so there are 4 columns and the last one is 128 pixels wide. The
  // height gives 832 = 512 + 320, so there are 2 rows.
  const Case cases[] = {
      {5, 26, 13, 0, 512, 512},  // 13312 = 26 x 512, 6656 = 13 x 512
      {4, 13, 7, 1, 512, 256},   // 6656 x 3328: last row 3328 mod 512 = 256
      {2, 4, 2, 3, 128, 320},    // 1664 x 832
      {0, 1, 1, 5, 416, 208},    // 416 x 208 in one tile
      {7, 26, 13, 0, 512, 512},  // beyond the finest level: no shift
  };
  for (const Case& c : cases) {
    CAPTURE(c.zoom);
    PanoramaLevelData level(c.zoom, 512, 512, 13312, 6656);
    CHECK(level.columns() == c.columns);
    CHECK(level.rows() == c.rows);
    CHECK(level.shift() == c.shift);
    CHECK(level.TileSizeAt(c.columns - 1, c.rows - 1) == std::pair{c.lastWidth, c.lastHeight});
    // The first tile is a full 512 unless the grid has a single column or row, in which case it is
    // also the partial last tile.
    CHECK(level.TileSizeAt(0, 0) ==
          std::pair{c.columns == 1 ? c.lastWidth : 512, c.rows == 1 ? c.lastHeight : 512});
    // The last column and row end exactly at a full turn and straight down, even when partial.
    const RadianRectangle last = level.TileExtentsAt(c.columns - 1, c.rows - 1);
    // These are compared exactly, not approximately. The last tile's far edges must come out as
    // the constants themselves, even when that tile is partial.
    CHECK(last.maxYaw == kKerblineTwoPi);
    CHECK(last.maxPolar == kKerblinePi);
    CHECK(level.TileExtentsAt(0, 0).minYaw == 0);
    CHECK(level.TileExtentsAt(0, 0).minPolar == 0);
  }
  // 416 / 512 = 0.8125 and 208 / 512 = 0.40625. Passing these ratios to the mesh as texture scales
  // makes the last vertex sample u = 0.8125 and the bottom row sample v = 0.40625, so only the
  // used part of the tile image is drawn.
  SUBCASE("level 0 uses 0.8125 x 0.40625 of its tile image") {
    PanoramaLevelData level(0, 512, 512, 13312, 6656);
    const auto [w, h] = level.TileSizeAt(0, 0);
    CHECK(static_cast<float>(w) / 512 == 0.8125f);
    CHECK(static_cast<float>(h) / 512 == 0.40625f);
    const SphereMesh mesh =
        BuildSphereMesh(25, 25, 0, 0, kKerblineTwoPi, kKerblinePi, 0.8125f, 0.40625f, nullptr);
    CHECK(mesh.vertices.back().textureCoord[0] == 0.8125f);
    CHECK(mesh.vertices.front().textureCoord[1] == 0.40625f);
  }
  // Level 4 has 13 columns, so column 25 is column 12 one turn later and ends at two full turns.
  // The `<=` check keeps it from overshooting, while `Approx` allows for float error.
  SUBCASE("a column past the seam ends at its own turn") {
    PanoramaLevelData level(4, 512, 512, 13312, 6656);
    const RadianRectangle wrapped = level.TileExtentsAt(12 + 13, 0);
    CHECK(wrapped.maxYaw <= 2 * kKerblineTwoPi);
    CHECK(wrapped.maxYaw == doctest::Approx(2 * kKerblineTwoPi));
    // Column −1 is the column just before 0, so it ends at yaw 0.
    const RadianRectangle before = level.TileExtentsAt(-1, 99);
    CHECK(before.maxYaw == 0);
    CHECK(before.maxPolar == kKerblinePi);  // y clamped into the last row
  }
}

// Level 5 has 26 × 13 tiles, each π/13 wide and tall. Yaw π + 0.01 is just past 13 columns, so it
// gives x = 13. Polar π/2 is 6.5 rows, so it gives y = 6. Yaws below 0 or past a full turn wrap,
// and polar below 0 maps to row 0.
TEST_CASE("directions and wrapped columns map to tiles") {
  PanoramaLevelData level(5, 512, 512, 13312, 6656);
  CHECK(level.IndexAt(-0.1f, 1.0f).x == 25);
  CHECK(level.IndexAt(kKerblineTwoPi + 0.01f, 1.0f).x == 0);
  // Clamped to π, which lies past the last full row.
  CHECK(level.IndexAt(1.0f, 4.0f) == level.IndexAt(1.0f, kKerblinePi));
  CHECK(level.IndexAt(1.0f, 4.0f).y >= 12);
  CHECK(level.IndexAt(1.0f, -1.0f).y == 0);
  CHECK(level.IndexAt(kKerblinePi + 0.01f, kKerblinePi / 2) == TileIndex{5, 13, 6});
  // x = −1 wraps to 25 and y = 20 clamps to 12. Likewise 55 wraps to 3 and −4 clamps to 0.
  CHECK(level.NormalizedIndex(-1, 20) == TileIndex{5, 25, 12});
  CHECK(level.NormalizedIndex(26 * 2 + 3, -4) == TileIndex{5, 3, 0});
  CHECK(level.NormalizedIndex(7, 7) == TileIndex{5, 7, 7});
}

TEST_CASE("camera regions select tiles through the seam") {
  PanoramaLevelData level(4, 512, 512, 13312, 6656);  // 13 x 7 tiles of 0.483 rad
  // Yaw −0.3 to 0.3 crosses the seam at 0, so it touches column 12 and column 0. Polar 1.5 to 1.6
  // lies in row 3, since 1.5 / 0.483 ≈ 3.1 and 1.6 / 0.483 ≈ 3.3.
  const RadianRectangle around{-0.3f, 1.5f, 0.3f, 1.6f};
  const TileIndexSet inside = Collect(
      [&](TileIndexInserter out) { level.QueryTilesByCameraRegion(kInCamera, around, out); });
  CHECK(inside == TileIndexSet{{4, 0, 3}, {4, 12, 3}});
  const TileIndexSet outside = Collect(
      [&](TileIndexInserter out) { level.QueryTilesByCameraRegion(kOffCamera, around, out); });
  // kOffCamera is the complement of kInCamera, giving 91 − 2 = 89 tiles. kCameraAny ignores the
  // rectangle.
  CHECK(outside.size() == 13 * 7 - 2);
  CHECK(outside.count({4, 0, 3}) == 0);
  CHECK(outside.count({4, 1, 3}) == 1);
  const TileIndexSet all = Collect(
      [&](TileIndexInserter out) { level.QueryTilesByCameraRegion(kCameraAny, around, out); });
  CHECK(all.size() == 13 * 7);
  // Edges that only touch a tile do not select it.
  const float edge = level.TileExtentsAt(1, 0).minYaw;
  const TileIndexSet touching = Collect([&](TileIndexInserter out) {
    level.QueryTilesByCameraRegion(kInCamera, {edge, 0.1f, edge + 0.1f, 0.2f}, out);
  });
  CHECK(touching == TileIndexSet{{4, 1, 0}});
}

TEST_CASE("entity slots: loaded queries, bounds and the changed flag") {
  // 2048 × 1024 at zoom 1 gives a 2 × 1 grid. The renderer is passed as null, so entities only
  // fill the slots.
  PanoramaLevelData level(1, 512, 512, 2048, 1024);  // 2 x 1 tiles
  REQUIRE(level.columns() == 2);
  REQUIRE(level.rows() == 1);
  CHECK_FALSE(level.changed());
  CHECK_FALSE(level.IsFullyLoaded());
  level.SetEntityAt(1, 0, base::MakeReffed<renderer::Entity>(), nullptr);
  CHECK(level.changed());
  CHECK(level.HasEntityAt(1, 0));
  // IndexAt may give y = rows; such cells hold nothing and take nothing.
  CHECK_FALSE(level.HasEntityAt(1, 1));
  CHECK(level.EntityAt(1, 1) == nullptr);
  // Writes to x = 2 and x = −1 fall outside the grid and are ignored, so (1, 0) stays the only
  // loaded tile.
  level.SetEntityAt(2, 0, base::MakeReffed<renderer::Entity>(), nullptr);
  level.SetEntityAt(-1, 0, base::MakeReffed<renderer::Entity>(), nullptr);
  const TileIndexSet loaded =
      Collect([&](TileIndexInserter out) { level.QueryTilesByLoadStatus(kLoaded, out); });
  CHECK(loaded == TileIndexSet{{1, 1, 0}});
  const TileIndexSet missing =
      Collect([&](TileIndexInserter out) { level.QueryTilesByLoadStatus(kNotLoaded, out); });
  CHECK(missing == TileIndexSet{{1, 0, 0}});
  level.SetEntityAt(0, 0, base::MakeReffed<renderer::Entity>(), nullptr);
  CHECK(level.IsFullyLoaded());
  // The flag is cleared first, so the following check shows that RemoveAllEntities sets it again.
  level.setChanged(false);
  level.RemoveAllEntities(nullptr);
  CHECK(level.changed());
  CHECK_FALSE(level.HasEntityAt(0, 0));
}

TEST_CASE("a sphere patch is 25 x 25 vertices on their own rays") {
  // The arguments give a yaw start of 1.0, a polar start of 0.5, a yaw span of 0.4 and a polar
  // span of 0.2. That makes 25 × 25 = 625 vertices and 24 × 24 quads of two triangles each, so 24
  // × 24 × 6 = 3456 indices. The first triangle is 0, 1, 25: two neighbours in row 0 and the
  // vertex above the first.
  const SphereMesh mesh = BuildSphereMesh(25, 25, 1.0f, 0.5f, 0.4f, 0.2f, 1, 1, nullptr);
  CHECK(mesh.vertices.size() == 625);
  CHECK(mesh.indices.size() == 3456);
  CHECK(mesh.indices[0] == 0);
  CHECK(mesh.indices[1] == 1);
  CHECK(mesh.indices[2] == 25);
  CHECK(mesh.indices[3] == 26);
  // Row 0 is the bottom edge (largest polar angle) with v = 1; the last row the top with v = 0.
  const SphereVertex& bottomLeft = mesh.vertices[0];
  // With no depth map, the vertex gets depth 100 and sits 100 units out along its ray. e is the
  // elevation for polar 0.5 + 0.2 = 0.7.
  CHECK(bottomLeft.depth == 100.0f);
  const float e = kKerblinePi / 2 - 0.7f;
  CHECK(bottomLeft.position[0] == doctest::Approx(-100 * std::sin(1.0f) * std::cos(e)));
  CHECK(bottomLeft.position[1] == doctest::Approx(100 * std::sin(e)));
  CHECK(bottomLeft.position[2] == doctest::Approx(100 * std::cos(1.0f) * std::cos(e)));
  CHECK(bottomLeft.textureCoord[1] == 1.0f);
  const SphereVertex& topRight = mesh.vertices[624];
  CHECK(topRight.textureCoord[0] == 1.0f);
  CHECK(topRight.textureCoord[1] == 0.0f);
  CHECK(topRight.position[1] == doctest::Approx(100 * std::sin(kKerblinePi / 2 - 0.5f)));
}

}  // namespace krvcore::kerbline
