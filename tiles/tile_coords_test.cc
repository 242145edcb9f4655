/*
 * Tests KRVTileCoords as a value: equality and hashing with and without request params, ordering,
 * the corner and scale-shift tables, zoom validation, parent lookup, replacing params and the
 * string forms.
 */
#include "tiles/tile_coords.h"

#include <doctest/doctest.h>

#include <unordered_set>

#include "platform/foundation/exception.h"

namespace {

// Builds a new dictionary on each call, so level and level2 below are distinct objects and their
// equality rests on content.
KRVTileCoords::RequestParams Params(const std::string& key, const std::string& value) {
  platform::Value::Dictionary d;
  d.emplace(key, platform::Value(value));
  return std::make_shared<const platform::Value::Dictionary>(std::move(d));
}

}  // namespace

TEST_CASE("tile coords equality and hash with and without params") {
  auto plain = std::make_shared<KRVTileCoords>(5, 17, 9);
  auto same = std::make_shared<KRVTileCoords>(5, 17, 9);
  auto empty = std::make_shared<KRVTileCoords>(
      5, 17, 9, std::make_shared<const platform::Value::Dictionary>());
  auto level = std::make_shared<KRVTileCoords>(5, 17, 9, Params("level", "2"));
  auto level2 = std::make_shared<KRVTileCoords>(5, 17, 9, Params("level", "2"));
  auto other = std::make_shared<KRVTileCoords>(5, 17, 9, Params("level", "3"));

  CHECK(plain->isEqual(same.get()));
  CHECK(plain->hash() == same->hash());
  CHECK_FALSE(plain->isEqual(nullptr));
  // No dictionary and an empty one are different requests.
  CHECK_FALSE(plain->isEqual(empty.get()));
  CHECK(plain->isEqualWithoutParams(empty.get()));
  CHECK(level->isEqual(level2.get()));
  CHECK(level->hash() == level2->hash());
  CHECK_FALSE(level->isEqual(other.get()));
  CHECK(level->hash() != other->hash());
  CHECK(level->isEqualWithoutParams(other.get()));
  CHECK(level->hashWithoutParams() == plain->hashWithoutParams());
  // The params-free hash folds zoom, x and y with factor 31: (5 * 31 + 17) * 31 + 9 = 5341.
  CHECK(plain->hashWithoutParams() == uint64_t((5 * 31 + 17) * 31 + 9));
  CHECK(plain->hash() == plain->hashWithoutParams());

  std::unordered_set<std::shared_ptr<const KRVTileCoords>, KRVTileCoordsHash, KRVTileCoordsEqual>
      set{plain, same, empty, level, level2, other};
  // Six entries fall into four classes: plain with same, level with level2, and empty and other
  // each alone.
  CHECK(set.size() == 4);

  // Negative components hash sign-extended.
  KRVTileCoords negative(1, -1, -2);
  // (1 * 31 - 1) * 31 - 2 = 928.
  CHECK(negative.hashWithoutParams() == uint64_t((31 + int64_t{-1}) * 31 - 2));
}

TEST_CASE("tile coords ordering ignores params") {
  struct Row {
    int32_t az, ax, ay, bz, bx, by;
    int expected;
  };
  // Zoom decides first, then x, then y, so (4, 2, 0) sorts after (4, 1, 9); the params on a never
  // change the result.
  const Row rows[] = {
      {3, 1, 1, 4, 0, 0, -1}, {4, 2, 0, 4, 1, 9, 1},   {4, 1, 2, 4, 1, 3, -1},
      {4, 1, 3, 4, 1, 3, 0},  {2, -1, 0, 2, 1, 0, -1},
  };
  for (const Row& r : rows) {
    KRVTileCoords a(r.az, r.ax, r.ay, Params("k", "v"));
    KRVTileCoords b(r.bz, r.bx, r.by);
    CHECK(a.compare(b) == r.expected);
    CHECK(b.compare(a) == -r.expected);
  }
  // The 32-bit difference wraps: INT32_MIN against 1 counts as greater.
  KRVTileCoords low(0, INT32_MIN, 0), one(0, 1, 0);
  CHECK(low.compare(one) == 1);
}

TEST_CASE("tile coords corners and scale shift") {
  struct Row {
    int32_t zoom, x, y, swX, swY, neX, neY, shift;
  };
  // Rows count from the north and the scale shift is 18 - zoom: at zoom 20 a tile is 1024 wide, so
  // row 0 starts 1024 below the top, and at zoom 30 tiles are one unit.
  const Row rows[] = {
      {0, 0, 0, -536870912, -536870912, 536870912, 536870912, 18},
      {1, 0, 0, -536870912, 0, 0, 536870912, 17},
      {1, 1, 1, 0, -536870912, 536870912, 0, 17},
      {20, 0, 0, -536870912, 536870912 - 1024, -536870912 + 1024, 536870912, -2},
      {30, 0, 0, -536870912, 536870911, -536870911, 536870912, -12},
      {30, (1 << 30) - 1, (1 << 30) - 1, 536870911, -536870912, 536870912, -536870911, -12},
  };
  for (const Row& r : rows) {
    KRVTileCoords c(r.zoom, r.x, r.y);
    CAPTURE(r.zoom);
    CHECK(c.southwestX() == r.swX);
    CHECK(c.southwestY() == r.swY);
    CHECK(c.northeastCorner().x == r.neX);
    CHECK(c.northeastCorner().y == r.neY);
    CHECK(c.scaleShift() == r.shift);
    // The engine form places the tile at the same corner.
    CHECK(c.cppCoords().origin().x == r.swX);
    CHECK(c.cppCoords().origin().y == r.swY);
  }
}

TEST_CASE("tile coords refuse invalid zooms") {
  // Valid zooms run from 0 to 30; each of these lies outside that range.
  for (int32_t zoom : {-1, 31, 64, INT32_MIN}) {
    CHECK_THROWS_AS(KRVTileCoords(zoom, 0, 0), platform::Exception);
  }
  auto c = std::make_shared<KRVTileCoords>(5, 17, 9);
  CHECK_THROWS_AS(c->coordsForParentZoom(-3), platform::Exception);
}

TEST_CASE("tile coords parents params and conversions") {
  auto c = std::make_shared<KRVTileCoords>(5, 17, 9, Params("level", "1"));
  // Going up two zooms shifts x and y right by two: 17 >> 2 = 4 and 9 >> 2 = 2, with the params
  // carried over.
  auto parent = c->coordsForParentZoom(3);
  CHECK(parent->zoom() == 3);
  CHECK(parent->x() == 4);
  CHECK(parent->y() == 2);
  CHECK(parent->requestParams() != nullptr);
  // A parent zoom at or below the tile's own depth returns this very object.
  CHECK(c->coordsForParentZoom(5) == c);
  CHECK(c->coordsForParentZoom(7) == c);

  auto bare = c->coordsWithRequestParams(nullptr);
  CHECK(bare->stringValue() == "[5,17,9]");
  // stringValue shows only how many params there are, while description shows their keys.
  CHECK(c->stringValue() == "[5,17,9 (1 params)]");
  CHECK(c->description().find(": [5,17,9 params:level]") != std::string::npos);

  krvcore::model::TileCoords engine = c->cppCoords();
  CHECK(engine.zoom() == 5);
  CHECK(engine.x() == 17);
  CHECK(engine.y() == 9);
  auto back = KRVTileCoords::tileCoordsWithCoords(engine);
  // isEqual compares params too, so the engine form carried the level entry there and back.
  CHECK(back->isEqual(c.get()));
}
