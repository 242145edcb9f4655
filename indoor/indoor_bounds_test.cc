/*
 * Tests KRVIndoorBounds through its public calls only. Each case builds footprints from squares at
 * chosen tile coordinates, indexes and tags. It then probes them with points, regions, the
 * bounding rectangle and the tile count: with the areas in place, after a newer data version or
 * epoch replaces a tile, and after one footprint is merged into another.
 */
#include "indoor/indoor_bounds.h"

#include <doctest/doctest.h>

#include "indoor/indoor_test_support.h"
#include "model/frustum_2d.h"

using krvcore::model::IndoorID;
using krvcore::model::Point2D;
using krvcore::model::Rectangle2D;
using indoor_testing::SquareList;

namespace {

// Each call makes a fresh coordinates object, so tiles are found by value through
// KRVTileCoordsHash and KRVTileCoordsEqual, not by pointer.
std::shared_ptr<const KRVTileCoords> BoundsTile(int z, int x, int y) {
  return std::make_shared<KRVTileCoords>(z, x, y);
}

bool Contains(const KRVIndoorBounds& bounds, Point2D p) { return bounds.containsPoint(&p); }

}  // namespace

TEST_CASE("A new footprint contains nothing and meets nothing") {
  const IndoorID id(0x1, 0x2);
  KRVIndoorBounds bounds(&id);
  CHECK_FALSE(Contains(bounds, {0, 0}));
  const Rectangle2D everything(-1000000, -1000000, 1000000, 1000000);
  CHECK_FALSE(bounds.intersectsRegion2D(&everything));
  CHECK(bounds.boundingRect() == Rectangle2D::InvalidRectangle());
  CHECK(bounds.description().find("buildingID=0x1:0x2, bounds from 0 tiles") != std::string::npos);
}

TEST_CASE("Areas are kept per tile and index, and replaced by a newer tile version") {
  const IndoorID id(7);
  KRVIndoorBounds bounds(&id);
  bounds.updateWithTriangleList2D(SquareList(0, 0, 100, 100), BoundsTile(16, 1, 1), 0, 5, 0);
  // The same (coordinates, index) again keeps the first area.
  bounds.updateWithTriangleList2D(SquareList(200, 200, 300, 300), BoundsTile(16, 1, 1), 0, 5, 0);
  CHECK(Contains(bounds, {50, 50}));
  CHECK_FALSE(Contains(bounds, {250, 250}));
  // The rejected second square still widened the rectangle from (0,0,100,100) to (0,0,300,300).
  CHECK(bounds.boundingRect() == Rectangle2D(0, 0, 300, 300));
  // Another index of the same tile joins it.
  bounds.updateWithTriangleList2D(SquareList(400, 0, 500, 100), BoundsTile(16, 1, 1), 1, 5, 0);
  CHECK(Contains(bounds, {450, 50}));
  CHECK(bounds.boundsTileCount() == 1);
  // Points between the areas are inside the rectangle only.
  CHECK_FALSE(Contains(bounds, {300, 50}));

  SUBCASE("a new data version drops the earlier areas; the rectangle still covers them") {
    bounds.updateWithTriangleList2D(SquareList(600, 600, 700, 700), BoundsTile(16, 1, 1), 0, 6, 0);
    CHECK_FALSE(Contains(bounds, {50, 50}));
    CHECK_FALSE(Contains(bounds, {450, 50}));
    CHECK(Contains(bounds, {650, 650}));
    // Before this call the rectangle is (0,0,500,300); it grows to take in the new square ending
    // at 700.
    CHECK(bounds.boundingRect() == Rectangle2D(0, 0, 700, 700));
  }
  SUBCASE("so does a new per-tile epoch") {
    bounds.updateWithTriangleList2D(SquareList(600, 600, 700, 700), BoundsTile(16, 1, 1), 2, 5, 1);
    CHECK_FALSE(Contains(bounds, {50, 50}));
    CHECK(Contains(bounds, {650, 650}));
  }
  SUBCASE("regions meet the areas, not the gaps between them") {
    const krvcore::model::Frustum2D inGap({310, 40}, {390, 40}, {390, 60}, {310, 60});
    // This band from x 310 to 390 lies inside the rectangle but between the squares at x 0 to 100
    // and x 400 to 500.
    CHECK_FALSE(bounds.intersectsRegion2D(&inGap));
    const krvcore::model::Frustum2D acrossArea({90, 40}, {150, 40}, {150, 60}, {90, 60});
    CHECK(bounds.intersectsRegion2D(&acrossArea));
  }
}

TEST_CASE("Merging footprints") {
  const IndoorID id(9);
  KRVIndoorBounds mine(&id), theirs(&id);
  mine.updateWithTriangleList2D(SquareList(0, 0, 10, 10), BoundsTile(16, 1, 1), 0, 1, 0);
  mine.updateWithTriangleList2D(SquareList(0, 100, 10, 110), BoundsTile(16, 2, 2), 0, 1, 0);
  theirs.updateWithTriangleList2D(SquareList(20, 0, 30, 10), BoundsTile(16, 1, 1), 1, 1, 0);
  theirs.updateWithTriangleList2D(SquareList(50, 100, 60, 110), BoundsTile(16, 2, 2), 0, 2, 0);
  theirs.updateWithTriangleList2D(SquareList(80, 80, 90, 90), BoundsTile(16, 3, 3), 0, 1, 0);
  mine.mergeBounds(theirs);

  // Same tags: the areas join. Other tags: the other's tile wins. New coordinates: taken over.
  CHECK(Contains(mine, {5, 5}));
  CHECK(Contains(mine, {25, 5}));
  // Tile (2,2) had data version 1 here and 2 in the other footprint, so the other's tile replaced
  // this one and its area at (5,105) is gone.
  CHECK_FALSE(Contains(mine, {5, 105}));
  CHECK(Contains(mine, {55, 105}));
  CHECK(Contains(mine, {85, 85}));
  // The rectangle is the union of all five squares added to either footprint, including the
  // dropped one at (0,100,10,110).
  CHECK(mine.boundingRect() == Rectangle2D(0, 0, 90, 110));
  CHECK(mine.boundsTileCount() == 3);

  // Tiles are copied: a later change to one footprint leaves the other alone.
  theirs.updateWithTriangleList2D(SquareList(40, 0, 45, 10), BoundsTile(16, 3, 3), 1, 1, 0);
  CHECK(Contains(theirs, {42, 5}));
  CHECK_FALSE(Contains(mine, {42, 5}));
  // Merging a footprint into itself changes nothing.
  mine.mergeBounds(mine);
  CHECK(mine.boundsTileCount() == 3);
}
